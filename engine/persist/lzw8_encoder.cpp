// LZW8 packing: codes of 9 to 12 bits over a dictionary held as a direct child table, each
// dictionary packed by whichever of two equivalent inner loops runs faster on the data.
#include "persist/lzw8.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "persist/lzw8_pack_loop.h"

namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstFreeCode = 258;
constexpr uint32_t kMaxCode = 4095;
constexpr uint32_t kMaxWidth = 12;
constexpr uint32_t kHeaderSize = 16;

void Put32(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
  at[2] = uint8_t(value >> 16);
  at[3] = uint8_t(value >> 24);
}

// Appends codes least significant bit first. Each code stores the whole 64-bit accumulator
// and then steps over the bytes it completed, so no branch depends on where a code ends;
// the buffer keeps 8 bytes of room past the last code for that. The bits above the last
// code stay zero.
struct BitWriter {
  uint8_t* out;
  uint64_t accumulator = 0;
  uint32_t count = 0;  // bits in the accumulator not yet stepped over, 0-7 between codes

  // Up to 56 bits at once: several codes joined, the first in the lowest bits.
  void Emit(uint64_t code, uint32_t width) {
    accumulator |= code << count;
    count += width;
    Put32(out, uint32_t(accumulator));
    Put32(out + 4, uint32_t(accumulator >> 32));
    out += count >> 3;
    accumulator >>= count & ~7u;
    count &= 7;
  }

  // The end of the stream, past its last partly filled byte.
  uint8_t* Finish() const { return out + (count > 0 ? 1 : 0); }
};

// value != 0 ? ifSet : ifZero, as a conditional move: the branch-free loop relies on it, and
// the compiler turns a plain ?: on a loaded value back into a branch.
inline uint64_t Pick(uint64_t value, uint64_t ifSet, uint64_t ifZero) {
#if defined(__x86_64__)
  asm("test %1, %1\n\tcmovz %2, %0" : "+r"(ifSet) : "r"(value), "r"(ifZero) : "cc");
  return ifSet;
#else
  return value ? ifSet : ifZero;
#endif
}

// The coder's state between dictionaries: the stream written so far, the width, the next code
// and the string being matched.
struct PackState {
  BitWriter writer;
  uint32_t width;
  uint32_t capacity;
  uint32_t next;
  uint32_t prefix;
};

constexpr size_t kChildEntries = size_t(4096) * 256;

// One zeroed table kept per thread between encoders, so that packing many small blocks (an
// encoder per chunk) neither allocates nor clears 2 MB each time.
struct SpareTable {
  uint16_t* table = nullptr;
  ~SpareTable() { std::free(table); }
};
thread_local SpareTable spare;

// The table on one huge page where the system offers them: lookups land all over its 2 MB, and
// on small pages most of them would also miss the address cache.
uint16_t* NewChildTable() {
  constexpr size_t kBytes = kChildEntries * sizeof(uint16_t);
  void* table = std::aligned_alloc(kBytes, kBytes);
  if (!table) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(table, kBytes, MADV_HUGEPAGE);  // a hint: the table works on any pages
#endif
  std::memset(table, 0, kBytes);
  return static_cast<uint16_t*>(table);
}

constexpr uint32_t kCodeMask = 4095;

thread_local NLzw8PackLoop forcedLoop = NLzw8PackLoop::kChoose;

// Shorter runs (the last dictionary of a block, small blocks) say too little about the speed.
constexpr uint32_t kMinTimedBytes = 4096;

// Both loops run from byte `i` until the input ends or the dictionary is full; then `full` says
// which, and the caller writes the clear codes. They return the index of the next byte.

