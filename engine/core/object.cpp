#include "core/object.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <typeinfo>

#include "bytes/le_bytes.h"
#include "persist/chunk_stream.h"

namespace {
// Ids come from one counter for the whole process: addresses do not fit 32 bits here.
std::atomic<uint32_t> g_nextId{1};

// Copies at most size - 1 characters and terminates.
void CopyCut(char* out, std::size_t size, const char* text) {
  std::size_t n = 0;
  while (n + 1 < size && text[n]) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
}
}  // namespace

uint32_t NObject::NewId() {
  uint32_t id = g_nextId.fetch_add(1, std::memory_order_relaxed);
  while (id == 0) id = g_nextId.fetch_add(1, std::memory_order_relaxed);  // after a wrap
  return id;
}

void NObject::NoteId(uint32_t usedId) {
  // Keep the counter above every id read from a file, so later objects stay distinct from
  // loaded ones. An id of 0xFFFFFFFF would wrap the counter to 0, which NewId skips.
  uint32_t next = g_nextId.load(std::memory_order_relaxed);
  while (usedId >= next && usedId != 0xFFFFFFFFu &&
         !g_nextId.compare_exchange_weak(next, usedId + 1, std::memory_order_relaxed)) {
  }
}

NObject::NObject(const char* text, FourCC objectTag)
    : id(NewId()), tag(objectTag), flags(0), data(nullptr) {
  name[0] = 0;
  // Virtual calls in a constructor reach NObject's own version: every unnamed object starts
  // as "object", whatever class it ends up being.
  if (text)
    SetName(text);
  else
    DefaultName();
}

NObject::NObject(FourCC objectTag) : NObject(nullptr, objectTag) {}

NObject::NObject(const NObject& other)
    : id(NewId()), tag(other.tag), flags(other.flags & ~kOwnsData), data(nullptr) {
  std::memcpy(name, other.name, sizeof name);
}

NObject& NObject::operator=(const NObject& other) { return Assign(other); }

NObject& NObject::Assign(const NObject& other) {
  if (this == &other) return *this;
  std::memcpy(name, other.name, sizeof name);
  tag = other.tag;
  // The data block is never copied, so the ownership bit describes our own block, not theirs.
  flags = (other.flags & ~kOwnsData) | (flags & kOwnsData);
  return *this;
}

NObject::~NObject() {
  if ((flags & kOwnsData) && data) std::free(data);
  data = nullptr;
  flags &= ~kOwnsData;
}

char* NObject::DefaultName() {
  SetName("object");
  return name;
}

char* NObject::ClassName(char* buffer) {
  // The most derived class from the run-time type, written the way the source names it:
  // "NList<NObject,2048>", "NTree<NKnot<NObject>>" (the demangler puts a space after each
  // comma and between closing angle brackets).
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  const char* text = status == 0 && demangled ? demangled : mangled;
  std::size_t n = 0;
  for (const char* p = text; *p && n + 1 < kClassNameSize; ++p) {
    if (*p == ' ' && ((p > text && p[-1] == ',') || p[1] == '>')) continue;
    buffer[n++] = *p;
  }
  buffer[n] = 0;
  std::free(demangled);
  return buffer;
}

char* NObject::OptionString(char* buffer) {
  buffer[0] = 0;
  return buffer;
}

const char* NObject::SetName(const char* text) {
  if (text)
    CopyCut(name, sizeof name, text);
  else
    name[0] = 0;
  return text;
}

void NObject::WriteRecord(uint8_t out[kRecordSize]) const {
  std::memset(out, 0, 64);
  std::size_t n = strnlen(name, 63);
  std::memcpy(out, name, n);
  le::Put32(out + 64, flags);
  le::Put32(out + 68, tag);
  le::Put32(out + 72, id);
}

void NObject::ReadRecord(const uint8_t in[kRecordSize]) {
  // A stored name may lack its terminator: take at most 63 characters.
  std::size_t n = strnlen(reinterpret_cast<const char*>(in), 63);
  std::memcpy(name, in, n);
  name[n] = 0;
  // Bit 31 speaks of a data block in memory, which is never stored: a file must not make
  // this object free a block it does not own, nor forget one it does.
  flags = (le::Get32(in + 64) & ~kOwnsData) | (flags & kOwnsData);
  tag = le::Get32(in + 68);
  id = le::Get32(in + 72);
  NoteId(id);
}

int NObject::Write(NChunkStream& stream, FourCC chunkTag) {
  uint8_t record[kRecordSize];
  WriteRecord(record);
  if (!stream.BeginChunk(chunkTag, 0)) return 0;
  if (stream.WriteBlock(record, kRecordSize) != kRecordSize) return 0;
  return stream.EndChunk();
}

int NObject::Read(NChunkStream& stream) {
  std::unique_ptr<uint8_t[]> block;
  if (stream.ReadBlock(block) != kRecordSize) return 0;
  if (!stream.EndChunk()) return 0;
  ReadRecord(block.get());
  return 1;
}
