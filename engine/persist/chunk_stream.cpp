#include "persist/chunk_stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "bytes/byte_reader.h"
#include "bytes/le_bytes.h"
#include "bytes/memory_budget.h"
#include "persist/lzw8.h"

namespace {
// Files from this size on are read whole when opened: their blocks are then parsed where they
// lie instead of being copied into new memory once more. Smaller files are read through stdio.
// (Not mapped: a file truncated by another program while it is read would end the process.)
constexpr long kWholeFrom = 1 << 20;

// The whole file goes into memory aligned to huge pages and asked to use them: on small pages
// the faults of a fresh buffer cost several times the copy out of the page cache. Threads read
// pieces of whole huge pages, so no two fault in the same page.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPiece = 2 * kHugePage;

uint8_t* NewWholeBuffer(size_t length) {
  const size_t rounded = (length + kHugePage - 1) & ~(kHugePage - 1);
  void* block = std::aligned_alloc(kHugePage, rounded);
  if (block) madvise(block, rounded, MADV_HUGEPAGE);  // a hint: small pages work too
  return static_cast<uint8_t*>(block);
}

// n bytes at offset of the file into to; false when the file holds fewer.
bool ReadFully(int fd, uint8_t* to, size_t n, size_t offset) {
  while (n) {
    const ssize_t got = ::pread(fd, to, n, static_cast<off_t>(offset));
    if (got <= 0) return false;
    to += got;
    offset += static_cast<size_t>(got);
    n -= static_cast<size_t>(got);
  }
  return true;
}

struct PieceReads {
  int fd;
  uint8_t* to;
  size_t length;
  std::atomic<bool> failed{false};
};

void ReadPiece(void* context, int i) {
  auto* reads = static_cast<PieceReads*>(context);
  const size_t first = size_t(i) * kPiece;
  const size_t n = reads->length - first < kPiece ? reads->length - first : kPiece;
  if (!ReadFully(reads->fd, reads->to + first, n, first))
    reads->failed.store(true, std::memory_order_relaxed);
}

// Write-behind: the helper starts once this much has been written (a small file is not worth a
// thread) and asks for the write-back of each step of this many bytes.
constexpr uint64_t kWriteBehindFrom = uint64_t(4) << 20;
constexpr uint64_t kWriteBehindStep = uint64_t(2) << 20;
constexpr uint64_t kPageMask = 4095;

bool IsKnownKind(FourCC kind) {
  return kind == NChunkStream::kSubs || kind == NChunkStream::kNone || kind == NChunkStream::kLzw8;
}
}  // namespace

NChunkStream::NChunkStream(const char* signature, uint32_t headerValue)
    : headerValue_(headerValue) {
  std::memset(signature_, 0, sizeof signature_);
  if (signature) {
    for (int i = 0; i < 8 && signature[i]; ++i) signature_[i] = signature[i];
  }
  Reset();
}

NChunkStream::~NChunkStream() {
  if (file_) Close();
}

void NChunkStream::Reset() {
  std::memset(levels_, 0, sizeof levels_);
  depth_ = 0;
  levels_[0] = {0, kHeaderSize, kHeaderSize, kSubs, kMain};
  last_ = ChunkInfo{};
  fileLength_ = 0;
  filePos_ = 0;
  pendingLength_ = 0;
  writtenEnd_ = 0;
  filePosKnown_ = false;
  unpacked_ = 0;
}

int NChunkStream::Fail(const char* text, uint32_t offset) {
  errorText_ = text;
  errorOffset_ = offset;
  return 0;
}

bool NChunkStream::SeekTo(uint32_t offset) {
  if (filePosKnown_ && filePos_ == offset) return true;
  if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) {
    filePosKnown_ = false;
    return false;
  }
  filePos_ = offset;
  filePosKnown_ = true;
  return true;
}

