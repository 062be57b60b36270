// One QApplication for the whole test program (gtest_main runs the tests), made before the
// first test and deleted after the last. `afterStart` runs once the application is there and
// `beforeQuit` before it goes: the place for what a real program's entry does around its
// application object, such as registering the program's window classes.
//
//   const auto* const kEnvironment =
//       ::testing::AddGlobalTestEnvironment(new nerix_test::QtAppEnvironment("test_area"));
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace nerix_test {

class QtAppEnvironment : public ::testing::Environment {
 public:
  explicit QtAppEnvironment(std::string programName, std::function<void()> afterStart = {},
                            std::function<void()> beforeQuit = {})
      : name_(std::move(programName)),
        afterStart_(std::move(afterStart)),
        beforeQuit_(std::move(beforeQuit)) {}

  void SetUp() override {
    // The application keeps argc and argv for its whole life: they live in this object.
    argv_[0] = name_.data();
    app_ = new QApplication(argc_, argv_);
    if (afterStart_) afterStart_();
  }
  void TearDown() override {
    if (beforeQuit_) beforeQuit_();
    delete app_;
    app_ = nullptr;
  }

 private:
  std::string name_;
  std::function<void()> afterStart_, beforeQuit_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  QApplication* app_ = nullptr;
};

}  // namespace nerix_test
