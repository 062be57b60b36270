// The chunk-file commands of nvetool, run as a user would run them.
#include <string>

#include "persist/lzw8.h"
#include "support/json.h"
#include "support/nvetool.h"
#include "test_util.h"

using namespace nerix_test;

namespace {
// The single quotes keep a path one argument of the command string even if it contains spaces. The
// path itself must not contain a single quote, which would end the quoting early.
std::string Q(const char* path) { return std::string("'") + path + "'"; }
}  // namespace

TEST(NvetoolDump, SampleIsWellFormed) {
  TempFile file(".nve");
  ASSERT_EQ(Nvetool("sample " + Q(file.path())).code, 0);
  CommandResult text = Nvetool("dump " + Q(file.path()));
  EXPECT_EQ(text.code, 0) << text.err;
  EXPECT_NE(text.out.find("signature \"VECTFILE\""), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("header value 0x00010000"), std::string::npos);
  EXPECT_NE(text.out.find("\"MAIN\"  \"SUBS\""), std::string::npos);
  EXPECT_NE(text.out.find("\"LZW8\""), std::string::npos);
  // The two spaces before and the line break after pin the number to the end of a line, so a
  // longer number ending in 8192 does not match.
  EXPECT_NE(text.out.find("  8192\n"), std::string::npos);  // the unpacked length
  CommandResult json = Nvetool("dump " + Q(file.path()) + " --json");
  EXPECT_EQ(json.code, 0);
  std::string why;
  const QJsonValue r = ParseJson(json.out, &why);
  ASSERT_TRUE(r.isObject()) << why << "\n" << json.out;
  EXPECT_EQ(Str(r["signature"]), "VECTFILE");
  EXPECT_EQ(r["headerValue"].toInteger(), 0x10000);
  EXPECT_TRUE(r["wellFormed"].toBool());
  const QJsonValue main = r["chunks"][0];
  EXPECT_EQ(main["depth"].toInteger(), 1);
  // 12 is the length of the file header, 8 signature bytes and 4 of header value, so the first
  // chunk starts there.
  EXPECT_EQ(main["offset"].toInteger(), 12);
  EXPECT_EQ(Str(main["tag"]), "MAIN");
  EXPECT_EQ(Str(main["kind"]), "SUBS");
  bool packed = false;
  // Each LZW8 chunk overwrites the result, so with several of them the last one decides; with none
  // it stays false.
  for (const QJsonValue c : r["chunks"].toArray())
    if (Str(c["kind"]) == "LZW8") packed = c["unpacked"].toInteger() == 8192;
  EXPECT_TRUE(packed) << json.out;
}

TEST(NvetoolDump, FaultsNameTheirOffset) {
  const Bytes head = Bytes().text("VECTFILE").u32(0x10000);
  Bytes deep = head;
  // A level costs 24 bytes, a 12-byte header and a 12-byte end marker, so sizes run from 960 down
  // to 24. The header for i = 39 starts at 12 + 39 * 12 = 480, the offset expected below. The 41
  // end markers close 40 containers and the top level.
  for (int i = 0; i < 40; ++i) deep.chunk("NEST", 24 * (40 - i), "SUBS");
  for (int i = 0; i <= 40; ++i) deep.end();
  // Bytes methods append in place, so each case starts from its own copy of head. In the first one
  // MAIN starts at 12 and ends at 48, while DATA at 24 claims 40 bytes and would end at 64.
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"past its parent",
       Bytes(head).chunk("MAIN", 36, "SUBS").chunk("DATA", 40, "NONE").zeros(12).end().end(),
       "offset 24: chunk size runs past its parent"},
      {"missing END", Bytes(head).chunk("MAIN", 12, "SUBS"), "offset 24: missing \"END \""},
      {"too deep", deep, "offset 480: nesting deeper than 39"},
      {"unknown kind", Bytes(head).chunk("DATA", 12, "WHAT").end(),
       "offset 12: unknown kind \"WHAT\""},
      {"bad LZW8", Bytes(head).chunk("DATA", 32, "LZW8").u32(20).u32(5).zeros(12).end(),
       "offset 24: bad LZW8 block"},
      {"END of another size", Bytes(head).chunk("END ", 16, "NONE").zeros(4),
       "offset 12: end marker"},
      {"bytes after the end", Bytes(head).end().zeros(3), "offset 24: 3 bytes after the final"},
      {"short file", Bytes().text("VECT"), "shorter than its 12-byte header"},
  };
  for (const Case& c : cases) {
    TempFile file(".nve");
    WriteFile(file.path(), c.file.v);
    for (const char* json : {"", " --json"}) {
      CommandResult r = Nvetool("dump " + Q(file.path()) + json);
      EXPECT_EQ(r.code, 1) << c.what;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
      if (*json) {
        const QJsonValue report = ParseJson(r.out);
        ASSERT_TRUE(report.isObject()) << c.what << ": " << r.out;
        EXPECT_FALSE(report["wellFormed"].toBool()) << c.what;
        // The report splits the fault into two fields; joining them again in the text form lets
        // one expected string serve both output modes.
        const std::string said = "offset " + std::to_string(report["error"]["offset"].toInteger()) +
                                 ": " + Str(report["error"]["message"]);
        EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << r.out;
      }
    }
  }
}

