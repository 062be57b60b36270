// nvetool pal: PAL file to text palette and back.
#include <string>
#include <vector>

#include "persist/test_util.h"
#include "support/nvetool.h"

using namespace nerix_test;

namespace {
std::string Q(const TempFile& f) { return std::string("'") + f.path() + "'"; }
}  // namespace

TEST(NvetoolPal, ConvertsBothWays) {
  TempFile pal(".PAL"), txt(".txt"), back(".pal");
  std::vector<uint8_t> bytes(768);
  // Every byte stays in 0-63, the range that survives multiplying by 4 and dividing again, so the
  // way back can demand identical bytes. Bytes 3 to 5 become 12 16 20, the second line of text.
  for (int i = 0; i < 768; ++i) bytes[i] = static_cast<uint8_t>(i % 64);
  WriteFile(pal.path(), bytes);
  ASSERT_EQ(Nvetool("pal " + Q(pal) + " " + Q(txt)).code, 0);
  const std::vector<uint8_t> t = ReadFile(txt.path());
  const std::string text(t.begin(), t.end());
  EXPECT_EQ(text.substr(0, 16), "0 4 8\n12 16 20\n2");  // scaled by 4
  ASSERT_EQ(Nvetool("pal " + Q(txt) + " " + Q(back)).code, 0);
  EXPECT_EQ(ReadFile(back.path()), bytes);

  TempFile shortPal(".pal");
  // 700 bytes are 68 short of a palette: bad content gives exit code 1, bad arguments give 2.
  WriteFile(shortPal.path(), std::vector<uint8_t>(700, 1));
  EXPECT_EQ(Nvetool("pal " + Q(shortPal) + " " + Q(txt)).code, 1);
  EXPECT_EQ(Nvetool("pal " + Q(txt) + " " + Q(txt)).code, 2);  // no PAL side
  EXPECT_EQ(Nvetool("pal " + Q(pal)).code, 2);
}
