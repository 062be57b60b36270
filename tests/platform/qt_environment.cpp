// One toolkit application object for the whole test program (offscreen platform).
#include "support/qt_app_environment.h"

namespace {

const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new nerix_test::QtAppEnvironment("test_platform"));

}  // namespace
