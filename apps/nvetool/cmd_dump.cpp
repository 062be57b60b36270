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

namespace {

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

// Bytes shown in double quotes: printable ASCII as it is, the rest as \xNN (text) or \u00NN
// (JSON), so that a damaged file cannot put control characters on the terminal.
std::string Quote(const std::string& bytes, bool json) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    char buf[8];
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(buf, sizeof buf, json ? "\\u%04x" : "\\x%02x", c);
      out += buf;
    }
  }
  return out + "\"";
}

bool IsKnownKind(FourCC kind) {
  return kind == NChunkStream::kSubs || kind == NChunkStream::kNone || kind == NChunkStream::kLzw8;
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
      Fail(r, c.position, "unknown kind " + Quote(TagBytes(c.kind), false));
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

void PrintText(const char* path, const Report& r) {
  std::printf("file %s\nsignature %s\nheader value 0x%08x\nlength %u\n", path,
              Quote(r.signature, false).c_str(), r.headerValue, r.fileLength);
  std::printf("%-5s %10s  %-6s  %-6s  %10s  %s\n", "depth", "offset", "tag", "kind", "size",
              "unpacked");
  for (const Entry& e : r.chunks) {
    std::printf("%-5d %10u  %-6s  %-6s  %10u", e.info.depth, e.info.position,
                Quote(TagBytes(e.info.tag), false).c_str(),
                Quote(TagBytes(e.info.kind), false).c_str(), e.info.size);
    if (e.packed) std::printf("  %u", e.unpacked);
    std::printf("\n");
  }
  if (!r.failed) std::printf("well formed\n");
}

void PrintJson(const char* path, const Report& r) {
  std::string out = "{\n  \"file\": " + Quote(path, true) +
                    ",\n  \"signature\": " + Quote(r.signature, true) +
                    ",\n  \"headerValue\": " + std::to_string(r.headerValue) +
                    ",\n  \"length\": " + std::to_string(r.fileLength) + ",\n  \"chunks\": [";
  for (size_t i = 0; i < r.chunks.size(); ++i) {
    const Entry& e = r.chunks[i];
    out += i ? ",\n    " : "\n    ";
    out += "{\"depth\": " + std::to_string(e.info.depth) +
           ", \"offset\": " + std::to_string(e.info.position) +
           ", \"tag\": " + Quote(TagBytes(e.info.tag), true) +
           ", \"kind\": " + Quote(TagBytes(e.info.kind), true) +
           ", \"size\": " + std::to_string(e.info.size);
    if (e.packed) out += ", \"unpacked\": " + std::to_string(e.unpacked);
    out += "}";
  }
  out += r.chunks.empty() ? "],\n" : "\n  ],\n";
  out += "  \"wellFormed\": ";
  out += r.failed ? "false" : "true";
  if (r.failed)
    out += ",\n  \"error\": {\"offset\": " + std::to_string(r.errorOffset) +
           ", \"message\": " + Quote(r.error, true) + "}";
  out += "\n}\n";
  std::fputs(out.c_str(), stdout);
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
      std::printf(
          "{\n  \"file\": %s,\n  \"wellFormed\": false,\n  \"error\": {\"offset\": 0, \"message\": "
          "%s}\n}\n",
          Quote(path, true).c_str(), Quote(s.ErrorText(), true).c_str());
    std::fprintf(stderr, "nvetool dump: %s: offset 0: %s\n", path, s.ErrorText());
    return 1;
  }
  Report r;
  r.signature.assign(s.Signature(), 8);
  r.headerValue = s.HeaderValue();
  r.fileLength = s.FileLength();
  Walk(s, r);
  s.Close();
  if (json)
    PrintJson(path, r);
  else
    PrintText(path, r);
  if (r.failed) {
    std::fprintf(stderr, "nvetool dump: %s: offset %u: %s\n", path, r.errorOffset, r.error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

NVETOOL_COMMAND(dump, "dump FILE [--json]   the chunk tree of a chunk-stream file", RunDump);
