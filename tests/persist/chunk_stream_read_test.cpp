// Reading chunk files: navigation, skipping, object records, and operations refused by mode
// and kind.
#include <cstring>
#include <string>

#include "core/object.h"
#include "persist/chunk_stream.h"
#include "test_util.h"
#include "support/le_bytes.h"

using namespace nerix_test;

namespace {
// A composite object: a container holding "HEAD" (the base record) and a "XTRA" block.
class Composite : public NObject {
 public:
  // Travels as the four little-endian bytes of "XTRA", apart from the base record.
  uint32_t extra = 0;
  Composite() : NObject(MakeFourCC("CONT")) {}
  // The && chain runs left to right and stops at the first call that returns 0, so the order of
  // the calls is the order in the file. The last EndChunk closes the container itself.
  int Write(NChunkStream& s, FourCC chunkTag) override {
    uint8_t record[kRecordSize];
    WriteRecord(record);
    std::vector<uint8_t> x;
    AppendLe32(x, extra);
    return s.BeginChunk(chunkTag, "SUBS"_fourcc) && s.BeginChunk("HEAD"_fourcc, 0) &&
           s.WriteBlock(record, kRecordSize) && s.EndChunk() && s.BeginChunk("XTRA"_fourcc, 0) &&
           s.WriteBlock(x.data(), 4) && s.EndChunk() && s.EndChunk();
  }
  // Runs until NextChunk returns "END ", which also leaves the container, so no EndChunk may
  // follow it. A chunk with another tag falls through to EndChunk and is skipped. The lengths are
  // checked before use because ReadRecord and the copy of 4 bytes take fixed amounts.
  int Read(NChunkStream& s) override {
    for (;;) {
      const FourCC t = s.NextChunk();
      if (!t) return 0;
      if (t == "END "_fourcc) return 1;
      std::unique_ptr<uint8_t[]> b;
      if (t == "HEAD"_fourcc) {
        if (s.ReadBlock(b) != kRecordSize) return 0;
        ReadRecord(b.get());
      } else if (t == "XTRA"_fourcc) {
        if (s.ReadBlock(b) != 4) return 0;
        extra = Le32(std::vector<uint8_t>(b.get(), b.get() + 4), 0);
      }
      if (!s.EndChunk()) return 0;
    }
  }
};
}  // namespace

TEST(ChunkStreamRead, ObjectRecordRoundTripsIdentity) {
  TempFile f;
  NObject written("a name", MakeFourCC("MESH"));
  written.flags = 0x25;
  {
    NChunkStream s("VECTFILE", 0x10000);
    ASSERT_EQ(s.Create(f.path(), "NONE"_fourcc), 1);
    ASSERT_EQ(written.Write(s, "OBJ1"_fourcc), 1);
    ASSERT_EQ(s.Close(), 1);
  }
  const std::vector<uint8_t> bytes = ReadFile(f.path());
  // The chunk is a 12-byte header and the 76-byte record: 64 bytes of name, then flags, tag and id
  // at 64, 68 and 72.
  ASSERT_EQ(bytes.size(), 12u + 88u + 12u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[24])), "a name");
  for (size_t i = 24 + 6; i < 24 + 64; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(Le32(bytes, 24 + 64), 0x25u);
  EXPECT_EQ(Le32(bytes, 24 + 68), MakeFourCC("MESH"));
  EXPECT_EQ(Le32(bytes, 24 + 72), written.id);

  NObject read(MakeFourCC("EMTY"));
  // The ids must differ beforehand, or the later equality would not prove that the id was loaded.
  ASSERT_NE(read.id, written.id);
  NChunkStream s;
  ASSERT_EQ(s.Open(f.path()), 1);
  EXPECT_STREQ(s.Signature(), "VECTFILE");
  EXPECT_EQ(s.HeaderValue(), 0x10000u);
  ASSERT_EQ(s.NextChunk(), "OBJ1"_fourcc);
  ASSERT_EQ(read.Read(s), 1);
  // NObject::Read has closed the chunk itself, so the caller goes straight on to NextChunk.
  EXPECT_EQ(s.Depth(), 0);
  EXPECT_STREQ(read.name, "a name");
  EXPECT_EQ(read.tag, MakeFourCC("MESH"));
  EXPECT_EQ(read.flags, 0x25u);
  EXPECT_EQ(read.id, written.id);
  EXPECT_EQ(s.NextChunk(), "END "_fourcc);
  // Objects made after loading never take a loaded id.
  NObject later(MakeFourCC("EMTY"));
  EXPECT_GT(later.id, written.id);
}

