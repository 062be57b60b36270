// NPalette: pixel formats and the cached table, Nearest, PAL and text files, persistence.
#include <cstring>
#include <string>
#include <vector>

#include "imaging/palette.h"
#include "persist/chunk_stream.h"
#include "persist/test_util.h"
#include "support/le_bytes.h"

using namespace nerix_test;

namespace {
// Braced initialisation refuses to narrow a variable int, hence the casts, which keep the low 8
// bits. The fourth member is set to 0.
NColour C(int r, int g, int b) {
  return NColour{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 0};
}

// No terminating zero is passed on, so the empty-text case hands WriteFile no bytes at all.
void WriteText(const char* path, const std::string& text) {
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}
}  // namespace

TEST(Palette, NewPaletteIsBlackAndStale) {
  NPalette p;
  EXPECT_STREQ(p.name, "object");
  EXPECT_EQ(p.tag, "PAL "_fourcc);
  EXPECT_TRUE(p.IsStale());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(p.GetColour(i), C(0, 0, 0));
  EXPECT_STREQ(p.DefaultName(), "palette");
  char buffer[NObject::kOptionStringSize];
  EXPECT_STREQ(p.OptionString(buffer), "");  // the stale bit has no keyword
}

// In format 16, C(8, 4, 8) keeps 5, 6 and 5 bits: 1 << 11, 1 << 5 and 1 make 0x0821. Adding 256
// swaps red and blue: in 274 = 256 + 18, C(4, 8, 12) gives 3 << 16, 2 << 6 and 1, or 0x30081.
// Formats that are not known, also with 256 or 512 added, give 0.
TEST(Palette, PixelValueFormats) {
  struct Case {
    NColour colour;
    int32_t format;
    uint32_t want;
  } cases[] = {
      {C(255, 255, 255), 15, 0x7FFF},   {C(255, 255, 255), 16, 0xFFFF},
      {C(255, 255, 255), 32, 0xFFFFFF}, {C(255, 255, 255), 24, 0xFFFFFF},
      {C(255, 255, 255), 18, 0x3F0FFF},  // bits 12-15 stay zero
      {C(255, 0, 0), 272, 0x001F},      {C(255, 0, 0), 16, 0xF800},
      {C(0, 0, 255), 271, 0x7C00},      {C(0x12, 0x34, 0x56), 288, 0x563412},
      {C(8, 4, 8), 16, 0x0821},         {C(8, 8, 8), 15, 0x0421},
      {C(4, 8, 12), 274, 0x30081},      {C(255, 255, 255), 17, 0},
      {C(255, 255, 255), 0, 0},         {C(255, 255, 255), 256 + 17, 0},
      {C(255, 255, 255), 512 + 16, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NPalette::PixelValue(c.colour, c.format), c.want) << "format " << c.format;
}

TEST(Palette, PixelValueTableIsCachedUntilStaleOrOtherFormat) {
  NPalette p;
  p.SetRGB(255, 255, 255, 255);
  const uint32_t* t = p.PixelValues(16);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[255], 0xFFFFu);  // the last entry takes part like any other
  EXPECT_FALSE(p.IsStale());
  EXPECT_EQ(p.pixelFormat, 16);

  // A marker in the cache survives a second call, so the table was not rebuilt.
  p.pixelValues[3] = 0xABCD;
  EXPECT_EQ(p.PixelValues(16), t);
  EXPECT_EQ(t[3], 0xABCDu);

  p.SetColour(3, C(255, 0, 0));  // a colour change makes the table stale
  EXPECT_TRUE(p.IsStale());
  EXPECT_EQ(p.PixelValues(16)[3], 0xF800u);

  // The marker goes in again because the rebuild above wiped it. If a new format did not rebuild,
  // 0xABCD would still be there instead of red in 15 bits, 31 << 10 = 0x7C00.
  p.pixelValues[3] = 0xABCD;
  EXPECT_EQ(p.PixelValues(15)[3], 0x7C00u);  // another format rebuilds
  EXPECT_EQ(p.pixelFormat, 15);

  // An unknown format is refused and changes nothing.
  p.SetRGB(0, 1, 2, 3);
  // SetRGB has just made the table stale, so a refused call that stored 19 or cleared the bit
  // would show in the checks below.
  EXPECT_EQ(p.BuildPixelValues(19), nullptr);
  EXPECT_EQ(p.PixelValues(19), nullptr);
  EXPECT_EQ(p.pixelFormat, 15);
  EXPECT_TRUE(p.IsStale());
}