// Branches on every lookup. The table is prefix-major: entry (prefix, byte) at prefix * 256 +
// byte, so the strings of one prefix share cache lines.
uint32_t PackBranching(uint16_t* table, uint32_t* slotOf, const uint8_t* data, uint32_t i,
                       uint32_t length, PackState& state, bool& full) {
  BitWriter writer = state.writer;
  uint32_t width = state.width, capacity = state.capacity, next = state.next;
  uint32_t prefix = state.prefix;
  full = false;
  for (; i < length; ++i) {
    const uint32_t c = data[i];
    const uint32_t slot = (prefix << 8) | c;
    const uint32_t code = table[slot];
    if (code) {
      prefix = code;
      continue;
    }
    writer.Emit(prefix, width);
    const uint32_t d = next;
    if (d <= kMaxCode) {
      table[slot] = static_cast<uint16_t>(d);
      slotOf[d] = slot;
      ++next;
    }
    prefix = c;
    if (d == capacity) {
      if (width == kMaxWidth) {
        full = true;
        ++i;
        break;
      }
      ++width;
      capacity <<= 1;
    }
  }
  state = {writer, width, capacity, next, prefix};
  return i;
}

// The width of the j-th code (from 0) after a clear: 9 bits up to the one that assigns 512,
// then one more bit after each power of two, since code j assigns 258 + j.
constexpr uint32_t kFirstWiderCode[] = {0, 512 - 257, 1024 - 257, 2048 - 257};

// Writes codes [from, to) of a dictionary at one width, four joined at a time.
template <uint32_t kWidth>
void EmitBand(BitWriter& writer, const uint16_t* codes, uint32_t from, uint32_t to) {
  uint32_t j = from;
  for (; j + 4 <= to; j += 4)
    writer.Emit(uint64_t(codes[j]) | uint64_t(codes[j + 1]) << kWidth |
                    uint64_t(codes[j + 2]) << (2 * kWidth) | uint64_t(codes[j + 3]) << (3 * kWidth),
                4 * kWidth);
  for (; j < to; ++j) writer.Emit(codes[j], kWidth);
}

// Writes the n codes of one dictionary, each at the width it has there.
void EmitDictionary(BitWriter& writer, const uint16_t* codes, uint32_t n) {
  EmitBand<9>(writer, codes, 0, std::min(n, kFirstWiderCode[1]));
  EmitBand<10>(writer, codes, kFirstWiderCode[1], std::min(n, kFirstWiderCode[2]));
  EmitBand<11>(writer, codes, kFirstWiderCode[2], std::min(n, kFirstWiderCode[3]));
  EmitBand<12>(writer, codes, kFirstWiderCode[3], n);
}

// The width and capacity once n codes of a dictionary are out: the code assigning a power of
// two is the last one at the narrower width.
void SetWidthAfter(PackState& state, uint32_t n) {
  uint32_t width = 9;
  for (uint32_t band = 1; band < 4; ++band) width += n >= kFirstWiderCode[band];
  state.width = width;
  state.capacity = 1u << width;
  state.next = kFirstFreeCode + n;
}

