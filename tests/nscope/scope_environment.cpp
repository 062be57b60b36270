// The test program's own entry: one toolkit application object and the program's window
// classes for the whole test run, or, when started as a child of the real-server test, that
// child alone (it makes its toolkit object through the program entry, as NScope does).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/program_entry.h"
#include "real_server_child.h"
#include "support/qt_app_environment.h"

int main(int argc, char** argv) {
  const size_t option = std::strlen(kRealServerChildOption);
  if (argc == 3 && std::strncmp(argv[1], kRealServerChildOption, option) == 0)
    return RunRealServerChild(argv[1] + option, argv[2], argv[0]);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new nerix_test::QtAppEnvironment(
      "test_nscope", [] { platform::RegisterProgramClasses(); },
      [] { platform::UnregisterProgramClasses(); }));
  return RUN_ALL_TESTS();
}
