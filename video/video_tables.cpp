#include "video/video_tables.h"

#include <cstring>

uint16_t g_colourTable[65536];
uint32_t g_planarLowTable[256];
uint32_t g_planarMediumTable[2][256];

int32_t g_bInterlaceOddFrame = 0;
alignas(64) uint32_t g_lineBuffer[kLineSlots];
uint8_t* g_lineOutputPosition = nullptr;
int32_t g_lineOutputPitch = 0;
uint32_t* g_lineTarget = g_lineBuffer;
void (*g_lineOutput)() = lineOutputDouble;

// A colour register holds red in bits 8-11, green in 4-7, blue in 0-3. Each 4-bit field has the
// three high bits of the intensity in bits 0-2 and its lowest bit in bit 3 (the STE order; an ST
// colour leaves bit 3 clear and gives even intensities). Each intensity fills the top four bits
// of its RGB565 field.
void videoBuildColourTable() {
  for (uint32_t index = 0; index < 65536; ++index) {
    uint32_t value = ((index & 0xFF) << 8) | (index >> 8);
    uint32_t intensity[3];
    for (uint32_t gun = 0; gun < 3; ++gun) {
      uint32_t field = (value >> (8 - 4 * gun)) & 0xF;
      intensity[gun] = ((field & 7) << 1) | (field >> 3);
    }
    g_colourTable[index] =
        static_cast<uint16_t>((intensity[0] << 12) | (intensity[1] << 7) | (intensity[2] << 1));
  }
}

// The byte's leftmost pixel (bit 7) is field 0.
void videoBuildPlanarTables() {
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t low = 0;
    uint32_t medium = 0;
    for (uint32_t pixel = 0; pixel < 8; ++pixel) {
      if (byte & (0x80u >> pixel)) {
        low |= 1u << (4 * pixel);
        medium |= 1u << (2 * pixel);
      }
    }
    g_planarLowTable[byte] = low;
    g_planarMediumTable[0][byte] = medium;
    g_planarMediumTable[1][byte] = medium * 2;
  }
}

static uint32_t* hostLine(int32_t pitchUnits) {
  return reinterpret_cast<uint32_t*>(g_lineOutputPosition +
                                     static_cast<intptr_t>(pitchUnits) * g_lineOutputPitch);
}

void lineOutputDirect() {
  g_lineOutputPosition += 2 * static_cast<intptr_t>(g_lineOutputPitch);
  g_lineTarget = hostLine(0);
}

void lineOutputDouble() {
  std::memcpy(hostLine(0), g_lineBuffer, sizeof g_lineBuffer);
  std::memcpy(hostLine(1), g_lineBuffer, sizeof g_lineBuffer);
  g_lineOutputPosition += 2 * static_cast<intptr_t>(g_lineOutputPitch);
}

// The second line at half brightness: each RGB565 field halved without borrowing a bit from
// its neighbour.
void lineOutputBlend() {
  uint32_t* first = hostLine(0);
  uint32_t* second = hostLine(1);
  std::memcpy(first, g_lineBuffer, sizeof g_lineBuffer);
  for (int32_t slot = 0; slot < kLineSlots; ++slot) {
    second[slot] = (g_lineBuffer[slot] >> 1) & 0x7BEF7BEFu;
  }
  g_lineOutputPosition += 2 * static_cast<intptr_t>(g_lineOutputPitch);
}

void videoBeginLineOutput(uint8_t* dest, int32_t pitchBytes, int32_t useTexture,
                          int32_t softwareMode) {
  g_lineOutputPosition = dest;
  g_lineOutputPitch = pitchBytes;
  if (useTexture || softwareMode == 1 || softwareMode == 2) {
    g_lineOutput = lineOutputDirect;
    g_lineTarget = reinterpret_cast<uint32_t*>(dest);
  } else {
    g_lineOutput = softwareMode == 3 ? lineOutputBlend : lineOutputDouble;
    g_lineTarget = g_lineBuffer;
  }
}
