// The viewer's windows need one QApplication for the whole test program.
#include <gtest/gtest.h>

#include "support/qt_app_environment.h"

namespace {
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new nerix_test::QtAppEnvironment("test_soak"));
}  // namespace