TEST(NvetoolPack, PackIsTheCoderBlockAndUnpackRestores) {
  TempFile plain, packed, restored;
  // The sizes cover an empty input, one byte value repeated, and a varied pattern longer than
  // 65536 bytes.
  for (size_t n : {0u, 1000u, 70000u}) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = n == 1000 ? 0x55 : static_cast<uint8_t>(i * i >> 3);
    WriteFile(plain.path(), data);
    ASSERT_EQ(Nvetool("pack " + Q(plain.path()) + " " + Q(packed.path())).code, 0) << n;
    // The expected block comes from the encoder called directly, with a new encoder for each size.
    // Comparing whole files shows that pack adds nothing around the block.
    auto encoder = std::make_unique<NLzw8Encoder>();
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> want = encoder->Encode(data.data(), uint32_t(n), length);
    EXPECT_EQ(ReadFile(packed.path()), std::vector<uint8_t>(want.get(), want.get() + length)) << n;
    ASSERT_EQ(Nvetool("unpack " + Q(packed.path()) + " " + Q(restored.path())).code, 0) << n;
    EXPECT_EQ(ReadFile(restored.path()), data) << n;
  }
}

TEST(NvetoolPack, BadBlockWritesNothing) {
  TempFile block, out;
  const std::vector<uint8_t> keep = {1, 2, 3};
  // The first word is the packed length of the whole block, the second the unpacked length. The
  // last entry claims 40 bytes but has 4 + 4 + 12 = 20.
  const Bytes bad[] = {
      Bytes().u32(16),                                // shorter than the header
      Bytes().u32(20).u32(1000).zeros(8).u32(0x1FF),  // no end code, too short for its length
      Bytes().u32(40).u32(4).zeros(12),               // packed length past the block
  };
  for (const Bytes& b : bad) {
    WriteFile(block.path(), b.v);
    // The output is filled before each run, so finding the same three bytes afterwards shows that
    // the failed unpack neither truncated nor replaced it.
    WriteFile(out.path(), keep);
    CommandResult r = Nvetool("unpack " + Q(block.path()) + " " + Q(out.path()));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("not a valid LZW8 block"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(out.path()), keep);
  }
  // Nothing is written to this path, so pack has no input. An empty file would not do here: it
  // packs with code 0, as the size 0 case above shows.
  TempFile missing;
  EXPECT_EQ(Nvetool("pack " + Q(missing.path()) + " " + Q(out.path())).code, 1);
  EXPECT_EQ(ReadFile(out.path()), keep);
  // Wrong usage gives 2, apart from the 1 that stands for work that failed.
  EXPECT_EQ(Nvetool("pack onlyone").code, 2);
}