// The thread that asks for the write-back of what has been written, up to the last whole page
// below `written`; writing may go on meanwhile. Stops without asking for the rest: the flush
// that follows the file's completion takes it.
struct NChunkStream::WriteBehind {
  int fd;
  std::mutex mutex;
  std::condition_variable wake;
  uint64_t written = 0;  // guarded by mutex, as is stop
  bool stop = false;
  std::thread thread;

  void Loop() {
    uint64_t asked = 0;
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [&] { return stop || written - asked >= kWriteBehindStep; });
      if (stop) return;
      const uint64_t to = written & ~kPageMask;
      lock.unlock();
      // A hint: a file system without it (or a device) simply leaves it all to the flush.
      sync_file_range(fd, static_cast<off_t>(asked), static_cast<off_t>(to - asked),
                      SYNC_FILE_RANGE_WRITE);
      asked = to;
    }
  }
};

void NChunkStream::StopWriteBehind::operator()(WriteBehind* w) const {
  {
    std::lock_guard<std::mutex> lock(w->mutex);
    w->stop = true;
  }
  w->wake.notify_one();
  w->thread.join();
  delete w;
}

bool NChunkStream::WriteThrough(uint32_t offset, const void* bytes, uint32_t n) {
  const int fd = fileno(file_.get());
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t at = offset, left = n;
  while (left) {
    const ssize_t done = ::pwrite(fd, p, left, static_cast<off_t>(at));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    at += static_cast<uint32_t>(done);
    left -= static_cast<uint32_t>(done);
  }
  if (offset + uint64_t{n} <= writtenEnd_) return true;
  writtenEnd_ = offset + uint64_t{n};
  if (!writeBehind_) return true;
  if (!behind_ && writtenEnd_ >= kWriteBehindFrom) {
    std::unique_ptr<WriteBehind> w(new (std::nothrow) WriteBehind);
    if (!w) return true;
    w->fd = fd;
    WriteBehind* raw = w.get();
    try {
      w->thread = std::thread([raw] { raw->Loop(); });
    } catch (...) {
      writeBehind_ = false;  // no thread to be had: the flush does all the work, as without
      return true;
    }
    behind_.reset(w.release());
  }
  if (behind_) {
    {
      std::lock_guard<std::mutex> lock(behind_->mutex);
      behind_->written = writtenEnd_;
    }
    behind_->wake.notify_one();
  }
  return true;
}

bool NChunkStream::FlushPending() {
  if (pendingLength_ == 0) return true;
  const uint32_t n = pendingLength_;
  pendingLength_ = 0;
  return WriteThrough(pendingStart_, pending_.get(), n);
}

// Small writes (chunk headers, size patches, short blocks) gather in one buffer that covers the
// file from pendingStart_ on, and patches of headers still in it change it in place, so a file
// of many small chunks goes out in large writes instead of one or two per chunk. Large blocks
// go straight to the file, without a copy.
bool NChunkStream::WriteAt(uint32_t offset, const void* bytes, uint32_t n) {
  if (offset + uint64_t{n} > fileLength_) fileLength_ = offset + n;
  const uint64_t end = offset + uint64_t{n};
  if (pendingLength_ && offset >= pendingStart_ && offset <= pendingStart_ + pendingLength_ &&
      end - pendingStart_ <= kPendingSize) {
    std::memcpy(pending_.get() + (offset - pendingStart_), bytes, n);
    if (end - pendingStart_ > pendingLength_) pendingLength_ = uint32_t(end - pendingStart_);
    return true;
  }
  // A patch of a header that has already gone out does not disturb what is gathered.
  if (pendingLength_ && end <= pendingStart_) return WriteThrough(offset, bytes, n);
  if (!FlushPending()) return false;
  if (n >= kPendingSize / 4) return WriteThrough(offset, bytes, n);
  if (!pending_) {
    pending_.reset(new (std::nothrow) uint8_t[kPendingSize]);
    if (!pending_) return WriteThrough(offset, bytes, n);
  }
  pendingStart_ = offset;
  pendingLength_ = n;
  std::memcpy(pending_.get(), bytes, n);
  return true;
}

