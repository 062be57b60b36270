// LZW8 packing: codes of 9 to 12 bits over a dictionary held as a direct child table.
#include "persist/lzw8.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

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

  void Emit(uint32_t code, uint32_t width) {
    accumulator |= uint64_t(code) << count;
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

}  // namespace

NLzw8Encoder::~NLzw8Encoder() {
  if (!child) return;
  if (!spare.table)
    spare.table = child;
  else
    std::free(child);
}

// Codes 258 .. next - 1 are the ones assigned: emptying their entries leaves the whole table
// zero again.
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

  BitWriter writer{work.get() + kHeaderSize};
  uint32_t width = 9;
  uint32_t capacity = 512;
  uint32_t next = kFirstFreeCode;
  writer.Emit(kClearCode, width);

  if (length > 0) {
    uint32_t prefix = data[0];
    for (uint32_t i = 1; i < length; ++i) {
      const uint32_t c = data[i];
      const uint32_t slot = (prefix << 8) | c;
      const uint32_t code = child[slot];
      if (code) {
        prefix = code;
        continue;
      }

      writer.Emit(prefix, width);
      const uint32_t d = next;
      if (d <= kMaxCode) {
        child[slot] = static_cast<uint16_t>(d);
        slotOf[d] = slot;
        ++next;
      }
      if (d == capacity) {
        if (width < kMaxWidth) {
          ++width;
          capacity <<= 1;
        } else {
          // Dictionary full: clear at the wide width, then reset exactly as at the
          // start, which writes the clear code again at 9 bits.
          writer.Emit(kClearCode, width);
          EmptyDictionary(next);
          width = 9;
          capacity = 512;
          next = kFirstFreeCode;
          writer.Emit(kClearCode, width);
        }
      }
      prefix = c;
    }
    writer.Emit(prefix, width);
  }
  writer.Emit(kEndCode, width);
  uint8_t* end = writer.Finish();
  EmptyDictionary(next);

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
