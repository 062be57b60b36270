// NChunkStream: reader and writer of chunk files.
//
// File: 8 signature bytes, a 32-bit header value, then top-level chunks ending with "END ".
// Chunk: 12-byte header (tag, total size including the header, kind), then its contents.
// Kinds: "SUBS" a container of chunks ending with "END " (tag "END ", size 12, kind "NONE");
// "NONE" one plain block; "LZW8" one block packed with the LZW8 coder (persist/lzw8.h).
// All integers are 32-bit little-endian. Level 0 is the file itself, a container whose
// 12-byte file header stands where a chunk header would; chunks nest at most 39 deep.
//
// Writing: Create, then BeginChunk / WriteBlock or WriteBytes / EndChunk, and Close, which
// ends every chunk still open and writes the top-level "END ". Sizes are patched into the
// headers as chunks end. Reading: Open, then NextChunk (enters the next sub-chunk and returns
// its tag; "END " leaves the container it closes), ReadBlock / ReadBytes, EndChunk (back to
// the parent; whatever was left unread is skipped).
//
// Results: 1, a length or a tag on success; 0 on failure. Operations of the other mode fail.
// The reader trusts nothing from the file: a chunk must be at least 12 bytes and lie inside
// its parent (and so inside the file) before it is entered, and nothing is allocated beyond
// what the chunk holds. After a failure, ErrorText/ErrorOffset say what and where.
//
// Writing goes to the file descriptor at known offsets (pwrite): small pieces gather in one
// buffer, large blocks go out as they are. With SetWriteBehind, a helper thread asks the system
// to start writing each few megabytes back to the disk as soon as they are written, for a file
// that is to be flushed to the disk when complete: the flush then finds most of it on its way.
//
// A large file is read whole when opened, into memory on huge pages where the system has them;
// given a parallel runner (SetParallelRun, before Open), its pieces are read by several threads
// at once, each faulting in the pages it fills. Without one, or with one thread, one plain read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "bytes/fourcc.h"
#include "persist/scoped_file.h"

class NChunkStream {
 public:
  static constexpr int kLevels = 40;  // level 0 is the file; chunks nest 39 deep below it
  static constexpr uint32_t kHeaderSize = 12;
  static constexpr FourCC kSubs = MakeFourCC("SUBS");
  static constexpr FourCC kNone = MakeFourCC("NONE");
  static constexpr FourCC kLzw8 = MakeFourCC("LZW8");
  static constexpr FourCC kEnd = MakeFourCC("END ");
  static constexpr FourCC kMain = MakeFourCC("MAIN");

  enum Mode { kClosed = 0, kReading = 1, kWriting = 2 };

  // Calls task(context, i) once for every i in 0 .. count - 1, possibly on several threads at
  // once, and returns when all calls have returned. The engine's worker pool lives in a layer
  // above this one, so its owner hands it in.
  using ParallelRun = void (*)(int count, void (*task)(void* context, int i), void* context);

  // Header of a chunk as read or written: file offset of its header, total size, tag, kind,
  // and its level (1 for a top-level chunk).
  struct ChunkInfo {
    uint32_t position = 0;
    uint32_t size = 0;
    FourCC tag = 0;
    FourCC kind = 0;
    int depth = 0;
  };

  // signature: up to 8 bytes are taken (a shorter or null one is padded with zero bytes).
  explicit NChunkStream(const char* signature = nullptr, uint32_t headerValue = 0);
  ~NChunkStream();  // Close() when a file is open
  NChunkStream(const NChunkStream&) = delete;
  NChunkStream& operator=(const NChunkStream&) = delete;

  int Create(const char* path, FourCC defaultKind);
  int Open(const char* path);
  // How Open reads a large file: with run and more than one thread, in pieces side by side.
  void SetParallelRun(ParallelRun run, int threads) {
    parallelRun_ = run;
    parallelThreads_ = threads;
  }
  // Writing a file that will be flushed to the disk when complete (before Create; a hint that
  // changes no byte written).
  void SetWriteBehind(bool on) { writeBehind_ = on; }
  int Close();

  // Writing.
  int BeginChunk(FourCC tag, FourCC kind);  // kind 0: the default kind given to Create
  uint32_t WriteBlock(const void* data, uint32_t length);  // returns length (the plain length)
  uint32_t WriteBytes(const void* data, uint32_t n);       // "NONE" chunks only; returns n
  int EndChunk();                                          // also leaves a chunk when reading

