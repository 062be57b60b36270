/*
 * Caches one process-wide byte limit in an atomic, where zero means undecided. The first query
 * takes it from the environment or falls back to half the physical memory, and an explicit set
 * replaces the cached value. Whichever source supplies it, the limit passes through the
 * address-space cap before it is stored.
 */
#include "bytes/memory_budget.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// 0: not yet decided (read from the environment on first use).
std::atomic<uint64_t> g_budget{0};

constexpr uint64_t kAddressSpaceCap =
    sizeof(void*) >= 8 ? (uint64_t(1) << 40) : (uint64_t(1) << 30);

uint64_t Capped(uint64_t bytes) { return bytes > kAddressSpaceCap ? kAddressSpaceCap : bytes; }

uint64_t FromEnvironment() {
  const uint64_t set = ParseMemorySize(std::getenv("NERIX_MAX_MEMORY"));
  return set ? Capped(set) : DefaultMemoryBudget();
}

}  // namespace

uint64_t ParseMemorySize(const char* text) {
  if (!text || *text < '0' || *text > '9') return 0;
  uint64_t value = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    // Tests before multiplying, so value * 10 + digit cannot wrap; a number beyond 64 bits yields
    // 0, which FromEnvironment treats as not set.
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  int shift = 0;
  switch (*p) {
    case 'K':
    case 'k':
      shift = 10;
      ++p;
      break;
    case 'M':
    case 'm':
      shift = 20;
      ++p;
      break;
    case 'G':
    case 'g':
      shift = 30;
      ++p;
      break;
    default:
      break;
  }
  // One suffix letter at most: "512MB" stops at the B and gives 0, while "512M" gives 512 << 20 =
  // 536870912.
  if (*p != 0) return 0;
  if (shift && value > (UINT64_MAX >> shift)) return 0;
  return value << shift;
}

uint64_t DefaultMemoryBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return Capped(uint64_t(1) << 30);
  return Capped(static_cast<uint64_t>(pages) / 2 * static_cast<uint64_t>(pageSize));
}

uint64_t MemoryBudget() {
  uint64_t v = g_budget.load(std::memory_order_relaxed);
  if (v == 0) {
    uint64_t expected = 0;
    // Swaps only from 0, so when threads race, or SetMemoryBudget gets in first, the value already
    // stored stays and the reload returns it.
    g_budget.compare_exchange_strong(expected, FromEnvironment());
    v = g_budget.load(std::memory_order_relaxed);
  }
  return v;
}

void SetMemoryBudget(uint64_t bytes) {
  g_budget.store(bytes ? Capped(bytes) : FromEnvironment(), std::memory_order_relaxed);
}

const char* OverBudgetText(const char* what, uint64_t bytes) {
  thread_local char ring[4][128];
  thread_local unsigned next = 0;
  char* text = ring[next++ % 4];
  std::snprintf(text, sizeof ring[0], "%s of %llu bytes is over the memory budget of %llu bytes",
                what ? what : "allocation", static_cast<unsigned long long>(bytes),
                static_cast<unsigned long long>(MemoryBudget()));
  return text;
}
