// Classic mode (on or off) for one scope, restored after: tests of the described behaviour run
// in classic mode, tests of the newer behaviour outside it, whatever NERIX_CLASSIC says.
#pragma once

#include "core/classic_mode.h"

class ClassicScope {
 public:
  explicit ClassicScope(bool on) : was_(IsClassicMode()) { SetClassicMode(on); }
  ~ClassicScope() { SetClassicMode(was_); }
  ClassicScope(const ClassicScope&) = delete;
  ClassicScope& operator=(const ClassicScope&) = delete;

 private:
  bool was_;
};
