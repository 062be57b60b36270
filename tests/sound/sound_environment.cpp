// One toolkit application object for the whole test program (offscreen platform), and the
// sound handler window classes that the program entry registers in a real program.
#include <QApplication>

#include <gtest/gtest.h>

#include "platform/sound_input.h"
#include "platform/sound_output.h"
#include "platform/window.h"

namespace {

class SoundEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_sound";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        for (auto [cls, proc] : {std::pair{"NRXSOUNDINPUT", &SoundInputWindowProc},
                                 std::pair{"NRXSOUNDOUTPUT", &SoundOutputWindowProc}}) {
            platform::WindowClass wc;
            wc.name = cls;
            wc.procedure = proc;
            if (!platform::IsClassRegistered(cls)) platform::RegisterClass(wc);
        }
    }
    void TearDown() override
    {
        delete app;
        app = nullptr;
    }

private:
    QApplication* app = nullptr;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new SoundEnvironment);

}  // namespace