TEST(Palette, NearestPrefersLowestIndexOnTies) {
  NPalette p;
  // White everywhere but in entries 3 and 7 leaves 254 equal candidates for a light colour, and
  // the lowest of them, 0, has to win.
  for (int i = 0; i < 256; ++i) p.SetRGB(i, 255, 255, 255);
  p.SetRGB(3, 10, 10, 10);
  p.SetRGB(7, 30, 10, 10);
  EXPECT_EQ(p.Nearest(C(20, 10, 10)), 3);  // distance 10 to both
  // One step further the tie is gone: red is 11 away from entry 3 and 9 away from entry 7.
  EXPECT_EQ(p.Nearest(C(21, 10, 10)), 7);
  EXPECT_EQ(p.Nearest(C(250, 250, 255)), 0);

  NPalette source;
  source.SetRGB(0, 29, 9, 9);
  source.SetRGB(1, 11, 11, 11);
  source.SetRGB(2, 255, 255, 255);
  // Entry i of the table is the index in p nearest to colour i of source. Here (29, 9, 9) is one
  // step per channel from entry 7, and (11, 11, 11) likewise from entry 3. The caller owns the
  // array and frees it with delete[].
  uint8_t* table = p.RemapTable(source);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[0], 7);
  EXPECT_EQ(table[1], 3);
  EXPECT_EQ(table[2], 0);
  EXPECT_EQ(table[255], 3);  // black is nearest to (10, 10, 10)
  delete[] table;
}

TEST(Palette, AssignCopiesColoursKeepsIdAndMarksStale) {
  NPalette a("sunset", "PAL "_fourcc), b;
  a.SetRGB(9, 1, 2, 3);
  // Both tables are built first, which clears both stale bits, so the bit seen after the
  // assignment can only have been set by the assignment.
  a.PixelValues(16);
  b.PixelValues(16);
  const uint32_t bId = b.id;
  b = a;
  EXPECT_STREQ(b.name, "sunset");
  EXPECT_EQ(b.id, bId);
  EXPECT_EQ(b.GetColour(9), C(1, 2, 3));
  EXPECT_TRUE(b.IsStale());
}

TEST(Palette, MakeRamps) {
  NPalette p;
  // The samples fit four runs of 64 entries in steps of 4: red from 0, green from 64, blue from
  // 128 and grey from 192. Entry 138 is the tenth step of blue, 10 x 4 = 40.
  p.MakeRamps();
  EXPECT_EQ(p.GetColour(0), C(0, 0, 0));
  EXPECT_EQ(p.GetColour(63), C(252, 0, 0));
  EXPECT_EQ(p.GetColour(65), C(0, 4, 0));
  EXPECT_EQ(p.GetColour(128 + 10), C(0, 0, 40));
  EXPECT_EQ(p.GetColour(255), C(252, 252, 252));
}

TEST(PalFile, LoadScalesAndSaveWritesBack) {
  TempFile f(".pal");
  std::vector<uint8_t> bytes(768, 0);
  // Bytes 0-2 are entry 0 and bytes 765-767 are entry 255. In range, 63 becomes 252 and 32 becomes
  // 128; out of range, 4 x 255 = 1020 keeps its low 8 bits, 252.
  bytes[0] = 63;
  bytes[1] = 0;
  bytes[2] = 32;
  bytes[765] = 1;
  bytes[766] = 64;  // outside 0-63: 4 x 64 keeps its low 8 bits, 0
  bytes[767] = 255;
  WriteFile(f.path(), bytes);
  NPalette p;
  // Building the table clears the stale bit, so that the check after LoadPal proves something.
  p.PixelValues(16);
  ASSERT_EQ(p.LoadPal(f.path()), 1);
  EXPECT_EQ(p.GetColour(0), C(252, 0, 128));
  EXPECT_EQ(p.GetColour(255), C(4, 0, 252));
  EXPECT_TRUE(p.IsStale());  // the colours changed under the cached table

  TempFile g(".pal");
  ASSERT_EQ(p.SavePal(g.path()), 1);
  std::vector<uint8_t> saved = ReadFile(g.path());
  ASSERT_EQ(saved.size(), 768u);
  EXPECT_EQ(saved[0], 63);
  EXPECT_EQ(saved[1], 0);
  EXPECT_EQ(saved[2], 32);
  EXPECT_EQ(saved[766], 0);
  // The 255 in the first file comes back as 63, since saving divides the stored 252 by 4. Only
  // bytes in 0-63 survive a load and a save unchanged.
  EXPECT_EQ(saved[767], 63);
}

