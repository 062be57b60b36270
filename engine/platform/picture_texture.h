// Pictures of any format Qt reads (PNG, JPEG, BMP, TGA, GIF, ...) as the engine's texture: a
// 256 x 256 bitmap of 8-bit indices into a given palette (each pixel the nearest colour). The
// 3DS importer asks for non-PCX texture maps through this (N3DSPictureLoader's signature).
#pragma once

#include <string>

class NBitmap;
class NPalette;

// Largest picture side accepted: a hostile header cannot make the reader allocate without
// bound.
constexpr int kMaxPictureSide = 8192;

// False, with a reason in `error`, for a file that is no readable picture or is too large;
// `out` is then left without pixels.
bool LoadPictureTexture(const char* path, const NPalette& palette, NBitmap& out,
                        std::string& error);