bool NChunkStream::ReadAt(uint32_t offset, void* bytes, uint32_t n) {
  if (whole_) {
    if (offset > fileLength_ || n > fileLength_ - offset) return false;
    std::memcpy(bytes, whole_.get() + offset, n);
    return true;
  }
  if (!SeekTo(offset)) return false;
  if (n && std::fread(bytes, 1, n, file_.get()) != n) {
    filePosKnown_ = false;
    return false;
  }
  filePos_ += n;
  return true;
}

int NChunkStream::Create(const char* path, FourCC defaultKind) {
  if (mode_ != kClosed || !path) return Fail("stream already open", 0);
  errorText_ = "";
  errorOffset_ = 0;
  Reset();
  file_ = NScopedFile(path, "w+b");
  if (!file_) return Fail("cannot create the file", 0);
  mode_ = kWriting;
  defaultKind_ = defaultKind;
  uint8_t header[kHeaderSize];
  std::memcpy(header, signature_, 8);
  le::Put32(header + 8, headerValue_);
  if (!WriteAt(0, header, kHeaderSize)) {
    file_.Close();
    mode_ = kClosed;
    return Fail("cannot write the file header", 0);
  }
  return 1;
}

int NChunkStream::Open(const char* path) {
  if (mode_ != kClosed || !path) return Fail("stream already open", 0);
  errorText_ = "";
  errorOffset_ = 0;
  Reset();
  file_ = NScopedFile(path, "rb");
  if (!file_) return Fail("cannot open the file", 0);
  long length = -1;
  if (std::fseek(file_.get(), 0, SEEK_END) == 0) length = std::ftell(file_.get());
  uint8_t header[kHeaderSize];
  int ok = 1;
  if (length < 0 || length > 0xFFFFFFFFL) {
    ok = Fail("file length unknown or above 4 GB", 0);
  } else if (length < static_cast<long>(kHeaderSize)) {
    ok = Fail("file shorter than its 12-byte header", 0);
  } else if (!ReadAt(0, header, kHeaderSize)) {
    ok = Fail("cannot read the file header", 0);
  }
  if (!ok) {
    file_.Close();
    return 0;
  }
  std::memcpy(signature_, header, 8);
  signature_[8] = 0;
  le::ByteReader fields(header, kHeaderSize, 8);
  headerValue_ = fields.U32();
  fileLength_ = static_cast<uint32_t>(length);
  // Without room for it the file is read through stdio as a small one.
  if (length >= kWholeFrom && FitsMemoryBudget(uint64_t(length))) ReadWhole();
  // Reading: level 0 spans the whole file, so every chunk is checked against its length.
  levels_[0].size = fileLength_;
  mode_ = kReading;
  return 1;
}

void NChunkStream::FreeBlock::operator()(uint8_t* p) const { std::free(p); }

// The file (fileLength_ bytes) into whole_; false, with whole_ empty, when it cannot be had, for
// example when another program has cut the file short since it was measured.
bool NChunkStream::ReadWhole() {
  std::unique_ptr<uint8_t[], FreeBlock> whole(NewWholeBuffer(fileLength_));
  if (!whole) return false;
  const int fd = fileno(file_.get());
  const size_t pieces = (size_t(fileLength_) + kPiece - 1) / kPiece;
  bool ok;
  if (parallelRun_ && parallelThreads_ > 1 && pieces > 1) {
    PieceReads reads{fd, whole.get(), fileLength_};
    parallelRun_(static_cast<int>(pieces), &ReadPiece, &reads);
    ok = !reads.failed.load(std::memory_order_relaxed);
  } else {
    ok = ReadFully(fd, whole.get(), fileLength_, 0);
  }
  filePosKnown_ = false;  // pread leaves the stream's position alone, but say nothing of it
  if (ok) whole_ = std::move(whole);
  return ok;
}