TEST(PalFile, ShortFileFailsAfterReplacingWholeEntries) {
  TempFile f(".pal");
  // 767 = 255 x 3 + 2, so entries 0-254 are complete and entry 255 lacks its blue byte. The two
  // colours set below show which entries get replaced.
  WriteFile(f.path(), std::vector<uint8_t>(767, 10));
  NPalette p;
  p.SetRGB(254, 1, 1, 1);
  p.SetRGB(255, 7, 7, 7);
  EXPECT_EQ(p.LoadPal(f.path()), 0);
  EXPECT_EQ(p.GetColour(0), C(40, 40, 40));
  EXPECT_EQ(p.GetColour(254), C(40, 40, 40));
  EXPECT_EQ(p.GetColour(255), C(7, 7, 7));  // only two of its three bytes were there

  WriteFile(f.path(), {});
  EXPECT_EQ(p.LoadPal(f.path()), 0);
  EXPECT_EQ(p.LoadPal("/nonexistent/dir/x.pal"), 0);
  EXPECT_EQ(p.SavePal("/nonexistent/dir/x.pal"), 0);
}

TEST(TextPalette, LoadForgivesShortAndOddText) {
  struct Case {
    const char* what;
    std::string text;
    int index;
    NColour want;
  };
  std::string t255;
  // Line i holds i, i / 2 and 1, so the last one, 254 127 1, can be told from its neighbours when
  // it is repeated into entry 255.
  for (int i = 0; i < 255; ++i) t255 += std::to_string(i) + " " + std::to_string(i / 2) + "\t1\n";
  std::string t256 = t255 + "9 8 7\n";
  // One running triple explains the odd cases: in "1 2 3 4 x 6" the 4 replaces red while 2 and 3
  // stay from the triple before, and the result fills the remaining entries. 4294967551 is 2^32 +
  // 255, so its low 8 bits are 255; 99999999999 is 0x174876E7FF, which also ends in 0xFF.
  const Case cases[] = {
      {"255 triples: the last repeats", t255, 255, C(254, 127, 1)},
      {"255 triples: the one before", t255, 254, C(254, 127, 1)},
      {"256 triples", t256, 255, C(9, 8, 7)},
      {"empty text is all zero", "", 17, C(0, 0, 0)},
      {"low 8 bits of large and negative values", "256 -1 4294967551", 0, C(0, 255, 255)},
      {"a value too large for 32 bits wraps", "99999999999 0 0", 0, C(255, 0, 0)},
      {"garbage stops reading; the partial triple stays", "1 2 3 4 x 6", 1, C(4, 2, 3)},
      {"... and repeats to the end", "1 2 3 4 x 6", 255, C(4, 2, 3)},
      {"any white space separates", "1\r\n\t2\v\f3", 0, C(1, 2, 3)},
  };
  for (const Case& c : cases) {
    TempFile f(".txt");
    WriteText(f.path(), c.text);
    NPalette p;
    // The entry starts at a colour that no case wants. Without this, the empty text would pass
    // even if nothing were stored, because a new palette is black already.
    p.SetRGB(c.index, 77, 77, 77);
    EXPECT_EQ(p.LoadText(f.path()), 1) << c.what;
    EXPECT_EQ(p.GetColour(c.index), c.want) << c.what;
  }
  NPalette p;
  EXPECT_EQ(p.LoadText("/nonexistent/dir/x.txt"), 0);
}

