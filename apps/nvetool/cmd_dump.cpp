// nvetool dump FILE [--json]: the chunk tree of a chunk-stream file.
//
// Prints the signature, the header value and one line per chunk (depth, offset, tag, kind,
// size, and for "LZW8" the unpacked length), end markers included. Exit 0 when the whole file
// is well formed; otherwise exit 1 after the chunks read so far, with a message naming the
// offset and the fault. With --json the same report is one JSON object on stdout.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "persist/chunk_stream.h"
#include "report.h"

namespace {

using nvetool::Bytes;
using nvetool::BytesOf;
using nvetool::Quoted;

struct Entry {
  NChunkStream::ChunkInfo info;
  bool packed = false;
  uint32_t unpacked = 0;
};

struct Report {
  std::string signature;  // raw 8 bytes
  uint32_t headerValue = 0;
  uint32_t fileLength = 0;
  std::vector<Entry> chunks;
  bool failed = false;
  uint32_t errorOffset = 0;
  std::string error;
};

std::string TagBytes(FourCC tag) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(tag >> (8 * i)));
  return s;
}

bool IsKnownKind(FourCC kind) {
  return kind == NChunkStream::kSubs || kind == NChunkStream::kNone || kind == NChunkStream::kLzw8;
}

QJsonObject ErrorEntry(uint32_t offset, const std::string& message) {
  return QJsonObject{{"offset", static_cast<qint64>(offset)}, {"message", Bytes(message)}};
}

void Fail(Report& r, uint32_t offset, const std::string& what) {
  r.failed = true;
  r.errorOffset = offset;
  r.error = what;
}

// Walks the open stream to its final end marker, checking what the reader alone does not:
// known kinds, end markers of size 12 and kind "NONE" that close their container exactly, and
// no bytes after the last one.
void Walk(NChunkStream& s, Report& r) {
  // Ends of the open containers (index 0: the file).
  std::vector<uint32_t> ends{s.FileLength()};
  for (;;) {
    const FourCC tag = s.NextChunk();
    if (!tag) {
      Fail(r, s.ErrorOffset(), s.ErrorText());
      return;
    }
    Entry e;
    e.info = s.LastChunk();
    const NChunkStream::ChunkInfo& c = e.info;
    if (tag == NChunkStream::kEnd) {
      r.chunks.push_back(e);
      if (c.size != NChunkStream::kHeaderSize || c.kind != NChunkStream::kNone) {
        Fail(r, c.position, "end marker must have size 12 and kind \"NONE\"");
        return;
      }
      const uint32_t containerEnd = ends.back();
      const uint32_t markerEnd = c.position + c.size;
      if (markerEnd != containerEnd) {
        Fail(r, markerEnd,
             std::to_string(containerEnd - markerEnd) +
                 (ends.size() == 1 ? " bytes after the final \"END \""
                                   : " bytes of the container after its \"END \""));
        return;
      }
      if (ends.size() == 1) return;  // the file's own end marker
      ends.pop_back();
      continue;
    }
    if (!IsKnownKind(c.kind)) {
      r.chunks.push_back(e);
      Fail(r, c.position, "unknown kind " + nvetool::Quoted(TagBytes(c.kind)));
      return;
    }
    if (c.kind == NChunkStream::kSubs) {
      r.chunks.push_back(e);
      ends.push_back(c.position + c.size);
      continue;
    }
    if (c.kind == NChunkStream::kLzw8) {
      std::unique_ptr<uint8_t[]> block;
      const uint32_t plain = s.ReadBlock(block);
      if (!block) {
        r.chunks.push_back(e);
        Fail(r, s.ErrorOffset(), std::string(s.ErrorText()));
        return;
      }
      e.packed = true;
      e.unpacked = plain;
    }
    r.chunks.push_back(e);
    s.EndChunk();
  }
}

// The report of the walk (report.h): signature, header value, length, the chunks, whether the
// file is well formed, and the fault.
QJsonObject ToReport(const char* path, const Report& r) {
  QJsonArray chunks;
  for (const Entry& e : r.chunks) {
    QJsonObject c{{"depth", e.info.depth},
                  {"offset", static_cast<qint64>(e.info.position)},
                  {"tag", Bytes(TagBytes(e.info.tag))},
                  {"kind", Bytes(TagBytes(e.info.kind))},
                  {"size", static_cast<qint64>(e.info.size)}};
    if (e.packed) c["unpacked"] = static_cast<qint64>(e.unpacked);
    chunks.append(c);
  }
  QJsonObject report{{"file", Bytes(path)},
                     {"signature", Bytes(r.signature)},
                     {"headerValue", static_cast<qint64>(r.headerValue)},
                     {"length", static_cast<qint64>(r.fileLength)},
                     {"chunks", chunks},
                     {"wellFormed", !r.failed}};
  if (r.failed) report["error"] = ErrorEntry(r.errorOffset, r.error);
  return report;
}

long long Int(const QJsonValue& v) { return static_cast<long long>(v.toInteger()); }

void PrintText(const QJsonObject& r) {
  std::printf("file %s\nsignature %s\nheader value 0x%08llx\nlength %lld\n",
              nvetool::Shown(BytesOf(r["file"]).c_str()).c_str(), Quoted(r["signature"]).c_str(),
              Int(r["headerValue"]), Int(r["length"]));
  std::printf("%-5s %10s  %-6s  %-6s  %10s  %s\n", "depth", "offset", "tag", "kind", "size",
              "unpacked");
  for (const QJsonValue value : r["chunks"].toArray()) {
    const QJsonObject c = value.toObject();
    std::printf("%-5lld %10lld  %-6s  %-6s  %10lld", Int(c["depth"]), Int(c["offset"]),
                Quoted(c["tag"]).c_str(), Quoted(c["kind"]).c_str(), Int(c["size"]));
    if (c.contains("unpacked")) std::printf("  %lld", Int(c["unpacked"]));
    std::printf("\n");
  }
  if (r["wellFormed"].toBool()) std::printf("well formed\n");
}

int RunDump(int argc, char** argv) {
  const char* path = nullptr;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--json"))
      json = true;
    else if (!path)
      path = argv[i];
    else
      path = nullptr, i = argc;  // too many arguments
  }
  if (!path || argc > 3) {
    std::fprintf(stderr, "usage: nvetool dump FILE [--json]\n");
    return 2;
  }
  NChunkStream s;
  if (!s.Open(path)) {
    if (json)
      nvetool::PrintJson(QJsonObject{
          {"file", Bytes(path)}, {"wellFormed", false}, {"error", ErrorEntry(0, s.ErrorText())}});
    std::fprintf(stderr, "nvetool dump: %s: offset 0: %s\n", nvetool::Shown(path).c_str(),
                 nvetool::Shown(s.ErrorText()).c_str());
    return 1;
  }
  Report r;
  r.signature.assign(s.Signature(), 8);
  r.headerValue = s.HeaderValue();
  r.fileLength = s.FileLength();
  Walk(s, r);
  s.Close();
  const QJsonObject report = ToReport(path, r);
  int rc = 0;
  if (json)
    rc = nvetool::PrintJson(report);
  else
    PrintText(report);
  if (r.failed) {
    std::fprintf(stderr, "nvetool dump: %s: offset %u: %s\n", nvetool::Shown(path).c_str(),
                 r.errorOffset, nvetool::Shown(r.error.c_str()).c_str());
    return 1;
  }
  return rc;
}

}  // namespace

NVETOOL_COMMAND(dump, "dump FILE [--json]   the chunk tree of a chunk-stream file", RunDump);
