// One toolkit application object and the program's window classes for the whole test program.
#include "platform/program_entry.h"
#include "support/qt_app_environment.h"

namespace {

const auto* const registered = ::testing::AddGlobalTestEnvironment(new nerix_test::QtAppEnvironment(
    "test_nflux", [] { platform::RegisterProgramClasses(); },
    [] { platform::UnregisterProgramClasses(); }));

}  // namespace