TEST(TextPalette, SaveWritesOneTripleALineAndReadsBack) {
  NPalette p;
  for (int i = 0; i < 256; ++i) p.SetRGB(i, i, 255 - i, i ^ 0x55);
  TempFile f(".txt");
  ASSERT_EQ(p.SaveText(f.path()), 1);
  std::vector<uint8_t> bytes = ReadFile(f.path());
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.substr(0, 20), "0 255 85\n1 254 84\n2 ");
  NPalette q;
  ASSERT_EQ(q.LoadText(f.path()), 1);
  EXPECT_EQ(std::memcmp(p.colours, q.colours, sizeof p.colours), 0);
  EXPECT_EQ(p.SaveText("/nonexistent/dir/x.txt"), 0);
}

// Persistence ---------------------------------------------------------------------------------

namespace {
// Writes chunks by hand inside a "PAL " container for the reader tests.
struct PalStream {
  TempFile file;
  // Declared after file, so it is constructed when the path already exists and destroyed before
  // the file object.
  NChunkStream out{"TESTFILE", 1};
  PalStream() : file(".nve") { out.Create(file.path(), "NONE"_fourcc); }
  // The container is not closed here or by Block; the Close in ReadInto ends it.
  void Begin() { out.BeginChunk("PAL "_fourcc, "SUBS"_fourcc); }
  void Block(const char* tag, const std::vector<uint8_t>& bytes) {
    // Kind 0 means the default kind given to Create, here "NONE", so the bytes are stored plain.
    out.BeginChunk(MakeFourCCFromText(tag), 0);
    if (!bytes.empty()) out.WriteBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
    out.EndChunk();
  }
  // The first character goes into the lowest byte. Going through uint8_t keeps a negative char
  // from spreading its sign bits over the other three.
  static FourCC MakeFourCCFromText(const char* t) {
    return static_cast<FourCC>(static_cast<uint8_t>(t[0])) |
           static_cast<FourCC>(static_cast<uint8_t>(t[1])) << 8 |
           static_cast<FourCC>(static_cast<uint8_t>(t[2])) << 16 |
           static_cast<FourCC>(static_cast<uint8_t>(t[3])) << 24;
  }
  // Closes the writer and reads the container back into p.
  int ReadInto(NPalette& p) {
    // The writer must be closed first, because that ends the open container. The -1 results keep a
    // fault in the stream apart from the 0 or 1 of NPalette::Read.
    out.Close();
    NChunkStream in;
    if (!in.Open(file.path())) return -1;
    if (in.NextChunk() != "PAL "_fourcc) return -1;
    int rc = p.Read(in);
    return rc;
  }
};

// Builds the body of a "HEAD" chunk: the 76-byte object record, then first and count as
// little-endian words, 84 bytes in all. Another size cuts the end off or pads it with zeros, so 83
// loses the top byte of count.
std::vector<uint8_t> Head(const NPalette& p, uint32_t first, uint32_t count, size_t size = 84) {
  std::vector<uint8_t> h(76);
  p.WriteRecord(h.data());
  for (uint32_t v : {first, count}) nerix_test::AppendLe32(h, v);
  h.resize(size, 0);
  return h;
}
}  // namespace

