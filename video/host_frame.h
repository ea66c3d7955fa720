// The locked host frame the renderer draws into: RGB565 pixels and a pitch in bytes. The pitch
// is what the display reports: the full surface pitch for an 800 x 600 area, half the real pitch
// for an 800 x 300 texture area, so that two pitch units are always one emulated line further.
#pragma once

#include <cstdint>

struct HostFrameBuffer {
  uint16_t* pixels;    // first pixel of the area; null when the frame could not be locked
  int32_t pitchBytes;  // bytes from one host line to the next, as reported
};
