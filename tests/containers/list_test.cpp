// NList<NObject,2048>: slots, ownership, lookup and the SKIP/ENTR chunk layout.
#include <vector>

#include "core/list.h"
#include "persist/chunk_stream.h"
#include "persist/test_util.h"
#include "support/le_bytes.h"

using namespace nerix_test;
using ObjectList = NList<NObject, 2048>;

namespace {
// Counts destructions, so ownership can be checked.
struct Counted : NObject {
  static int destroyed;
  explicit Counted(FourCC t = "EMTY"_fourcc) : NObject(nullptr, t) {}
  ~Counted() override { ++destroyed; }
};
int Counted::destroyed = 0;

// The chunk tags directly inside the first top-level container of a file, with SKIP counts.
std::vector<std::string> Layout(const char* path) {
  std::vector<std::string> out;
  NChunkStream in;
  if (!in.Open(path) || !in.NextChunk()) return out;
  for (FourCC t; (t = in.NextChunk()) != 0 && t != NChunkStream::kEnd;) {
    char text[5];
    std::string entry = FourCCToString(t, text);
    if (t == "SKIP"_fourcc) {
      std::unique_ptr<uint8_t[]> b;
      in.ReadBlock(b);
      entry += "(" + std::to_string(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24) + ")";
    }
    out.push_back(entry);
    in.EndChunk();
  }
  return out;
}
}  // namespace

TEST(List, SlotsAndBounds) {
  ObjectList list;
  EXPECT_STREQ(list.name, "object");
  char cls[NObject::kClassNameSize];
  EXPECT_STREQ(list.ClassName(cls), "NList<NObject,2048>");
  NObject a("a", "BMP "_fourcc), b("b", "BMP "_fourcc), c("c", "EMTY"_fourcc),
      d("d", "BMP "_fourcc);
  EXPECT_EQ(list.Add(&a), &a);
  EXPECT_EQ(list.Add(&b), &b);
  EXPECT_EQ(list.Add(&c), &c);
  EXPECT_EQ(list.RemoveAt(1), 1);
  EXPECT_EQ(list.Add(&d), &d);  // lowest empty slot
  EXPECT_EQ(list.Get(1), &d);
  EXPECT_EQ(list.Get(2048), nullptr);
  EXPECT_EQ(list.Set(2048, &b), nullptr);
  EXPECT_EQ(list.DeleteAt(2048), 0);
  EXPECT_EQ(list.RemoveAt(2048), 0);
  EXPECT_EQ(list.IndexOf(&c), 2);
  EXPECT_EQ(list.IndexOf(nullptr), 3);
  EXPECT_EQ(list.IndexOf(&b), -1);
  EXPECT_EQ(list.Contains(&b), nullptr);
  EXPECT_EQ(list.Contains(&d), &d);
  EXPECT_EQ(list.FindById(c.id), &c);
  EXPECT_EQ(list.FindById(b.id), nullptr);

  list.RemoveAt(0);
  EXPECT_EQ(list.FindNextByTag(nullptr, "BMP "_fourcc), &d);  // slot 0 empty: slot 1
  EXPECT_EQ(list.FindNextByTag(&d, "BMP "_fourcc), nullptr);
  EXPECT_EQ(list.FindNextByTag(&a, "BMP "_fourcc), nullptr);  // a is no longer in the list
  EXPECT_EQ(list.Remove(&a), 0);
  list.Clear();  // the stack objects are not the list's to destroy
}

TEST(List, OwnershipAndFullList) {
  Counted::destroyed = 0;
  {
    ObjectList list;
    for (int i = 0; i < 2048; ++i) ASSERT_NE(list.Add(new Counted), nullptr);
    auto extra = std::make_unique<Counted>();
    EXPECT_EQ(list.Add(extra.get()), nullptr);  // the 2049th: refused, list unchanged
    EXPECT_EQ(list.IndexOf(extra.get()), -1);
    EXPECT_EQ(list.Delete(list.Get(5)), 1);
    EXPECT_EQ(Counted::destroyed, 1);
    EXPECT_EQ(list.Delete(extra.get()), 0);
    NObject* kept = list.Get(6);
    EXPECT_EQ(list.Remove(kept), 1);  // removed, not destroyed
    EXPECT_EQ(Counted::destroyed, 1);
    delete kept;
    EXPECT_EQ(list.DeleteAt(7), 1);
    EXPECT_EQ(list.DeleteAt(7), 1);  // an empty slot is fine
    EXPECT_EQ(Counted::destroyed, 3);
  }
  EXPECT_EQ(Counted::destroyed, 2048 + 1);  // the rest went with the list, and extra
}