// The same codes without a branch on the lookup, for one whole dictionary from its clear. Every
// step writes the current string into the dictionary's code list and moves the list's end on
// a miss only; it stores the new string (into a spare word on a hit) and picks the next string
// with conditional moves. So that only one load is on the chain from step to step, each step
// loads both entries the next step may need: the string extended by the next byte, and the
// pair of this byte and the next one that starts a new string after a miss. The table is
// byte-major, entry (prefix, byte) at byte * 4096 + prefix, so the chained load is the row of
// the next byte indexed by the code, with no arithmetic on the code in between. The codes are
// packed into bits after the dictionary, where their widths follow from their places.
uint32_t PackSelecting(uint16_t* table, uint32_t* slotOf, const uint8_t* data, uint32_t i,
                       uint32_t length, PackState& state, bool& full) {
  constexpr uint32_t kFullCount = kCodeMask + 1 - kFirstFreeCode + 1;  // the last one gets 4096
  uint16_t codes[kFullCount + 1];
  uint16_t spare = 0;
  uint32_t n = 0;  // codes out so far; the next string gets 258 + n
  uint32_t prefix = state.prefix;
  uint32_t code = table[(uint32_t(data[i]) << 12) | prefix];
  // Each pass handles byte i and looks up byte i + 1, so the last byte is handled after it.
  // A run of steps never outgrows the dictionary, since each step lists at most one code, so
  // only the run's end is checked.
  while (i + 1 < length && n < kFullCount) {
    const uint32_t stop = i + std::min(length - 1 - i, kFullCount - n);
    for (; i < stop; ++i) {
      const uint32_t c = data[i];
      const uint32_t slot = (c << 12) | prefix;
      codes[n] = static_cast<uint16_t>(prefix);
      const uint32_t d = (kFirstFreeCode + n) & kCodeMask;  // 4096 stores an empty entry
      uint16_t* at = reinterpret_cast<uint16_t*>(Pick(code, reinterpret_cast<uintptr_t>(&spare),
                                                      reinterpret_cast<uintptr_t>(&table[slot])));
      *at = static_cast<uint16_t>(d);
      slotOf[d] = slot;
      n += code == 0;
      const uint16_t* row = table + (uint32_t(data[i + 1]) << 12);
      const uint32_t extended = row[code], started = row[c];
      // Should this step miss, the new string's second lookup is known from the input alone:
      // fetching it now takes a load off the chain of the string to come.
      __builtin_prefetch(table + (uint32_t(data[std::min(i + 2, length - 1)]) << 12) + started);
      prefix = uint32_t(Pick(code, code, c));
      code = uint32_t(Pick(code, extended, started));
    }
  }
  if (i + 1 == length && n < kFullCount) {
    const uint32_t c = data[i];
    if (code) {
      prefix = code;
    } else {
      codes[n] = static_cast<uint16_t>(prefix);
      const uint32_t d = (kFirstFreeCode + n) & kCodeMask;
      if (d) {
        const uint32_t slot = (c << 12) | prefix;
        table[slot] = static_cast<uint16_t>(d);
        slotOf[d] = slot;
      }
      ++n;
      prefix = c;
    }
    ++i;
  }
  EmitDictionary(state.writer, codes, n);
  full = n == kFullCount;
  SetWidthAfter(state, full ? kFullCount - 1 : n);
  state.prefix = prefix;
  return i;
}

// Which loop is faster depends on how well the processor guesses the hits of the data, which
// only running them shows. The two keep the table in different layouts, so a dictionary packed
// right after one of the other loop starts with the wrong lines in the cache: only a
// dictionary that follows one of its own loop is timed. A block's first two dictionaries go to
// the branching loop and the next two to the other; from then on the faster one runs, and the
// slower one again for two dictionaries in every 64 so that a change in the data is noticed. A
// loop's speed (nanoseconds per byte) is the lowest it showed, allowed to rise by a twentieth
// for every dictionary since it was last timed: a dictionary slowed by the system (another
// process, an interrupt) then moves it little, while a real change in the data moves it within
// a few dictionaries. Each block starts afresh: another block's data says little.
struct LoopChoice {
  double nanosecondsPerByte[2] = {0, 0};  // branching, selecting; 0 until timed
  uint32_t lastTimed[2] = {0, 0};         // the dictionary each was last timed on
  uint32_t dictionary = 0;
  int previous = -1;  // the loop of the dictionary before, -1 before the first

  bool UseSelecting() const {
    const uint32_t n = dictionary;
    switch (forcedLoop) {
      case NLzw8PackLoop::kBranching:
        return false;
      case NLzw8PackLoop::kSelecting:
        return true;
      case NLzw8PackLoop::kAlternate:
        return n % 2 == 1;
      case NLzw8PackLoop::kChoose:
        break;
    }
    const double* speed = nanosecondsPerByte;
    if (speed[0] == 0) return false;
    if (speed[1] == 0) return true;
    const bool selectingFaster = speed[1] < speed[0];
    return n % 64 < 2 ? !selectingFaster : selectingFaster;
  }