int NChunkStream::Close() {
  if (mode_ == kClosed) return 1;
  int ok = 1;
  whole_.reset();
  if (mode_ == kWriting) {
    while (depth_ > 0) {
      if (!EndChunk()) ok = 0;
    }
    if (!WriteEndMarker()) ok = 0;
    if (!FlushPending()) ok = 0;
    behind_.reset();
    if (std::fflush(file_.get()) != 0) ok = 0;
  }
  if (!file_.Close()) ok = 0;
  mode_ = kClosed;
  depth_ = 0;
  if (!ok) Fail("closing the file failed", 0);
  return ok;
}

NChunkStream::ChunkInfo NChunkStream::Current() const {
  const Level& l = levels_[depth_];
  return ChunkInfo{l.position, l.size, l.tag, l.kind, depth_};
}

uint32_t NChunkStream::Remaining() const {
  const Level& l = levels_[depth_];
  return l.size > l.used ? l.size - l.used : 0;
}

// A chunk header (tag, the header's own size, kind) at position; failure says what it was for.
bool NChunkStream::WriteHeader(uint32_t position, FourCC tag, FourCC kind, const char* failure) {
  if (position > 0xFFFFFFFFu - kHeaderSize) return Fail("file above 4 GB", position);
  uint8_t header[kHeaderSize];
  le::Put32(header, tag);
  le::Put32(header + 4, kHeaderSize);
  le::Put32(header + 8, kind);
  if (!WriteAt(position, header, kHeaderSize)) return Fail(failure, position);
  return true;
}

int NChunkStream::BeginChunk(FourCC tag, FourCC kind) {
  if (mode_ != kWriting) return Fail("not writing", 0);
  Level& parent = levels_[depth_];
  if (parent.kind != kSubs) return Fail("current chunk is not a container", parent.position);
  if (depth_ + 1 >= kLevels) return Fail("nesting deeper than 39", parent.position);
  if (kind == 0) kind = defaultKind_;
  if (!IsKnownKind(kind)) return Fail("unknown chunk kind", parent.position);
  const uint32_t position = parent.position + parent.used;
  if (!WriteHeader(position, tag, kind, "cannot write a chunk header")) return 0;
  ++depth_;
  levels_[depth_] = {position, kHeaderSize, kHeaderSize, kind, tag};
  last_ = ChunkInfo{position, kHeaderSize, tag, kind, depth_};
  return 1;
}

uint32_t NChunkStream::WriteBytes(const void* data, uint32_t n) {
  if (mode_ != kWriting) return Fail("not writing", 0);
  Level& l = levels_[depth_];
  if (depth_ == 0 || l.kind != kNone)
    return Fail("bytes go into a \"NONE\" chunk only", l.position);
  if (n && !data) return Fail("no data", l.position);
  if (n > 0xFFFFFFFFu - l.position - l.size) return Fail("chunk above 4 GB", l.position);
  if (!WriteAt(l.position + l.used, data, n)) return Fail("cannot write", l.position + l.used);
  l.size += n;
  l.used += n;
  return n;
}

uint32_t NChunkStream::WriteBlock(const void* data, uint32_t length) {
  if (mode_ != kWriting) return Fail("not writing", 0);
  Level& l = levels_[depth_];
  if (depth_ == 0 || (l.kind != kNone && l.kind != kLzw8))
    return Fail("a block goes into a data chunk only", l.position);
  if (l.kind == kNone) return WriteBytes(data, length);

  // One packed block per chunk: a second one would be unreadable.
  if (l.used != kHeaderSize) return Fail("\"LZW8\" chunk already holds its block", l.position);
  if (length && !data) return Fail("no data", l.position);
  std::unique_ptr<NLzw8Encoder> encoder(new (std::nothrow) NLzw8Encoder);
  if (!encoder) return Fail("out of memory", l.position);
  uint32_t packedLength = 0;
  std::unique_ptr<uint8_t[]> packed =
      encoder->Encode(static_cast<const uint8_t*>(data), length, packedLength);
  if (!packed || packedLength < 16) return Fail("cannot pack the block", l.position);
  if (packedLength > 0xFFFFFFFFu - l.position - l.size) return Fail("chunk above 4 GB", l.position);
  if (!WriteAt(l.position + l.used, packed.get(), packedLength))
    return Fail("cannot write", l.position + l.used);
  l.size += packedLength;
  l.used += packedLength;
  return length;
}

