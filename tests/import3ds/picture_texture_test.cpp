// Texture maps in picture formats other than PCX, read through Qt for the 3DS import.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "imaging/bitmap.h"
#include "imaging/palette.h"
#include "import3ds/import_world.h"
#include "import_helpers.h"
#include "platform/picture_texture.h"
#include "vector/vector_world.h"

#include <QImage>

namespace {

// A 300 x 200 picture, red on the left half and blue on the right.
std::string WriteRedBlue(const std::string& path, const char* format) {
  QImage image(300, 200, QImage::Format_RGB32);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) image.setPixel(x, y, x < 150 ? qRgb(250, 0, 0) : qRgb(0, 0, 250));
  EXPECT_TRUE(image.save(QString::fromStdString(path), format));
  return path;
}

void RedBluePalette(NPalette& p) {
  // Grey everywhere else leaves entries 7 and 9 as the clear nearest matches: the picture's red of
  // 250 is 5 away from entry 7 but 122 from grey in red alone.
  for (auto& c : p.colours) c = NColour{128, 128, 128, 0};
  p.colours[7] = NColour{255, 0, 0, 0};
  p.colours[9] = NColour{0, 0, 255, 0};
}

}  // namespace

TEST(PictureTexture, PicturesBecomeTexturesInThePalette) {
  NPalette palette;
  RedBluePalette(palette);
  for (const char* format : {"PNG", "BMP", "JPG"}) {
    const std::string path =
        WriteRedBlue(nerix_test::TempPath("rb", std::string(".") + format), format);
    NBitmap bitmap(nullptr, MakeFourCC("BMP "));
    std::string error;
    ASSERT_TRUE(LoadPictureTexture(path.c_str(), palette, bitmap, error)) << format << error;
    // Size and depth are asserted before the pixels are read, since the offsets below rely on
    // them: at 8 bits a column is one byte, and rows are pitch bytes apart.
    ASSERT_EQ(bitmap.width, 256);
    ASSERT_EQ(bitmap.height, 256);
    ASSERT_EQ(bitmap.depth, 8);
    // Columns 10 and 250 lie well inside the two halves, away from the edge where JPG compression
    // or resizing can mix the colours.
    EXPECT_EQ(bitmap.pixels[100 * bitmap.pitch + 10], 7) << format;
    EXPECT_EQ(bitmap.pixels[100 * bitmap.pitch + 250], 9) << format;
  }
}

TEST(PictureTexture, UnreadableOrHugePicturesAreRefused) {
  const std::string dir = nerix_test::TempPath("bad", "/");
  // Creates dir as well as a directory that merely has a picture's name; the files written below
  // need dir to exist.
  std::filesystem::create_directories(dir + "folder.png");
  std::ofstream(dir + "junk.png", std::ios::binary) << "not a picture at all";
  // A BMP header claiming 100000 x 100000 pixels, with no pixels behind it.
  std::string bmp = "BM";
  // Appends v with its low byte first, as BMP headers store numbers: 54 becomes the bytes 54, 0,
  // 0, 0.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp += char(v >> (8 * i));
  };
  u32(54 + 16), u32(0), u32(54), u32(40), u32(100000), u32(100000);
  // One plane and 24 bits per pixel, so the claimed size comes to about 30 GB. The explicit length
  // 4 keeps the zero bytes, at which a plain literal would end.
  bmp += std::string("\x01\x00\x18\x00", 4);
  u32(0), u32(0), u32(2835), u32(2835), u32(0), u32(0);
  bmp += std::string(16, '\0');
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // loader opens it.
  std::ofstream(dir + "huge.bmp", std::ios::binary) << bmp;
  NPalette palette;
  RedBluePalette(palette);
  for (const char* name : {"folder.png", "junk.png", "huge.bmp", "absent.png"}) {
    NBitmap bitmap(nullptr, MakeFourCC("BMP "));
    std::string error;
    EXPECT_FALSE(LoadPictureTexture((dir + name).c_str(), palette, bitmap, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
    // A refusal must leave the bitmap without pixels as well as give an error text.
    EXPECT_FALSE(bitmap.pixels) << name;
  }
}

TEST(PictureTexture, TheImportUsesTheLoaderForNonPcxMaps) {
  // False turns on the full import with materials and maps; the geometry-only import is chosen
  // with true.
  ClassicScope full(false);
  const std::string dir = nerix_test::TempPath("model", "/");
  std::filesystem::create_directories(dir);
  WriteRedBlue(dir + "skin.png", "PNG");
  test3ds::Writer w;
  w.Begin(0x4D4D).Begin(0x3D3D);
  w.Begin(0xAFFF).Begin(0xA000).Str("skin").End();
  // The map is named in capitals while the file on disk is skin.png, so the import has to find it
  // beside the model regardless of case.
  w.Begin(0xA200).Begin(0xA300).Str("SKIN.PNG").End().End().End();
  w.Mesh("q", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2, 0}}, {{0, 0}, {1, 0}, {0, 1}},
         "skin");
  w.End().End();
  ASSERT_TRUE(w.Save(dir + "m.3ds"));
  NVectorWorld world;
  NImport3DSState state;
  N3DSImportOptions options;
  options.pictures = LoadPictureTexture;
  ASSERT_TRUE(Import3DSWorld(world, (dir + "m.3ds").c_str(), state, 0, options));
  // The message is streamed only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(state.messages.empty()) << state.messages.front();
  ASSERT_TRUE(world.TextureMaps().Get(0));
  const NBitmap* map = world.TextureMaps().Get(0);
  // The texture's pixels are entries of the world palette close to red and blue.
  const NColour left = world.Palette().colours[map->pixels[100 * map->pitch + 10]];
  const NColour right = world.Palette().colours[map->pixels[100 * map->pitch + 250]];
  // Limits instead of exact values, because the match comes from the world's own palette, which
  // need not hold the picture's exact red and blue.
  EXPECT_GT(left.red, 180);
  EXPECT_LT(left.blue, 80);
  EXPECT_GT(right.blue, 180);
  EXPECT_LT(right.red, 80);
}
