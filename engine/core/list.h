// NList<T, 2048>: an owning list of a fixed number of slots with stable indices.
//
// Slots hold pointers to T; an empty slot holds none. The list owns its elements: the
// destructor, Delete and DeleteAt destroy them, while Set, Clear, Remove and RemoveAt only
// change slots. There is no growth: Add into a full list returns none and the caller keeps
// the element.
//
// Chunks: Write(stream, tag) is a "SUBS" container holding, for each occupied slot, a "SKIP"
// chunk (one 32-bit count of the empty slots before it, when there are any) followed by the
// element's own Write under "ENTR"; empty slots after the last element are not recorded, so
// slot indices survive a save and load. Read rebuilds the slots; elements whose index falls
// past the last slot are read and destroyed.
//
// Elements made by Read come from NListTraits<T>::NewElement(): a plain NObject tagged "EMTY"
// for NList<NObject,2048> (here), an NBitmap tagged "BMP " for NList<NBitmap,2048> (in
// imaging/bitmap.h, which must be included wherever that list is used).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "bytes/byte_reader.h"
#include "core/object.h"
#include "persist/chunk_stream.h"

template <class T>
struct NListTraits;

template <>
struct NListTraits<NObject> {
  static NObject* NewElement() { return new (std::nothrow) NObject(nullptr, MakeFourCC("EMTY")); }
};

template <class T, int N = 2048>
class NList : public NObject {
 public:
  static constexpr uint32_t kSlots = static_cast<uint32_t>(N);
  static constexpr FourCC kSkip = MakeFourCC("SKIP");
  static constexpr FourCC kEntry = MakeFourCC("ENTR");

  explicit NList(const char* name = nullptr, FourCC tag = MakeFourCC("LIST")) : NObject(name, tag) {
    std::memset(slot, 0, sizeof slot);
  }
  ~NList() override {
    for (uint32_t i = 0; i < kSlots; ++i) {
      delete slot[i];
      slot[i] = nullptr;
    }
  }
  NList(const NList&) = delete;
  NList& operator=(const NList&) = delete;

  char* DefaultName() override {
    SetName("object list");
    return name;
  }

  // Stores element at index (the previous occupant is neither destroyed nor returned).
  T* Set(uint32_t index, T* element) {
    if (index >= kSlots) return nullptr;
    slot[index] = element;
    return element;
  }
  T* Get(uint32_t index) const { return index < kSlots ? slot[index] : nullptr; }
  T* operator[](uint32_t index) const { return Get(index); }

  // Stores element in the lowest empty slot; none when the list is full or element is none.
  T* Add(T* element) {
    if (!element) return nullptr;
    for (uint32_t i = 0; i < kSlots; ++i) {
      if (!slot[i]) {
        slot[i] = element;
        return element;
      }
    }
    return nullptr;
  }

  int Delete(T* element) {
    const int index = element ? IndexOf(element) : -1;
    if (index < 0) return 0;
    slot[index] = nullptr;
    delete element;
    return 1;
  }
  int DeleteAt(uint32_t index) {
    if (index >= kSlots) return 0;
    T* element = slot[index];
    slot[index] = nullptr;
    delete element;
    return 1;
  }
  int Remove(T* element) {
    const int index = element ? IndexOf(element) : -1;
    if (index < 0) return 0;
    slot[index] = nullptr;
    return 1;
  }
  int RemoveAt(uint32_t index) {
    if (index >= kSlots) return 0;
    slot[index] = nullptr;
    return 1;
  }
  int Clear() {
    std::memset(slot, 0, sizeof slot);
    return 1;
  }

  // Lowest slot holding element, or -1; IndexOf(none) is the lowest empty slot.
  int IndexOf(const T* element) const {
    for (uint32_t i = 0; i < kSlots; ++i)
      if (slot[i] == element) return static_cast<int>(i);
    return -1;
  }
  T* Contains(const T* element) const {
    return element && IndexOf(element) >= 0 ? const_cast<T*>(element) : nullptr;
  }
  T* FindById(uint32_t wantedId) const {
    for (uint32_t i = 0; i < kSlots; ++i)
      if (slot[i] && slot[i]->id == wantedId) return slot[i];
    return nullptr;
  }
  // First element tagged wantedTag in a slot after the one holding after (from slot 0 when
  // after is none); none when after is not in the list.
  T* FindNextByTag(const T* after, FourCC wantedTag) const {
    uint32_t start = 0;
    if (after) {
      const int index = IndexOf(after);
      if (index < 0) return nullptr;
      start = static_cast<uint32_t>(index) + 1;
    }
    for (uint32_t i = start; i < kSlots; ++i)
      if (slot[i] && slot[i]->tag == wantedTag) return slot[i];
    return nullptr;
  }

  int Write(NChunkStream& stream, FourCC chunkTag) override {
    if (!stream.BeginChunk(chunkTag, NChunkStream::kSubs)) return 0;
    uint32_t empty = 0;
    for (uint32_t i = 0; i < kSlots; ++i) {
      if (!slot[i]) {
        ++empty;
        continue;
      }
      if (empty) {
        uint8_t count[4];
        le::Put32(count, empty);
        if (!stream.BeginChunk(kSkip, NChunkStream::kNone)) return 0;
        if (stream.WriteBlock(count, 4) != 4) return 0;
        if (!stream.EndChunk()) return 0;
        empty = 0;
      }
      if (!slot[i]->Write(stream, kEntry)) return 0;
    }
    return stream.EndChunk();
  }

  // Clear() (elements still referenced elsewhere are not destroyed), then the slots as stored.
  int Read(NChunkStream& stream) override {
    Clear();
    uint64_t index = 0;  // 64 bits: no run of "SKIP" counts can wrap it back into range
    for (;;) {
      const FourCC chunk = stream.NextChunk();
      if (chunk == 0) return 0;
      if (chunk == NChunkStream::kEnd) return 1;
      if (chunk == kSkip) {
        std::unique_ptr<uint8_t[]> block;
        if (stream.ReadBlock(block) != 4) return 0;
        index += le::ByteReader(block.get(), 4).U32();
        if (!stream.EndChunk()) return 0;
      } else if (chunk == kEntry) {
        T* element = NListTraits<T>::NewElement();
        if (!element) return 0;
        if (!element->Read(stream)) {
          delete element;
          return 0;
        }
        if (index < kSlots)
          slot[index] = element;
        else
          delete element;
        ++index;
      } else if (!stream.EndChunk()) {
        return 0;
      }
    }
  }

  T* slot[N];
};
