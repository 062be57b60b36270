// PNG output for nvetool commands, through Qt's image writer.
#pragma once

#include <cstdint>

// Writes width x height pixels (0xAARRGGBB, rows top-down, width pixels per row) as a PNG
// file. False for an empty or oversized picture or when the file cannot be written.
bool WritePng(const char* path, int width, int height, const uint32_t* argb32);