  // Reading.
  FourCC NextChunk();
  FourCC EnterContainer();  // NextChunk, then the tag only when the chunk is a "SUBS"
  // The whole block of the current data chunk (unpacked for "LZW8") in new memory owned by the
  // caller; returns its length. The buffer holds length + 1 bytes, the last one zero, so a
  // stored text without its terminator still reads safely; an empty block gives a non-null
  // buffer and 0. On failure block is null and the result 0.
  uint32_t ReadBlock(std::unique_ptr<uint8_t[]>& block);
  // The same block without a copy where that is possible: a large file is read whole when
  // opened, and a "NONE" block of it is then seen in place (data points into that copy, valid
  // until Close); otherwise owned holds the block and data points at it. No terminating zero is
  // added. Same result and failures as ReadBlock.
  struct BlockView {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> owned;
  };
  uint32_t ViewBlock(BlockView& view);
  uint32_t ReadBytes(void* buffer, uint32_t n);  // "NONE" chunks only, within the chunk

  // State.
  int GetMode() const { return mode_; }
  int Depth() const { return depth_; }
  const char* Signature() const { return signature_; }  // 8 bytes and a terminating zero
  uint32_t HeaderValue() const { return headerValue_; }
  // The current chunk (level 0: the file, tag "MAIN", kind "SUBS").
  ChunkInfo Current() const;
  // The header most recently entered by NextChunk or started by BeginChunk, including an
  // "END " marker that NextChunk has already left.
  const ChunkInfo& LastChunk() const { return last_; }
  // Bytes of the current chunk not yet read or skipped (reading).
  uint32_t Remaining() const;
  uint32_t FileLength() const { return fileLength_; }
  // Plain bytes of the packed blocks unpacked since Open; their sum is held to the memory
  // budget (bytes/memory_budget.h), so a small file of packed blocks cannot unpack without end.
  uint64_t UnpackedBytes() const { return unpacked_; }

  // Why the last failing operation failed, and the file offset concerned ("" and 0 when none).
  const char* ErrorText() const { return errorText_; }
  uint32_t ErrorOffset() const { return errorOffset_; }

 private:
  struct Level {
    uint32_t position;
    uint32_t size;
    uint32_t used;
    FourCC kind;
    FourCC tag;
  };

  int Fail(const char* text, uint32_t offset);
  bool SeekTo(uint32_t offset);
  bool WriteEndMarker();
  bool WriteAt(uint32_t offset, const void* bytes, uint32_t n);
  bool WriteThrough(uint32_t offset, const void* bytes, uint32_t n);
  bool FlushPending();
  bool WriteHeader(uint32_t position, FourCC tag, FourCC kind, const char* failure);
  bool ReadAt(uint32_t offset, void* bytes, uint32_t n);
  void Reset();
  bool ReadWhole();
  // Checks the current chunk for ReadBlock/ViewBlock; its block's length, or false.
  bool BlockChunk(uint32_t* length);
  uint32_t UnpackBlock(const uint8_t* raw, uint32_t length, std::unique_ptr<uint8_t[]>& block);

  NScopedFile file_;
  // Writing with SetWriteBehind: the helper thread, started once the file grows large.
  struct WriteBehind;
  struct StopWriteBehind {
    void operator()(WriteBehind* w) const;
  };
  std::unique_ptr<WriteBehind, StopWriteBehind> behind_;
  bool writeBehind_ = false;
  uint64_t writtenEnd_ = 0;  // the end of the furthest write handed to the file
  // Writing: bytes not yet handed to the file, for the file offsets pendingStart_ on.
  static constexpr uint32_t kPendingSize = 1 << 20;
  std::unique_ptr<uint8_t[]> pending_;
  uint32_t pendingStart_ = 0;
  uint32_t pendingLength_ = 0;
  // Reading a large file: the whole file in memory, read at Open; the reads copy from it.
  struct FreeBlock {
    void operator()(uint8_t* p) const;
  };
  std::unique_ptr<uint8_t[], FreeBlock> whole_;
  ParallelRun parallelRun_ = nullptr;
  int parallelThreads_ = 1;
  int mode_ = kClosed;
  char signature_[9];
  uint32_t headerValue_;
  FourCC defaultKind_ = 0;
  int depth_ = 0;
  Level levels_[kLevels];
  ChunkInfo last_;
  uint32_t fileLength_ = 0;  // reading: the length when opened; writing: the end written so far
  uint32_t filePos_ = 0;     // where the next fread/fwrite happens; avoids needless seeks
  bool filePosKnown_ = false;
  const char* errorText_ = "";
  uint32_t errorOffset_ = 0;
  uint64_t unpacked_ = 0;
};
