// Texture map files of a 3DS file: found beside the file, case-insensitively (3D-Studio names
// are DOS names, often stored in upper case for files that are lower case on disk), and loaded
// as the engine's 256 x 256 x 8 texture in a given palette.
#pragma once

#include <functional>
#include <string>

class NBitmap;
class NPalette;

// Asks the program for a picture other than PCX: fills `out` with a 256 x 256 8-bit bitmap in
// `palette`'s colours, or returns false with a reason in `error`.
using N3DSPictureLoader = std::function<bool(const char* path, const NPalette& palette,
                                             NBitmap& out, std::string& error)>;

// Largest map file read, and largest PCX side accepted: far above any real texture, low enough
// that a hostile header cannot make the loader allocate without bound.
constexpr long long kMaxMapFileBytes = 64ll << 20;
constexpr int kMaxMapSide = 8192;

// The path of `mapName` in `directory`: only the name's last component is used (a map name
// from a file must not lead outside the model's folder), matched without regard to case.
// Empty, with a reason in `error`, when there is no such regular file.
std::string FindMapFile(const std::string& directory, const std::string& mapName,
                        std::string& error);

// Loads the file found by FindMapFile into `out`: PCX by the engine's own reader, anything
// else through `pictures` (when given). False with a reason in `error`.
bool LoadMapFile(const std::string& path, const NPalette& palette,
                 const N3DSPictureLoader& pictures, NBitmap& out, std::string& error);
