// One QApplication for the whole test program (gtest_main runs the tests).
#include "support/qt_app_environment.h"

namespace {
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new nerix_test::QtAppEnvironment("test_nveview"));
}  // namespace
