// NObject: names, identities, copying, run-time class names, data ownership.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/object.h"

// Test classes live at global scope so their run-time names carry no namespace.
class NTestBitmap : public NObject {
 public:
  NTestBitmap() : NObject(nullptr, MakeFourCC("BMP ")) {}
  char* DefaultName() override {
    SetName("bitmap");
    return name;
  }
};

// A type and an integer parameter give the class-name test both kinds of argument, and nesting
// adds adjacent closing brackets.
template <typename T, int N>
class NTestList : public NObject {
 public:
  NTestList() : NObject(MakeFourCC("LIST")) {}
};

TEST(FourCC, BytesReadInOrderAndShortTagsArePadded) {
  static_assert(MakeFourCC("FRAM") == 0x4D415246u);  // 'F' in the lowest byte
  static_assert(MakeFourCC("BMP") == MakeFourCC("BMP "));
  static_assert("END"_fourcc == MakeFourCC("END "));
  static_assert("SND>"_fourcc == 0x3E444E53u);
  char text[5];
  EXPECT_STREQ(FourCCToString(MakeFourCC("CAM "), text), "CAM ");
  // Lowest byte first: 0x41 is A, then 0xFF, 0x00 and 0x0A become dots. The zero byte must be
  // masked too, or the string would end after two characters. The buffer needs five bytes for four
  // characters and the terminator.
  EXPECT_STREQ(FourCCToString(0x0A00FF41u, text), "A...");  // unprintable bytes masked
}

TEST(Object, NameIsCutTo63Characters) {
  struct Case {
    size_t length;
    size_t kept;
  } cases[] = {{0, 0}, {1, 1}, {63, 63}, {64, 63}, {200, 63}};
  for (const Case& c : cases) {
    std::string text(c.length, 'n');
    // A different last letter shows where the cut falls: at 63 the z is kept, at 64 it is the one
    // character dropped.
    if (c.length) text.back() = 'z';
    NObject o(text.c_str(), MakeFourCC("EMTY"));
    EXPECT_EQ(std::strlen(o.name), c.kept) << c.length;
    EXPECT_EQ(std::string(o.name), text.substr(0, c.kept));
    // This compares pointers: SetName hands back its argument, not the stored and perhaps
    // shortened name.
    EXPECT_EQ(o.SetName(text.c_str()), text.c_str());
  }
}

TEST(Object, UnnamedObjectIsCalledObjectWhateverItsClass) {
  NTestBitmap b;
  // While the NObject constructor runs, a virtual call resolves to NObject's own version, so the
  // DefaultName override cannot supply this name. Called after construction, it does rename the
  // object.
  EXPECT_STREQ(b.name, "object");
  EXPECT_EQ(b.tag, MakeFourCC("BMP "));
  EXPECT_EQ(b.flags, 0u);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_STREQ(b.DefaultName(), "bitmap");
  EXPECT_STREQ(b.name, "bitmap");
  NObject plain(MakeFourCC("EMTY"));
  EXPECT_STREQ(plain.name, "object");
}

TEST(Object, ClassNameIsTheMostDerivedClass) {
  char buffer[NObject::kClassNameSize];
  NObject plain(MakeFourCC("EMTY"));
  EXPECT_STREQ(plain.ClassName(buffer), "NObject");
  NTestBitmap bitmap;
  NObject* base = &bitmap;
  EXPECT_STREQ(base->ClassName(buffer), "NTestBitmap");
  NTestList<NObject, 2048> list;
  EXPECT_STREQ(list.ClassName(buffer), "NTestList<NObject,2048>");
  NTestList<NTestList<NObject, 2>, 3> nested;
  EXPECT_STREQ(nested.ClassName(buffer), "NTestList<NTestList<NObject,2>,3>");
  EXPECT_STREQ(plain.OptionString(buffer), "");
}

TEST(Object, IdsAreUniqueAndSurviveAssignButNotCopy) {
  std::set<uint32_t> ids;
  for (int i = 0; i < 100; ++i) {
    NObject* o = new NObject(MakeFourCC("EMTY"));
    EXPECT_NE(o->id, 0u);
    ids.insert(o->id);
    // Deleting before the next allocation lets the heap reuse the address, so an id taken from the
    // address could repeat and shrink the set.
    delete o;
  }
  EXPECT_EQ(ids.size(), 100u);

  NObject a("alpha", MakeFourCC("MESH"));
  a.flags = 0x15;
  NObject b("beta", MakeFourCC("CAM "));
  const uint32_t bId = b.id;
  b = a;
  EXPECT_STREQ(b.name, "alpha");
  EXPECT_EQ(b.tag, MakeFourCC("MESH"));
  EXPECT_EQ(b.flags, 0x15u);
  // Assignment takes over name, tag and flags, but the target stays the same object and keeps its
  // id.
  EXPECT_EQ(b.id, bId);
  NObject c(a);
  EXPECT_STREQ(c.name, "alpha");
  EXPECT_NE(c.id, a.id);
  EXPECT_NE(c.id, b.id);
}

TEST(Object, OwnedDataIsFreedAndNeverCopied) {
  // The sanitized build reports a leak or a double free if ownership goes wrong.
  NObject* owner = new NObject(MakeFourCC("EMTY"));
  owner->data = std::malloc(32);
  // The two low bits show that copying drops only the ownership bit: 0x3 arrives, the pointer does
  // not. If a copy took both pointer and bit, two destructors would free one block.
  owner->flags |= NObject::kOwnsData | 0x3;
  NObject copy(*owner);
  EXPECT_EQ(copy.data, nullptr);
  EXPECT_EQ(copy.flags, 0x3u);
  NObject assigned(MakeFourCC("EMTY"));
  assigned = *owner;
  EXPECT_EQ(assigned.data, nullptr);
  EXPECT_EQ(assigned.flags, 0x3u);
  delete owner;

  // Without bit 31 the block belongs to someone else.
  static char borrowed[8];
  // The array is static, so a destructor that freed data without checking the flag would pass the
  // heap a pointer it never gave out.
  NObject* borrower = new NObject(MakeFourCC("EMTY"));
  borrower->data = borrowed;
  delete borrower;
}
