// NObject: the root of every engine class.
//
// Each object has a printable name (at most 63 characters), a 32-bit identity that survives
// saving and loading, a FourCC type tag, a flag word (bit 31: the object owns `data`; low bits:
// class options) and an optional data block. The six virtual operations keep this slot order,
// and derived classes continue the numbering after them:
//   0 ~NObject   1 DefaultName   2 ClassName   3 OptionString   4 Write   5 Read
//
// Identity: a new object takes the next value of a process-wide counter (never 0), so no two
// live objects share an id. Read replaces the id with the stored one and moves the counter past
// it, so objects made after loading do not collide with loaded ones.
//
// Write(stream, tag) stores the 76-byte object record (name[64], flags, tag, id; little-endian)
// as one data chunk of the stream's default kind; Read(stream) restores it from the chunk the
// caller has just entered with NextChunk, and leaves that chunk. Both return 1 or 0.
#pragma once

#include <cstdint>

#include "bytes/fourcc.h"

class NChunkStream;

class NObject {
 public:
  static constexpr uint32_t kOwnsData = 0x80000000u;  // flags bit 31: `data` is ours to free
  static constexpr int kNameSize = 64;                // 63 characters and the terminator
  static constexpr int kRecordSize = 76;              // the persisted base record
  // Buffer sizes that callers of ClassName and OptionString provide; both results are cut to
  // fit (a class name or keyword list never comes near them).
  static constexpr int kClassNameSize = 128;
  static constexpr int kOptionStringSize = 256;

  char name[kNameSize];
  uint32_t id;
  FourCC tag;
  uint32_t flags;
  void* data;  // freed with std::free when kOwnsData is set

  // A null name gives the display name of NObject ("object"), whatever the final class.
  NObject(const char* name, FourCC tag);
  explicit NObject(FourCC tag);
  // A copy gets a fresh id and no data block; name, tag and flags (without kOwnsData) are copied.
  NObject(const NObject& other);
  // Assignment is Assign.
  NObject& operator=(const NObject& other);

  virtual ~NObject();                     // slot 0
  virtual char* DefaultName();            // slot 1: writes the display name into `name`
  virtual char* ClassName(char* buffer);  // slot 2: most derived class, e.g. "NList<NObject,2048>"
  virtual char* OptionString(char* buffer);  // slot 3: "KEYWORD " per set option; base: ""
  virtual int Write(NChunkStream& stream, FourCC chunkTag);  // slot 4
  virtual int Read(NChunkStream& stream);                    // slot 5

  // Copies at most 63 characters of text into `name` (null leaves it empty); returns text.
  const char* SetName(const char* text);
  // Copies name, tag and flags; keeps this object's id; `data` is not copied (and ownership of
  // our own block is kept, so the bit-31 state of `flags` stays ours).
  NObject& Assign(const NObject& other);

  // Serialises the 76-byte base record into out / restores it from in. Classes that store the
  // record at the start of their "HEAD" chunk use these.
  void WriteRecord(uint8_t out[kRecordSize]) const;
  void ReadRecord(const uint8_t in[kRecordSize]);

  // A fresh id for a new object (process-wide, never 0). NoteId moves the counter past an id
  // restored from a file.
  static uint32_t NewId();
  static void NoteId(uint32_t usedId);
};
