// BMP files of rendered frames: the header builder that the screenshots and the headless
// runner's frames share, and a plain 24-bit writer of an RGB565 frame (the headless runner's --shot).
#pragma once

#include <cstdint>
#include <string>

// The 54-byte file and BITMAPINFOHEADER of a bottom-up BMP whose pixel data (imageBytes) starts
// at dataOffset, with the given resolution in pixels per metre (0: none stated).
void videoBmpHeader(uint8_t* header, uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t dataOffset,
                    uint32_t imageBytes, uint32_t pixelsPerMetre);
// Writes width x height pixels, rows pitchBytes apart, as an uncompressed 24-bit bottom-up BMP
// through the host file writer. Answers false when the size is unusable or the file cannot be
// written (with the reason in reason, when given; the old file is then kept).
bool videoWriteBmp(const char* path, const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes,
                   std::string* reason = nullptr);