bool NChunkStream::WriteEndMarker() {
  Level& l = levels_[depth_];
  const uint32_t position = l.position + l.used;
  if (!WriteHeader(position, kEnd, kNone, "cannot write an end marker")) return false;
  l.size += kHeaderSize;
  l.used += kHeaderSize;
  last_ = ChunkInfo{position, kHeaderSize, kEnd, kNone, depth_ + 1};
  return true;
}

int NChunkStream::EndChunk() {
  if (mode_ == kReading) {
    if (depth_ > 0) --depth_;
    return 1;
  }
  if (mode_ != kWriting) return Fail("stream closed", 0);
  if (depth_ == 0) return 1;
  int ok = 1;
  Level& l = levels_[depth_];
  // A container's end marker is written in place rather than through BeginChunk, so that a
  // container at the deepest level (39) can still be closed.
  if (l.kind == kSubs && !WriteEndMarker()) ok = 0;
  uint8_t size[4];
  le::Put32(size, l.size);
  if (!WriteAt(l.position + 4, size, 4)) ok = Fail("cannot patch a chunk size", l.position);
  // The end of the chunk is where the parent's next sub-chunk goes; the next write seeks there.
  filePosKnown_ = false;
  Level& parent = levels_[depth_ - 1];
  parent.size += l.size;
  parent.used += l.size;
  --depth_;
  return ok;
}

FourCC NChunkStream::NextChunk() {
  if (mode_ != kReading) return Fail("not reading", 0);
  Level& parent = levels_[depth_];
  if (parent.kind != kSubs) return Fail("current chunk is not a container", parent.position);
  const uint32_t position = parent.position + parent.used;
  const uint32_t room = parent.size - parent.used;  // used never exceeds size
  if (room == 0)
    return Fail(depth_ == 0 ? "missing \"END \" at the end of the file"
                            : "missing \"END \" at the end of the container",
                position);
  if (room < kHeaderSize) return Fail("chunk header runs past its parent", position);
  uint8_t header[kHeaderSize];
  if (!ReadAt(position, header, kHeaderSize)) return Fail("cannot read a chunk header", position);
  le::ByteReader fields(header, kHeaderSize);
  const FourCC tag = fields.U32();
  const uint32_t size = fields.U32();
  const FourCC kind = fields.U32();
  if (size < kHeaderSize) return Fail("chunk size below 12", position);
  if (size > room) return Fail("chunk size runs past its parent", position);
  last_ = ChunkInfo{position, size, tag, kind, depth_ + 1};
  if (tag == kEnd) {
    // The marker closes its container: leave it (the file itself stays at level 0). The
    // marker takes no level of its own, so a container at level 39 can be ended too.
    parent.used += size;
    if (depth_ > 0) --depth_;
    return tag;
  }
  if (depth_ + 1 >= kLevels) return Fail("nesting deeper than 39", position);
  parent.used += size;
  ++depth_;
  levels_[depth_] = {position, size, kHeaderSize, kind, tag};
  return tag;
}

FourCC NChunkStream::EnterContainer() {
  const FourCC tag = NextChunk();
  if (!tag) return 0;
  if (tag == kEnd || levels_[depth_].kind != kSubs)
    return Fail("chunk is not a container", last_.position);
  return tag;
}

