/*
 * Reads and changes the nice value of the calling process in terms of priority classes. A class
 * becomes one fixed nice value, and a nice value becomes the class whose band holds it. Before
 * lowering the priority, the setter checks that the process's capability or its nice limit would
 * let it return to where it stands now.
 */
#include "platform/process_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "persist/scoped_file.h"

namespace platform {
namespace {

bool CurrentNice(int* nice) {
  errno = 0;
  const int value = getpriority(PRIO_PROCESS, 0);
  if (value == -1 && errno != 0) return false;  // -1 is also a valid nice value
  *nice = value;
  return true;
}

// Effective capability set contains CAP_SYS_NICE (bit 23)?
bool HasSysNiceCapability() {
  NScopedFile status("/proc/self/status", "r");
  // With no status file to open, the effective user decides: only root counts as capable.
  if (!status) return geteuid() == 0;
  char line[256];
  bool result = false;
  while (std::fgets(line, sizeof line, status.get())) {
    unsigned long long caps = 0;
    if (std::sscanf(line, "CapEff: %llx", &caps) == 1) {
      result = (caps >> 23) & 1u;
      break;
    }
  }
  return result;
}

}  // namespace

int NiceOfPriorityClass(uint32_t priorityClass) {
  switch (priorityClass) {
    case kPriorityIdle:
      return 19;
    case kPriorityBelowNormal:
      return 10;
    case kPriorityNormal:
      return 0;
    case kPriorityAboveNormal:
      return -5;
    case kPriorityHigh:
      return -10;
    case kPriorityRealtime:
      return -20;
    default:
      return 99;
  }
}

// The six values from NiceOfPriorityClass each map back to their own class, and values between
// them fall into a band: 10 and 7 read as below normal, 4 as normal.
uint32_t PriorityClassOfNice(int nice) {
  if (nice >= 15) return kPriorityIdle;
  if (nice >= 5) return kPriorityBelowNormal;
  if (nice > -5) return kPriorityNormal;
  if (nice > -10) return kPriorityAboveNormal;
  if (nice > -20) return kPriorityHigh;
  return kPriorityRealtime;
}

bool CanRaisePriorityTo(int nice) {
  if (HasSysNiceCapability()) return true;
  // Without the capability the soft limit allows nice values down to 20 - limit.
  struct rlimit limit;
  if (getrlimit(RLIMIT_NICE, &limit) != 0) return false;
  if (limit.rlim_cur == RLIM_INFINITY) return true;
  // A soft limit of 20 gives 0, so nice 0 can be regained; a limit of 0 gives 20, which no nice
  // value reaches.
  return 20 - static_cast<long long>(limit.rlim_cur) <= nice;
}

uint32_t GetPriorityClass() {
  int nice = 0;
  if (!CurrentNice(&nice)) return kPriorityNormal;
  return PriorityClassOfNice(nice);
}

bool SetPriorityClass(uint32_t priorityClass) {
  const int target = NiceOfPriorityClass(priorityClass);
  if (target == 99) return false;
  int current = 0;
  if (!CurrentNice(&current)) return false;
  if (current == target) return true;
  if (target > current && !CanRaisePriorityTo(current)) return false;
  return setpriority(PRIO_PROCESS, 0, target) == 0;
}

}  // namespace platform
