/*
 * Keeps one constant table that ties each render-mode code to its feature bits and drawing slot,
 * and turns a code into readable text. DescribeMode looks the code up through FindRenderMode, then
 * tests the row's bits against a second table of words.
 */
#include "raster/render_mode.h"

#include <cstring>

namespace raster {
namespace {

// A row's slot is its index plus 18, so inserting or moving a row breaks that match: code 43 is at
// index 13, slot 31.
constexpr RenderModeRow kRows[kRenderModeCount] = {
    {0, 0x0000, 18},  {1, 0x2000, 19},  {2, 0x0001, 20},  {4, 0x0801, 21},  {3, 0x1001, 22},
    {5, 0x0002, 23},  {6, 0x0006, 24},  {7, 0x000A, 25},  {8, 0x0012, 26},  {9, 0x0802, 27},
    {10, 0x0806, 28}, {11, 0x080A, 29}, {12, 0x0812, 30}, {43, 0x0400, 31}, {44, 0x0404, 32},
    {45, 0x0408, 33}, {46, 0x0410, 34}, {47, 0x0C00, 35}, {48, 0x0C04, 36}, {49, 0x0C08, 37},
    {50, 0x0C10, 38}, {13, 0x0020, 39}, {14, 0x0024, 40}, {15, 0x0028, 41}, {16, 0x0030, 42},
    {17, 0x0820, 43}, {18, 0x00A0, 44}, {19, 0x0120, 45}, {20, 0x00E0, 46}, {21, 0x0160, 47},
    {22, 0x0220, 48}, {23, 0x0224, 49}, {24, 0x0228, 50}, {25, 0x0230, 51}, {26, 0x0A20, 52},
    {27, 0x02A0, 53}, {28, 0x0320, 54}, {29, 0x02E0, 55}, {30, 0x0360, 56}, {31, 0x0100, 57},
    {32, 0x0104, 58}, {33, 0x0108, 59}, {34, 0x0110, 60}, {35, 0x0900, 61}, {36, 0x0040, 62},
    {37, 0x0044, 63}, {38, 0x0048, 64}, {39, 0x0050, 65}, {40, 0x0840, 66}, {41, 0x0140, 67},
    {42, 0x00C0, 68},
};

// The words in the order the text lists them, which is not the order of their bits.
struct FeatureWord {
  uint32_t bit;
  const char* word;
};
constexpr FeatureWord kWords[] = {
    {kFeatureVertices, "Vertices "},   {kFeatureWireframe, "Wireframe "},
    {kFeatureFilled, "Filled "},       {kFeatureTexture, "Texture "},
    {kFeaturePerspective, "(pers.) "}, {kFeatureBump, "Bump "},
    {kFeatureChrome, "Chrome "},       {kFeatureLightmap, "Lightmap "},
    {kFeatureCarva, "Carva "},         {kFeatureLambert, "Lambert "},
    {kFeatureGouraud, "Gouraud "},     {kFeaturePhong, "Phong "},
    {kFeatureSoft, "Soft "},           {kFeatureTransparent, "Transparent "},
};

}  // namespace

const RenderModeRow* RenderModeTable() { return kRows; }

// Scans linearly because codes are out of order and cannot serve as indices; the pointer returned
// refers to static storage.
const RenderModeRow* FindRenderMode(int code) {
  for (const RenderModeRow& row : kRows)
    if (row.code == code) return &row;
  return nullptr;
}

}  // namespace raster

char* DescribeMode(int code, char* out) {
  if (!out) return nullptr;
  // Gives an unknown code its empty text and gives strcat below a terminated string to append to.
  out[0] = '\0';
  const raster::RenderModeRow* row = raster::FindRenderMode(code);
  if (!row) return nullptr;
  if (row->features == 0) {
    std::strcpy(out, "Nothing");
    return out;
  }
  // Code 27 has 0x02A0, that is 0x0200, 0x0080 and 0x0020, and yields "Texture (pers.) Lightmap ".
  for (const raster::FeatureWord& w : raster::kWords)
    if (row->features & w.bit) std::strcat(out, w.word);
  return out;
}