TEST(PalettePersist, WriteAndReadBackWholeAndRange) {
  NPalette p("warm", "PAL "_fourcc);
  for (int i = 0; i < 256; ++i) p.SetRGB(i, i, 2 * i, 255 - i);
  p.PixelValues(32);  // stored flags: stale bit clear
  TempFile f(".nve");
  {
    NChunkStream s("TESTFILE", 1);
    ASSERT_EQ(s.Create(f.path(), "NONE"_fourcc), 1);
    ASSERT_EQ(p.Write(s, "PAL "_fourcc), 1);
    ASSERT_EQ(p.WriteRange(s, "PART"_fourcc, 10, 5), 1);
    // 250 + 7 = 257 passes the end of the table. The refusal must not spoil the stream, which
    // still has to close properly.
    EXPECT_EQ(p.WriteRange(s, "BAD "_fourcc, 250, 7), 0);
    ASSERT_EQ(s.Close(), 1);
  }
  // Layout: container, HEAD of 84 bytes, DATA of 1024 bytes.
  std::vector<uint8_t> bytes = ReadFile(f.path());
  EXPECT_EQ(Le32(bytes, 12), "PAL "_fourcc);
  // The size of a container counts its own 12-byte header, both chunks with theirs (12 + 84 and 12
  // + 1024) and the 12-byte "END ": 1156 in all.
  EXPECT_EQ(Le32(bytes, 16), 12u + 96u + 1036u + 12u);
  EXPECT_EQ(Le32(bytes, 24), "HEAD"_fourcc);
  EXPECT_EQ(Le32(bytes, 28), 96u);
  // The body of "HEAD" starts at 36, after the file header, the container header and its own, 12
  // bytes each. First and count follow the 76-byte record.
  EXPECT_EQ(Le32(bytes, 36 + 76), 0u);
  EXPECT_EQ(Le32(bytes, 36 + 80), 256u);
  EXPECT_EQ(Le32(bytes, 120), "DATA"_fourcc);
  EXPECT_EQ(Le32(bytes, 124), 1036u);

  NChunkStream in;
  ASSERT_EQ(in.Open(f.path()), 1);
  NPalette q, r;
  // A colour that p does not hold at the places checked shows that Read leaves entries outside
  // 10-14 alone.
  for (int i = 0; i < 256; ++i) r.SetRGB(i, 1, 1, 1);
  ASSERT_EQ(in.NextChunk(), "PAL "_fourcc);
  ASSERT_EQ(q.Read(in), 1);
  ASSERT_EQ(in.NextChunk(), "PART"_fourcc);
  ASSERT_EQ(r.Read(in), 1);
  EXPECT_STREQ(q.name, "warm");
  EXPECT_EQ(q.id, p.id);
  EXPECT_EQ(std::memcmp(q.colours, p.colours, sizeof p.colours), 0);
  EXPECT_TRUE(q.IsStale());  // new colours arrived with "DATA"
  EXPECT_EQ(r.GetColour(9), C(1, 1, 1));
  EXPECT_EQ(r.GetColour(10), C(10, 20, 245));
  EXPECT_EQ(r.GetColour(14), C(14, 28, 241));
  EXPECT_EQ(r.GetColour(15), C(1, 1, 1));
}

TEST(PalettePersist, HostileChunks) {
  NPalette src("src", "PAL "_fourcc);
  std::vector<uint8_t> data1024(1024, 9);
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::vector<uint8_t>>> chunks;
    int want;
  };
  // 16 + 0xFFFFFFF8 is 8 in 32 bits, so a plain check of the sum against 256 would let it through.
  // 200 + 57 is only one too many, and 1020 bytes hold 255 colours of the 256 announced.
  const Case cases[] = {
      {"HEAD of 83 bytes", {{"HEAD", Head(src, 0, 256, 83)}}, 0},
      {"HEAD of 85 bytes", {{"HEAD", Head(src, 0, 256, 85)}}, 0},
      {"first + count above 256", {{"HEAD", Head(src, 200, 57)}, {"DATA", data1024}}, 0},
      {"count that wraps first + count",
       {{"HEAD", Head(src, 16, 0xFFFFFFF8u)}, {"DATA", data1024}},
       0},
      {"DATA shorter than count x 4",
       {{"HEAD", Head(src, 0, 256)}, {"DATA", std::vector<uint8_t>(1020, 9)}},
       0},
      {"DATA without HEAD copies nothing", {{"DATA", data1024}}, 1},
      {"unknown chunk skipped",
       {{"XTRA", {1, 2, 3}}, {"HEAD", Head(src, 0, 256)}, {"DATA", data1024}},
       1},
  };
  for (const Case& c : cases) {
    PalStream s;
    s.Begin();
    for (const auto& [tag, bytes] : c.chunks) s.Block(tag, bytes);
    NPalette p;
    EXPECT_EQ(s.ReadInto(p), c.want) << c.what;
    // The result is 1 here, so only the colour can show that nothing was copied: the data is all
    // nines and the entry must still be black.
    if (std::string(c.what) == "DATA without HEAD copies nothing") {
      EXPECT_EQ(p.GetColour(0), C(0, 0, 0));
    }
    if (std::string(c.what) == "unknown chunk skipped") {
      // All four bytes of an entry come from "DATA", so the fourth member is 9 as well.
      EXPECT_EQ(p.GetColour(255), (NColour{9, 9, 9, 9}));
    }
  }
}
