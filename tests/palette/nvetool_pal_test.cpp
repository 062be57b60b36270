// nvetool pal: PAL file to text palette and back.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "persist/test_util.h"

using namespace nerix_test;

namespace {
int Tool(const std::string& args) {
  const std::string cmd = std::string(NERIX_BINARY_DIR) + "/apps/nvetool/nvetool " + args + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
std::string Q(const TempFile& f) { return std::string("'") + f.path() + "'"; }
}  // namespace

TEST(NvetoolPal, ConvertsBothWays) {
  TempFile pal(".PAL"), txt(".txt"), back(".pal");
  std::vector<uint8_t> bytes(768);
  for (int i = 0; i < 768; ++i) bytes[i] = static_cast<uint8_t>(i % 64);
  WriteFile(pal.path(), bytes);
  ASSERT_EQ(Tool("pal " + Q(pal) + " " + Q(txt)), 0);
  const std::vector<uint8_t> t = ReadFile(txt.path());
  const std::string text(t.begin(), t.end());
  EXPECT_EQ(text.substr(0, 16), "0 4 8\n12 16 20\n2");  // scaled by 4
  ASSERT_EQ(Tool("pal " + Q(txt) + " " + Q(back)), 0);
  EXPECT_EQ(ReadFile(back.path()), bytes);

  TempFile shortPal(".pal");
  WriteFile(shortPal.path(), std::vector<uint8_t>(700, 1));
  EXPECT_EQ(Tool("pal " + Q(shortPal) + " " + Q(txt)), 1);
  EXPECT_EQ(Tool("pal " + Q(txt) + " " + Q(txt)), 2);  // no PAL side
  EXPECT_EQ(Tool("pal " + Q(pal)), 2);
}
