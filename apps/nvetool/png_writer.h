// PNG output for nvetool commands: encoded in memory by Qt's image writer, then written as a
// whole through the file-replacement helper, so a full disk or a kill keeps the old PNG.
#pragma once

#include <cstdint>
#include <string>

// Writes width x height pixels (0xAARRGGBB, rows top-down, width pixels per row) as a PNG
// file. False for an empty or oversized picture or when the file cannot be written; *why (when
// given) then says why, naming the file.
bool WritePng(const char* path, int width, int height, const uint32_t* argb32,
              std::string* why = nullptr);