TEST(List, WriteRecordsSkipsAndReadRestoresSlots) {
  struct Case {
    std::vector<uint32_t> slots;
    std::vector<std::string> layout;
  } cases[] = {
      {{0, 3, 4}, {"ENTR", "SKIP(2)", "ENTR", "ENTR"}},
      {{2047}, {"SKIP(2047)", "ENTR"}},
      {{}, {}},
      {{1, 2}, {"SKIP(1)", "ENTR", "ENTR"}},
  };
  for (const Case& c : cases) {
    TempFile f(".nve");
    ObjectList list("textures", "LIST"_fourcc);
    for (uint32_t s : c.slots) list.Set(s, new NObject("e", "BMP "_fourcc));
    {
      NChunkStream out("TESTFILE", 1);
      ASSERT_EQ(out.Create(f.path(), "NONE"_fourcc), 1);
      ASSERT_EQ(list.Write(out, "TMAP"_fourcc), 1);
      ASSERT_EQ(out.Close(), 1);
    }
    EXPECT_EQ(Layout(f.path()), c.layout);
    NChunkStream in;
    ASSERT_EQ(in.Open(f.path()), 1);
    ASSERT_EQ(in.NextChunk(), "TMAP"_fourcc);
    ObjectList back;
    ASSERT_EQ(back.Read(in), 1);
    EXPECT_EQ(in.NextChunk(), NChunkStream::kEnd);  // Read left the list's container
    for (uint32_t i = 0; i < 2048; ++i) {
      NObject* want = list.Get(i);
      NObject* got = back.Get(i);
      ASSERT_EQ(want == nullptr, got == nullptr) << "slot " << i;
      if (got) {
        EXPECT_EQ(got->id, want->id);
        EXPECT_EQ(got->tag, "BMP "_fourcc);
      }
    }
  }
}

TEST(List, HostileSkipCountsAndBlocks) {
  // SKIP counts that pass the last slot (also in sums that would wrap 32 bits) drop the
  // elements beyond it; a SKIP block of the wrong length fails the read.
  struct Case {
    std::vector<uint32_t> skips;  // one SKIP before each ENTR; ~0u means a 3-byte SKIP block
    int want;
    int storedAt;  // slot of the last element, -1 for none
  } cases[] = {
      {{2047}, 1, 2047},
      {{2048}, 1, -1},
      {{0xFFFFFFF0u, 0xFFFFFFF0u, 0x20u}, 1, -1},
      {{1000, 1000, 45}, 1, 2047},  // slots 1000, 2001 and 2047
      {{1000, 1000, 46}, 1, 2001},  // the third would be slot 2048
      {{~0u}, 0, -1},
  };
  for (const Case& c : cases) {
    TempFile f(".nve");
    {
      NChunkStream out("TESTFILE", 1);
      ASSERT_EQ(out.Create(f.path(), "NONE"_fourcc), 1);
      out.BeginChunk("LIST"_fourcc, "SUBS"_fourcc);
      for (uint32_t skip : c.skips) {
        out.BeginChunk("SKIP"_fourcc, "NONE"_fourcc);
        std::vector<uint8_t> b;
        AppendLe32(b, skip);
        out.WriteBlock(b.data(), skip == ~0u ? 3 : 4);
        out.EndChunk();
        NObject e("e", "EMTY"_fourcc);
        e.Write(out, "ENTR"_fourcc);
      }
      out.Close();
    }
    NChunkStream in;
    ASSERT_EQ(in.Open(f.path()), 1);
    ASSERT_EQ(in.NextChunk(), "LIST"_fourcc);
    ObjectList back;
    EXPECT_EQ(back.Read(in), c.want) << c.skips[0];
    int last = -1;
    for (int i = 0; i < 2048; ++i)
      if (back.Get(i)) last = i;
    EXPECT_EQ(last, c.storedAt);
  }
}