uint32_t NChunkStream::ReadBytes(void* buffer, uint32_t n) {
  if (mode_ != kReading) return Fail("not reading", 0);
  Level& l = levels_[depth_];
  if (depth_ == 0 || l.kind != kNone)
    return Fail("bytes come from a \"NONE\" chunk only", l.position);
  if (n > l.size - l.used) return Fail("read past the end of the chunk", l.position + l.used);
  if (n && !buffer) return Fail("no buffer", l.position);
  if (!ReadAt(l.position + l.used, buffer, n)) return Fail("cannot read", l.position + l.used);
  l.used += n;
  return n;
}

bool NChunkStream::BlockChunk(uint32_t* length) {
  if (mode_ != kReading) return Fail("not reading", 0);
  const Level& l = levels_[depth_];
  if (depth_ == 0 || (l.kind != kNone && l.kind != kLzw8))
    return Fail("a block comes from a data chunk only", l.position);
  // The size was checked against the parent and so against the file when the chunk was
  // entered: the allocation is bounded by what the file holds.
  *length = l.size - kHeaderSize;
  return true;
}

// The unpacked form of a packed block of `length` bytes in new memory (plain length + 1 bytes,
// the last zero); its plain length, or 0 with block null.
uint32_t NChunkStream::UnpackBlock(const uint8_t* raw, uint32_t length,
                                   std::unique_ptr<uint8_t[]>& block) {
  const Level& l = levels_[depth_];
  if (length < 16)
    return Fail("packed block shorter than its 16-byte header", l.position + kHeaderSize);
  le::ByteReader fields(raw, length);
  const uint32_t packedLength = fields.U32();
  const uint32_t unpackedLength = fields.U32();
  if (packedLength < 16 || packedLength > length)
    return Fail("packed length does not fit the chunk", l.position + kHeaderSize);
  // Every packed block of a file counts against the budget, before its buffer is made.
  const uint64_t unpackedSoFar = unpacked_ + unpackedLength;
  if (!FitsMemoryBudget(unpackedSoFar))
    return Fail(OverBudgetText("unpacked blocks", unpackedSoFar), l.position + kHeaderSize);
  std::unique_ptr<NLzw8Decoder> decoder(new (std::nothrow) NLzw8Decoder);
  if (!decoder) return Fail("out of memory", l.position);
  uint32_t plainLength = 0;
  std::unique_ptr<uint8_t[]> plain = decoder->Decode(raw, packedLength, plainLength);
  if (!plain) return Fail("bad LZW8 block", l.position + kHeaderSize);
  plain[plainLength] = 0;  // the decoder's buffer holds plain length + 1 bytes
  unpacked_ += plainLength;
  block = std::move(plain);
  return plainLength;
}

uint32_t NChunkStream::ReadBlock(std::unique_ptr<uint8_t[]>& block) {
  block.reset();
  uint32_t length = 0;
  if (!BlockChunk(&length)) return 0;
  Level& l = levels_[depth_];
  if (whole_ && l.kind == kLzw8) {
    l.used = l.size;
    return UnpackBlock(whole_.get() + l.position + kHeaderSize, length, block);
  }
  std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
  if (!raw) return Fail("out of memory", l.position);
  if (!ReadAt(l.position + kHeaderSize, raw.get(), length))
    return Fail("cannot read the block", l.position + kHeaderSize);
  raw[length] = 0;
  l.used = l.size;
  if (l.kind == kNone) {
    block = std::move(raw);
    return length;
  }
  return UnpackBlock(raw.get(), length, block);
}

uint32_t NChunkStream::ViewBlock(BlockView& view) {
  view = BlockView();
  uint32_t length = 0;
  if (!BlockChunk(&length)) return 0;
  Level& l = levels_[depth_];
  if (whole_ && l.kind == kNone) {
    l.used = l.size;
    view.data = whole_.get() + l.position + kHeaderSize;
    view.length = length;
    return length;
  }
  const uint32_t n = ReadBlock(view.owned);
  if (!view.owned) return 0;
  view.data = view.owned.get();
  view.length = n;
  return n;
}
