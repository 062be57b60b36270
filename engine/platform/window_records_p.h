// Private to the window code of engine/platform: the one registry of window classes and
// window records (a single lock guards both, so a class in use is never unregistered), and
// the call of a window's procedure.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/window.h"
#include "platform/window_internal_p.h"

namespace platform::detail {

struct ClassRecord {
  WindowClass info;
  uint32_t atom = 0;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, ClassRecord> classes;
  std::map<uint64_t, std::unique_ptr<WindowRecord>> windows;
  uint64_t nextId = 0x100;
  uint32_t nextAtom = 0xC000;
};

Registry& TheRegistry();

// Calls the window's procedure, or the default one when it has none.
intptr_t CallProcedure(WindowRecord* record, uint32_t message, uintptr_t first, intptr_t second);

}  // namespace platform::detail