TEST(ChunkStreamRead, StoredRecordCannotClaimOrDropDataOwnership) {
  TempFile f;
  Bytes b;
  b.text("VECTFILE").u32(0x10000).chunk("OBJ1", 88, "NONE").text("x").zeros(63);
  // The stored flags claim ownership and also hold bit 1. Accepting the claim would mark the
  // static array as the object's to free, so only the 1 may arrive.
  b.u32(NObject::kOwnsData | 1).u32(MakeFourCC("EMTY")).u32(5).end();
  WriteFile(f.path(), b.v);
  static char borrowed[4];
  NObject o(MakeFourCC("EMTY"));
  o.data = borrowed;  // not owned: freeing it would be a fault
  NChunkStream s;
  ASSERT_EQ(s.Open(f.path()), 1);
  ASSERT_EQ(s.NextChunk(), "OBJ1"_fourcc);
  ASSERT_EQ(o.Read(s), 1);
  EXPECT_EQ(o.flags, 1u);
  o.data = nullptr;
}

TEST(ChunkStreamRead, RecordOf75Or77BytesFailsAndStaysInTheChunk) {
  // The record is 76 bytes, so 75 and 77 miss it by one on either side, and 0 gives an empty block
  // rather than a null one.
  for (uint32_t length : {75u, 77u, 0u}) {
    TempFile f;
    Bytes b;
    b.text("VECTFILE").u32(0x10000).chunk("OBJ1", 12 + length, "NONE").zeros(length).end();
    WriteFile(f.path(), b.v);
    NChunkStream s;
    ASSERT_EQ(s.Open(f.path()), 1);
    ASSERT_EQ(s.NextChunk(), "OBJ1"_fourcc);
    NObject o("keep", MakeFourCC("EMTY"));
    EXPECT_EQ(o.Read(s), 0) << length;
    // A failed read leaves the chunk open, and the object keeps its name because no part of the
    // record was applied.
    EXPECT_EQ(s.Depth(), 1) << length;
    EXPECT_EQ(s.Current().tag, "OBJ1"_fourcc);
    EXPECT_STREQ(o.name, "keep");
  }
}

TEST(ChunkStreamRead, UnreadChunksAreSkippedAndSiblingsFollowComposites) {
  TempFile f;
  {
    NChunkStream s("VECTFILE", 0x10000);
    ASSERT_EQ(s.Create(f.path(), "NONE"_fourcc), 1);
    ASSERT_EQ(s.BeginChunk("MAIN"_fourcc, "SUBS"_fourcc), 1);
    // An unknown container with nested data, never read by the reader below.
    ASSERT_EQ(s.BeginChunk("UNKN"_fourcc, "SUBS"_fourcc), 1);
    ASSERT_EQ(s.BeginChunk("DEEP"_fourcc, "SUBS"_fourcc), 1);
    ASSERT_EQ(s.BeginChunk("DATA"_fourcc, 0), 1);
    ASSERT_EQ(s.WriteBlock("0123456789", 10), 10u);
    ASSERT_EQ(s.EndChunk(), 1);
    ASSERT_EQ(s.EndChunk(), 1);
    ASSERT_EQ(s.EndChunk(), 1);
    for (uint32_t i = 0; i < 3; ++i) {
      Composite c;
      c.extra = 100 + i;
      c.SetName(std::to_string(i).c_str());
      ASSERT_EQ(c.Write(s, "KNOT"_fourcc), 1);
    }
    ASSERT_EQ(s.BeginChunk("TAIL"_fourcc, 0), 1);
    ASSERT_EQ(s.WriteBytes("ab", 2), 2u);
    ASSERT_EQ(s.WriteBytes("cd", 2), 2u);
    // "TAIL" and "MAIN" are still open here; Close ends both before the final marker.
    ASSERT_EQ(s.Close(), 1);
  }
  NChunkStream s;
  ASSERT_EQ(s.Open(f.path()), 1);
  ASSERT_EQ(s.EnterContainer(), "MAIN"_fourcc);
  ASSERT_EQ(s.NextChunk(), "UNKN"_fourcc);
  // EndChunk moves to the end given by the chunk's size, past the nested "DEEP" and its data. A
  // wrong position would show at once, as the next tag must be "KNOT".
  ASSERT_EQ(s.EndChunk(), 1);  // skip it whole, nothing of it read
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(s.NextChunk(), "KNOT"_fourcc) << i;
    Composite c;
    // Composite::Read takes the "END " of its "KNOT", which brings the depth back to 1, so the
    // loop needs no EndChunk before the next sibling.
    ASSERT_EQ(c.Read(s), 1);
    EXPECT_EQ(c.extra, 100 + i);
    EXPECT_EQ(std::string(c.name), std::to_string(i));
    EXPECT_EQ(s.Depth(), 1);
  }
  ASSERT_EQ(s.NextChunk(), "TAIL"_fourcc);
  EXPECT_EQ(s.NextChunk(), 0u);  // a data chunk holds no chunks
  char tail[5] = {};
  // The chunk holds 4 bytes, and reads need not match the two writes of 2. A request beyond the
  // end is refused whole instead of cut short, so the last byte is still there for the third call.
  EXPECT_EQ(s.ReadBytes(tail, 3), 3u);
  EXPECT_EQ(s.ReadBytes(tail + 3, 2), 0u);  // only one byte left in the chunk
  EXPECT_EQ(s.ReadBytes(tail + 3, 1), 1u);
  EXPECT_STREQ(tail, "abcd");
  ASSERT_EQ(s.EndChunk(), 1);
  EXPECT_EQ(s.NextChunk(), "END "_fourcc);  // leaves MAIN
  EXPECT_EQ(s.Depth(), 0);
  EXPECT_EQ(s.NextChunk(), "END "_fourcc);  // top level: stays at level 0
  EXPECT_EQ(s.Depth(), 0);
  EXPECT_EQ(s.NextChunk(), 0u);  // nothing after the final marker
  EXPECT_EQ(s.Close(), 1);
  EXPECT_EQ(s.Close(), 1);
}

