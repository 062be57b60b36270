#include "number_text.h"

#include <charconv>
#include <clocale>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {
size_t SkipBlanks(const std::string& text) {
  size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  return i;
}
}  // namespace

double ParseDouble(const std::string& text) {
  // strtod itself, but in the "C" locale whatever the process locale is: leading blanks, a
  // sign, decimal or hexadecimal numbers, "inf" and "nan", overflow to HUGE_VAL and underflow
  // towards 0, the rest of the text ignored.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (!c) return std::strtod(text.c_str(), nullptr);
  return strtod_l(text.c_str(), nullptr, c);
}

int ParseInt(const std::string& text) {
  size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

std::string FormatDouble2(double value) {
  char buffer[400];  // room for the largest double in fixed form
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  if (result.ec != std::errc()) return "0.00";
  return std::string(buffer, result.ptr);
}