  // After each dictionary, with the loop that packed it and how long it took.
  void Record(bool selecting, double nanoseconds, uint32_t bytes) {
    const uint32_t n = dictionary++;
    const int loop = selecting ? 1 : 0;
    const bool warm = previous == loop;
    previous = loop;
    if (!warm || bytes < kMinTimedBytes) return;
    const double perByte = nanoseconds / bytes;
    double& speed = nanosecondsPerByte[loop];
    const double allowed = speed * (1 + 0.05 * (n - lastTimed[loop]));
    speed = speed == 0 ? perByte : std::min(perByte, allowed);
    lastTimed[loop] = n;
  }
};

}  // namespace

void SetLzw8PackLoop(NLzw8PackLoop loop) { forcedLoop = loop; }

NLzw8Encoder::~NLzw8Encoder() {
  if (!child) return;
  if (!spare.table)
    spare.table = child;
  else
    std::free(child);
}

// Codes 258 .. next - 1 are the ones assigned: emptying their entries leaves the whole table
// zero again, whichever layout the dictionary used.
void NLzw8Encoder::EmptyDictionary(uint32_t next) {
  for (uint32_t code = kFirstFreeCode; code < next; ++code) child[slotOf[code]] = 0;
}

std::unique_ptr<uint8_t[]> NLzw8Encoder::Encode(const uint8_t* data, uint32_t length,
                                                uint32_t& packedLength) {
  packedLength = 0;
  if (!data && length > 0) return nullptr;

  // Worst case: one 12-bit code per byte, plus the first clear, the last prefix, the end
  // code and a pair of clear codes for every 3838 codes assigned.
  const uint64_t maxCodes = uint64_t(length) + 3 + 2 * (uint64_t(length) / 3838 + 1);
  const uint64_t maxBytes = kHeaderSize + (maxCodes * kMaxWidth + 7) / 8 + 8;
  if (maxBytes > 0xFFFFFFFFu) return nullptr;
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[maxBytes]);
  if (!work) return nullptr;
  if (!child) {
    child = spare.table;
    spare.table = nullptr;
    if (!child) child = NewChildTable();
    if (!child) return nullptr;
  }

  PackState state{BitWriter{work.get() + kHeaderSize}, 9, 512, kFirstFreeCode, 0};
  state.writer.Emit(kClearCode, state.width);
  if (length > 0) {
    state.prefix = data[0];
    uint32_t i = 1;
    LoopChoice choice;
    while (i < length) {
      const bool selecting = choice.UseSelecting();
      const auto start = std::chrono::steady_clock::now();
      const uint32_t from = i;
      bool full = false;
      i = (selecting ? PackSelecting : PackBranching)(child, slotOf, data, i, length, state, full);
      choice.Record(
          selecting,
          std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
              .count(),
          i - from);
      if (!full) break;
      // Dictionary full: clear at the wide width, then reset exactly as at the start, which
      // writes the clear code again at 9 bits.
      state.writer.Emit(kClearCode, state.width);
      EmptyDictionary(state.next);
      state.width = 9;
      state.capacity = 512;
      state.next = kFirstFreeCode;
      state.writer.Emit(kClearCode, state.width);
    }
    state.writer.Emit(state.prefix, state.width);
  }
  state.writer.Emit(kEndCode, state.width);
  uint8_t* end = state.writer.Finish();
  EmptyDictionary(state.next);

  const uint32_t total = uint32_t(end - work.get());
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[total]);
  if (!block) return nullptr;
  Put32(block.get(), total);
  Put32(block.get() + 4, length);
  Put32(block.get() + 8, 0);
  Put32(block.get() + 12, 0);
  std::memcpy(block.get() + kHeaderSize, work.get() + kHeaderSize, total - kHeaderSize);
  packedLength = total;
  return block;
}
