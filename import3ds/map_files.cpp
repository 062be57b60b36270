/*
 * Turns a map name stored in a model into a file on disk, and that file into a texture in the
 * world's colours. FindMapFile settles the path and checks the file's kind and size; LoadMapFile
 * then takes the path and picks a reader by extension. Each failure leaves a verb phrase in the
 * error string, which LoadTextures appends to the map's and material's names to form a message.
 */
#include "import3ds/map_files.h"

#include <cstdio>
#include <filesystem>
#include <strings.h>
#include <system_error>

#include "bytes/byte_reader.h"
#include "imaging/bitmap.h"
#include "imaging/palette.h"
#include "persist/scoped_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTextureSide = 256;
// A folder with more entries than this is not searched to its end.
constexpr int kMaxDirectoryEntries = 100000;

// Cuts after the last slash, backslash or colon: "C:\MAPS\WOOD.PCX" gives "WOOD.PCX", and "MAPS\"
// gives an empty string.
std::string LastComponent(const std::string& name) {
  const size_t cut = name.find_last_of("/\\:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool EndsWithPcx(const std::string& path) {
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".pcx") == 0;
}

// Checks a PCX header before the engine's reader allocates for it.
bool PcxHeaderFits(const std::string& path, std::string& error) {
  NScopedFile f(path.c_str(), "rb");
  if (!f) return error = "cannot be opened", false;
  uint8_t h[12] = {};
  const size_t n = std::fread(h, 1, sizeof h, f.get());
  if (n < sizeof h || h[0] != 10) return error = "is not a PCX picture", false;
  le::ByteReader window(h, sizeof h, 4);
  const int xMin = window.U16(), yMin = window.U16(), xMax = window.U16(), yMax = window.U16();
  // Both corners belong to the picture, so xMin 0 and xMax 319 make it 320 wide; a maximum below
  // its minimum gives 0 or less and is refused.
  const int width = xMax - xMin + 1;
  const int height = yMax - yMin + 1;
  if (width < 1 || height < 1 || width > kMaxMapSide || height > kMaxMapSide)
    return error = "has a picture size the engine does not take", false;
  return true;
}

}  // namespace

std::string FindMapFile(const std::string& directory, const std::string& mapName,
                        std::string& error) {
  const std::string wanted = LastComponent(mapName);
  // "." and ".." would name a folder, not a map in it.
  if (wanted.empty() || wanted == "." || wanted == "..") return error = "has no file name", "";
  std::error_code ec;
  const fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
  std::string found;
  const fs::path exact = dir / wanted;
  // An exact spelling wins over names differing only in case, and spares the folder scan.
  if (fs::exists(exact, ec)) {
    found = exact.string();
  } else {
    fs::directory_iterator it(dir, ec), end;
    // Stepping with an error code ends the loop on a read failure instead of throwing.
    for (int seen = 0; !ec && it != end && seen < kMaxDirectoryEntries; it.increment(ec), ++seen)
      if (strcasecmp(it->path().filename().string().c_str(), wanted.c_str()) == 0) {
        found = it->path().string();
        break;
      }
  }
  if (found.empty()) return error = "was not found beside the model", "";
  // The status follows symbolic links, so a link to a regular file passes while a folder or pipe
  // does not.
  const fs::file_status status = fs::status(found, ec);
  if (ec || !fs::is_regular_file(status)) return error = "is not a regular file", "";
  const auto size = fs::file_size(found, ec);
  if (ec) return error = "cannot be read", "";
  if (size > static_cast<unsigned long long>(kMaxMapFileBytes)) return error = "is too large", "";
  return found;
}

bool LoadMapFile(const std::string& path, const NPalette& palette,
                 const N3DSPictureLoader& pictures, NBitmap& out, std::string& error) {
  if (EndsWithPcx(path)) {
    if (!PcxHeaderFits(path, error)) return false;
    if (!out.LoadPcx(path.c_str(), nullptr) || out.depth != 8)
      return error = "cannot be read as a PCX picture", false;
    if ((out.width != kTextureSide || out.height != kTextureSide) &&
        !out.Scale(kTextureSide, kTextureSide))
      return error = "cannot be scaled to a texture", false;
    if (!out.Remap(&palette)) return error = "cannot be put into the world's colours", false;
    return true;
  }
  if (!pictures) return error = "is a picture this program cannot read", false;
  if (!pictures(path.c_str(), palette, out, error)) {
    // A loader may fail without giving a reason; the caller's message still needs one.
    if (error.empty()) error = "cannot be read as a picture";
    return false;
  }
  // A loader's success is checked against the texture format before the bitmap is accepted.
  if (!out.pixels || out.width != kTextureSide || out.height != kTextureSide || out.depth != 8)
    return error = "did not give a 256 x 256 texture", false;
  return true;
}
