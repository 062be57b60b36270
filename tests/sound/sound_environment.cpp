// One toolkit application object for the whole test program (offscreen platform), and the
// sound handler window classes that the program entry registers in a real program.
#include "platform/sound_input.h"
#include "platform/sound_output.h"
#include "platform/window.h"
#include "support/qt_app_environment.h"

namespace {

void RegisterSoundClasses() {
  for (auto [cls, proc] : {std::pair{"NRXSOUNDINPUT", &SoundInputWindowProc},
                           std::pair{"NRXSOUNDOUTPUT", &SoundOutputWindowProc}}) {
    platform::WindowClass wc;
    wc.name = cls;
    wc.procedure = proc;
    if (!platform::IsClassRegistered(cls)) platform::RegisterClass(wc);
  }
}

const auto* const registered = ::testing::AddGlobalTestEnvironment(
    new nerix_test::QtAppEnvironment("test_sound", RegisterSoundClasses));

}  // namespace
