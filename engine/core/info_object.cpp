/*
 * Saves and restores an info object's texts, version and date as sub-chunks of one container.
 * Writing wraps each payload in a chunk of its own; reading loops over the tags until the end
 * marker and stores each known block in its field. Both directions return 0 at the first failure,
 * so a failed read can leave the object partly filled, its former texts already freed.
 */
#include "core/info_object.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "bytes/le_bytes.h"
#include "persist/chunk_stream.h"

namespace {
constexpr FourCC kHead = MakeFourCC("HEAD");
constexpr FourCC kName = MakeFourCC("NAME");
constexpr FourCC kCreator = MakeFourCC("CRTR");
constexpr FourCC kP = MakeFourCC("(P) ");
constexpr FourCC kDS = MakeFourCC("(DS)");
constexpr FourCC kC = MakeFourCC("(C) ");
constexpr FourCC kVersion = MakeFourCC("(V) ");
constexpr FourCC kDate = MakeFourCC("(D) ");

int WriteData(NChunkStream& stream, FourCC tag, const void* bytes, uint32_t length) {
  if (!stream.BeginChunk(tag, 0)) return 0;
  if (stream.WriteBlock(bytes, length) != length) return 0;
  return stream.EndChunk();
}
}  // namespace

NInfoObject::NInfoObject(const char* name, FourCC tag) : NObject(name, tag) {
  // date has no initialiser and Write stores all 36 bytes, so those after the seconds must be
  // zeroed here.
  std::memset(date, 0, sizeof date);
  le::Put32(date, static_cast<uint32_t>(std::time(nullptr)));
}

NInfoObject::~NInfoObject() { FreeTexts(); }

void NInfoObject::FreeTexts() {
  for (char** text : {&infoName, &infoDS, &infoCreator, &infoP, &infoC}) {
    delete[] * text;
    *text = nullptr;
  }
}

uint32_t NInfoObject::DateSeconds() const { return le::Get32(date); }

// Copies before it frees the old string, so a failed allocation leaves the field unchanged and
// passing the field's own text works.
int NInfoObject::SetText(char*& field, const char* text) {
  char* copy = nullptr;
  if (text) {
    const size_t n = std::strlen(text);
    copy = new (std::nothrow) char[n + 1];
    if (!copy) return 0;
    std::memcpy(copy, text, n + 1);
  }
  delete[] field;
  field = copy;
  return 1;
}

int NInfoObject::Write(NChunkStream& stream, FourCC chunkTag) {
  if (!stream.BeginChunk(chunkTag, NChunkStream::kSubs)) return 0;
  uint8_t record[kRecordSize];
  WriteRecord(record);
  if (!WriteData(stream, kHead, record, kRecordSize)) return 0;
  const struct {
    FourCC tag;
    const char* text;
  } texts[] = {{kName, infoName}, {kCreator, infoCreator}, {kP, infoP}, {kDS, infoDS}, {kC, infoC}};
  for (const auto& t : texts) {
    if (!t.text) continue;
    // The length counts the terminating zero: "abc" is stored as 4 bytes and an empty text as 1,
    // whereas a null text writes no chunk.
    if (!WriteData(stream, t.tag, t.text, static_cast<uint32_t>(std::strlen(t.text) + 1))) return 0;
  }
  uint8_t versionBytes[4];
  le::Put32(versionBytes, static_cast<uint32_t>(version));
  if (!WriteData(stream, kVersion, versionBytes, 4)) return 0;
  if (!WriteData(stream, kDate, date, kDateSize)) return 0;
  return stream.EndChunk();
}

int NInfoObject::Read(NChunkStream& stream) {
  // Texts absent from the stream therefore end up null, while version and date keep their earlier
  // values when their chunks are missing.
  FreeTexts();
  for (;;) {
    const FourCC chunk = stream.NextChunk();
    if (chunk == 0) return 0;
    if (chunk == NChunkStream::kEnd) return 1;
    char** text = chunk == kName      ? &infoName
                  : chunk == kCreator ? &infoCreator
                  : chunk == kP       ? &infoP
                  : chunk == kDS      ? &infoDS
                  : chunk == kC       ? &infoC
                                      : nullptr;
    if (chunk == kHead || chunk == kVersion || chunk == kDate || text) {
      std::unique_ptr<uint8_t[]> block;
      const uint32_t length = stream.ReadBlock(block);
      if (!block) return 0;
      if (chunk == kHead) {
        // Checked first because ReadRecord receives only a pointer and cannot tell how many bytes
        // stand behind it.
        if (length != kRecordSize) return 0;
        ReadRecord(block.get());
      } else if (chunk == kVersion) {
        if (length != 4) return 0;
        version = static_cast<int32_t>(le::Get32(block.get()));
      } else if (chunk == kDate) {
        if (length != kDateSize) return 0;
        std::memcpy(date, block.get(), kDateSize);
      } else {
        // The stream ends every block with a zero byte, so a text stored without its
        // terminator still ends here.
        char* copy = new (std::nothrow) char[length + 1];
        if (!copy) return 0;
        std::memcpy(copy, block.get(), length + 1);
        // Frees the text of an earlier chunk with the same tag, so the last duplicate wins without
        // a leak.
        delete[] * text;
        *text = copy;
      }
    }
    if (!stream.EndChunk()) return 0;
  }
}
