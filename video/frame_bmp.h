// A plain 24-bit BMP writer for a rendered RGB565 frame (the headless runner's --shot).
#pragma once

#include <cstdint>

// Writes width x height pixels, rows pitchBytes apart, as an uncompressed 24-bit bottom-up BMP.
// Answers false when the size is unusable or the file cannot be written.
bool videoWriteBmp(const char* path, const uint16_t* pixels, int32_t width, int32_t height,
                   int32_t pitchBytes);