TEST(ChunkStreamRead, BlocksEndWithAZeroAndEmptyBlocksAreNotNull) {
  TempFile f;
  Bytes b;
  // Sizes include the header: 15 is 12 + 3 letters, and 12 is a chunk with no data.
  b.text("VECTFILE").u32(0).chunk("NAME", 15, "NONE").text("abc").chunk("NONE", 12, "NONE").end();
  WriteFile(f.path(), b.v);
  NChunkStream s;
  ASSERT_EQ(s.Open(f.path()), 1);
  std::unique_ptr<uint8_t[]> block;
  ASSERT_EQ(s.NextChunk(), "NAME"_fourcc);
  ASSERT_EQ(s.ReadBlock(block), 3u);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.get()), "abc");
  s.EndChunk();
  ASSERT_EQ(s.NextChunk(), "NONE"_fourcc);
  EXPECT_EQ(s.ReadBlock(block), 0u);
  // Both an empty block and a failed read return 0; callers tell them apart by the pointer.
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 0);
}

TEST(ChunkStreamRead, OperationsRefusedByModeAndKind) {
  TempFile f;
  NChunkStream w("VECTFILE", 0x10000);
  // Closed stream.
  EXPECT_EQ(w.BeginChunk("MAIN"_fourcc, "SUBS"_fourcc), 0);
  EXPECT_EQ(w.NextChunk(), 0u);
  EXPECT_EQ(w.EndChunk(), 0);
  // From here on refused calls are mixed with calls that must succeed, which shows that a refusal
  // leaves the stream usable and its level unchanged.
  ASSERT_EQ(w.Create(f.path(), "NONE"_fourcc), 1);
  EXPECT_EQ(w.Open(f.path()), 0);  // already open
  EXPECT_EQ(w.NextChunk(), 0u);    // reading operation while writing
  std::unique_ptr<uint8_t[]> block;
  EXPECT_EQ(w.ReadBlock(block), 0u);
  EXPECT_EQ(w.WriteBytes("x", 1), 0u);                       // level 0 is a container
  EXPECT_EQ(w.BeginChunk("BAD "_fourcc, "ABCD"_fourcc), 0);  // unknown kind
  ASSERT_EQ(w.BeginChunk("MAIN"_fourcc, "SUBS"_fourcc), 1);
  EXPECT_EQ(w.WriteBlock("x", 1), 0u);  // a container holds no block
  ASSERT_EQ(w.BeginChunk("PACK"_fourcc, "LZW8"_fourcc), 1);
  EXPECT_EQ(w.WriteBytes("x", 1), 0u);           // packed chunks take one block only
  EXPECT_EQ(w.BeginChunk("SUB "_fourcc, 0), 0);  // a data chunk holds no chunks
  // A packed chunk may be closed without having received its block.
  ASSERT_EQ(w.EndChunk(), 1);
  ASSERT_EQ(w.Close(), 1);

  NChunkStream r;
  ASSERT_EQ(r.Open(f.path()), 1);
  EXPECT_EQ(r.BeginChunk("MAIN"_fourcc, "SUBS"_fourcc), 0);
  EXPECT_EQ(r.WriteBlock("x", 1), 0u);
  EXPECT_EQ(r.ReadBlock(block), 0u);  // level 0 is a container
  ASSERT_EQ(r.NextChunk(), "MAIN"_fourcc);
  EXPECT_EQ(r.ReadBlock(block), 0u);
  char c;
  EXPECT_EQ(r.ReadBytes(&c, 1), 0u);
  ASSERT_EQ(r.NextChunk(), "PACK"_fourcc);
  EXPECT_EQ(r.ReadBytes(&c, 1), 0u);  // never from a packed chunk
  // The first call leaves "PACK" and the second "MAIN". At level 0 an open stream returns 1,
  // whereas the closed one above returned 0.
  EXPECT_EQ(r.EndChunk(), 1);
  EXPECT_EQ(r.EndChunk(), 1);
  EXPECT_EQ(r.EndChunk(), 1);  // level 0: nothing happens
  EXPECT_EQ(r.Depth(), 0);
}

