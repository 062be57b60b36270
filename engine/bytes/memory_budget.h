// The memory budget: how much a file may make the engine allocate.
//
// Every allocation whose size comes from outside data (a picture's declared size, the plain
// length of packed blocks, mesh vertex and face counts, sample data) asks FitsMemoryBudget
// first and is refused, never attempted, when the size is over the budget; the refusal's text
// names the size. Allocation failures are handled anyway: the budget keeps a small hostile file
// from pushing the machine into swap or the out-of-memory killer before malloc would fail.
//
// The budget is NERIX_MAX_MEMORY when set (a byte count, optionally followed by K, M or G for
// binary multiples: "512M", "2G"); otherwise half of the machine's physical memory. Either is
// capped at what the build's address space sensibly holds: 1 GiB in a 32-bit build, 1 TiB in a
// 64-bit one. A value that does not parse, or 0, is ignored in favour of the default.
// SetMemoryBudget overrides both for the whole process (tests, fuzz targets, tools).
#pragma once

#include <cstdint>

// The budget in bytes, read from the environment on first use.
uint64_t MemoryBudget();
// Replaces the budget; 0 returns to NERIX_MAX_MEMORY or the default.
void SetMemoryBudget(uint64_t bytes);
// Half the physical memory, capped as above (1 GiB when the memory size cannot be learned).
uint64_t DefaultMemoryBudget();
// Parses a NERIX_MAX_MEMORY value; 0 when it does not parse or is 0.
uint64_t ParseMemorySize(const char* text);

// 1 when an allocation of `bytes` fits the budget, else 0.
inline int FitsMemoryBudget(uint64_t bytes) { return bytes <= MemoryBudget() ? 1 : 0; }
// The reason for refusing `bytes` of `what` ("picture", "vertices", ...):
// "picture of 1073741824 bytes is over the memory budget of 536870912 bytes". The text lives
// in a small per-thread ring of buffers: it stays valid across the next few refusals of the
// same thread, long enough for a caller to report or copy it.
const char* OverBudgetText(const char* what, uint64_t bytes);
