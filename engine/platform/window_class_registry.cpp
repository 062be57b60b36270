// The registry of window classes: registering, unregistering and looking up classes by name.
#include <mutex>

#include "platform/window.h"
#include "platform/window_records_p.h"

namespace platform {
namespace detail {

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // outlives every static destructor
  return *registry;
}

}  // namespace detail

using namespace detail;

// The check for an existing name and the insertion share one lock, so two threads cannot both
// register the same name. The atom counter advances only on success.
uint32_t RegisterClass(const WindowClass& windowClass) {
  if (windowClass.name.empty() || !windowClass.procedure) return 0;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.classes.count(windowClass.name)) return 0;
  ClassRecord record{windowClass, registry.nextAtom++};
  registry.classes.emplace(windowClass.name, record);
  return record.atom;
}

bool UnregisterClass(const std::string& name) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Windows of every thread count here, and one still being destroyed blocks removal until its
  // record is erased.
  for (auto& entry : registry.windows)
    if (entry.second->className == name) return false;  // still in use
  return registry.classes.erase(name) != 0;
}

bool IsClassRegistered(const std::string& name) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.classes.count(name) != 0;
}

// CreateWindow copies the procedure into each window, so existing windows keep theirs. A null
// procedure is refused and also returns null, which keeps every registered class with a usable
// procedure.
WindowProc SetClassProc(const std::string& name, WindowProc procedure) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.classes.find(name);
  if (it == registry.classes.end() || !procedure) return nullptr;
  WindowProc old = it->second.info.procedure;
  it->second.info.procedure = procedure;
  return old;
}

}  // namespace platform
