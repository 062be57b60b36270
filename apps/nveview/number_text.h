// Number texts of the viewer's fields, independent of the user's locale: the toolkit sets the
// process locale from the environment, and a field must read "1.50" the same everywhere.
//
// - ParseDouble: the standard text-to-double rule (strtod in the "C" locale): leading blanks
//   and a sign are taken, the longest number prefix is used, anything after it is ignored; no
//   number gives 0.
// - ParseInt: leading blanks, a sign and decimal digits; no digits give 0; values beyond the
//   int range saturate.
// - FormatDouble2: "%.2lf" with a point as the decimal separator.
#pragma once

#include <string>

double ParseDouble(const std::string& text);
int ParseInt(const std::string& text);
std::string FormatDouble2(double value);
