// The number texts of the viewer's fields: the standard conversions, whatever the locale.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <string>

#include "number_text.h"

// Blanks before the number are skipped and parsing stops at the first character that cannot extend
// it: "  -1.5e1x" gives -15, and text with no number gives 0.
TEST(NumberText, ParseDoubleTakesTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"12abc", 12},      {"abc", 0},    {"", 0},      {"-", 0},   {"+.5", 0.5},
      {"  -1.5e1x", -15}, {"1e-400", 0}, {"0x10", 16}, {"1,5", 1}, {"90", 90},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDouble(c.text), c.value) << c.text;
  EXPECT_EQ(ParseDouble("1e400"), HUGE_VAL);
  EXPECT_EQ(ParseDouble("-inf"), -HUGE_VAL);
  // NaN never equals itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(ParseDouble("nan")));
}

TEST(NumberText, ParseIntTakesTheLeadingDigitsAndSaturates) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"300", 300},
               {" -7x", -7},
               {"x7", 0},
               {"", 0},
               {"99999999999", INT_MAX},
               {"-99999999999", INT_MIN}};
  // Out-of-range text must clamp to the nearest int limit, not wrap.
  for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

TEST(NumberText, TwoDecimalsWithAPointInAnyLocale) {
  // A locale with a decimal comma, where one is installed, must change nothing.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // This call may overwrite the string setlocale returned earlier, hence the copy in before.
  const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(FormatDouble2(1.2345), "1.23");
  EXPECT_EQ(FormatDouble2(-0.5), "-0.50");
  EXPECT_EQ(FormatDouble2(1e20), "100000000000000000000.00");
  // A parser that followed a comma locale would stop at the point and return 1.
  EXPECT_EQ(ParseDouble("1.5"), 1.5);
  // The locale is process-wide, so later tests would inherit it.
  std::setlocale(LC_ALL, before.c_str());
  if (!comma) std::printf("no de_DE locale here: checked in \"%s\" only\n", before.c_str());
}