TEST(ChunkStreamRead, OpenChecksTheHeaderOnlyForLength) {
  TempFile f;
  NChunkStream s("VECTFILE", 0x10000);
  EXPECT_EQ(s.Open(f.path()), 0);  // missing file
  // The file header is 12 bytes, 8 of signature and 4 of value, so 11 is the longest file that is
  // too short. A failed Open leaves the stream closed and ready for another try.
  for (size_t n : {0u, 11u}) {
    WriteFile(f.path(), std::vector<uint8_t>(n, 'x'));
    EXPECT_EQ(s.Open(f.path()), 0) << n;
    EXPECT_EQ(s.GetMode(), NChunkStream::kClosed);
  }
  Bytes b;
  b.text("OTHERSIG").u32(42).end();
  WriteFile(f.path(), b.v);
  // The signature differs from the one given to the constructor, yet Open accepts it and Signature
  // reports the file's own. A caller that cares has to compare it.
  ASSERT_EQ(s.Open(f.path()), 1);
  EXPECT_STREQ(s.Signature(), "OTHERSIG");
  EXPECT_EQ(s.HeaderValue(), 42u);
  EXPECT_EQ(s.NextChunk(), "END "_fourcc);
  EXPECT_EQ(s.Close(), 1);
  // Reusable after Close, and a path that cannot be created fails cleanly.
  EXPECT_EQ(s.Create((std::string(f.path()) + "/no/such/dir").c_str(), "NONE"_fourcc), 0);
  EXPECT_EQ(s.GetMode(), NChunkStream::kClosed);
  ASSERT_EQ(s.Create(f.path(), "NONE"_fourcc), 1);
  EXPECT_EQ(s.Close(), 1);
  // With no chunks at all the file still has its 12-byte header and a 12-byte "END ".
  EXPECT_EQ(ReadFile(f.path()).size(), 24u);
}

TEST(ChunkStreamWrite, NestingStopsAt39Levels) {
  TempFile f;
  {
    NChunkStream s("VECTFILE", 0x10000);
    ASSERT_EQ(s.Create(f.path(), "NONE"_fourcc), 1);
    for (int i = 1; i <= 39; ++i) ASSERT_EQ(s.BeginChunk("NEST"_fourcc, "SUBS"_fourcc), 1) << i;
    // The top level counts as level 0, so 39 nested containers make 40 levels, and one more is
    // refused without changing the depth.
    EXPECT_EQ(s.BeginChunk("NEST"_fourcc, "SUBS"_fourcc), 0);
    EXPECT_EQ(s.Depth(), 39);
    ASSERT_EQ(s.Close(), 1);
  }
  // 39 containers, each with its own END, plus the top-level END.
  EXPECT_EQ(ReadFile(f.path()).size(), 12u + 39 * 24 + 12);
  NChunkStream s;
  ASSERT_EQ(s.Open(f.path()), 1);
  for (int i = 1; i <= 39; ++i) ASSERT_EQ(s.EnterContainer(), "NEST"_fourcc) << i;
  // Each "END " leaves one container: the first brings the depth from 39 to 38. The last round
  // reads the top-level marker, which has no level above it, so the depth stays 0.
  for (int i = 39; i >= 0; --i) {
    ASSERT_EQ(s.NextChunk(), "END "_fourcc);
    EXPECT_EQ(s.Depth(), i > 0 ? i - 1 : 0);
  }
}
