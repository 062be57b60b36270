// One toolkit application object and the program's window classes for the whole test program.
#include <QApplication>

#include <gtest/gtest.h>

#include "platform/program_entry.h"

namespace {

class FluxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_nflux";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        platform::RegisterProgramClasses();
    }
    void TearDown() override
    {
        platform::UnregisterProgramClasses();
        delete app;
        app = nullptr;
    }

private:
    QApplication* app = nullptr;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new FluxEnvironment);

}  // namespace
