// Shared set-up for the keyboard processor tests: a firmware image whose vectors point at
// distinct addresses, loaded through ikbdInitWithFirmware.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cpu/cpu.h"
#include "keyboard/acia.h"
#include "keyboard/hd6301.h"
#include "keyboard/hd6301_io.h"
#include "keyboard/ikbd_input.h"

namespace kbdtest {

constexpr uint16_t kTrapHandler = 0xF800;
constexpr uint16_t kSciHandler = 0xF810;
constexpr uint16_t kOverflowHandler = 0xF820;
constexpr uint16_t kCompareHandler = 0xF830;
constexpr uint16_t kCaptureHandler = 0xF840;
constexpr uint16_t kIrq1Handler = 0xF850;
constexpr uint16_t kSwiHandler = 0xF860;
constexpr uint16_t kNmiHandler = 0xF870;
constexpr uint16_t kResetEntry = 0xF000;

inline std::array<uint8_t, 4096> vectorImage() {
    std::array<uint8_t, 4096> image;
    image.fill(0x01);  // NOP everywhere
    const uint16_t vectors[9] = {kTrapHandler, kSciHandler,  kOverflowHandler,
                                 kCompareHandler, kCaptureHandler, kIrq1Handler,
                                 kSwiHandler,  kNmiHandler,  kResetEntry};
    for (int i = 0; i < 9; ++i) {
        image[0xFEE + 2 * i] = static_cast<uint8_t>(vectors[i] >> 8);
        image[0xFEF + 2 * i] = static_cast<uint8_t>(vectors[i]);
    }
    return image;
}

// Starts the processor with the given image (the vector image by default) at Odometer 0.
inline void startProcessor(const std::array<uint8_t, 4096>& image = vectorImage()) {
    g_cpu.Odometer = 0;
    g_hostInput = {};
    for (auto& axis : g_mouseAxes) axis = {};
    for (auto& phase : g_mousePhase) phase = 0;
    g_mouseSpan[0] = g_mouseSpan[1] = 0;
    g_kbdTxState = 0;
    g_midiTxState = 0;
    g_midiInputWord = -1;
    g_noiseCountdown = 0;
    g_sciToAciaCountdown = 0;
    g_aciaToSciCountdown = 0;
    ikbdInitWithFirmware(image.data(), image.size());
}

// Writes code straight into the address space (test set-up, not a processor write).
inline void poke(uint16_t address, const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes) g_hd6301Memory[address++] = byte;
}

}  // namespace kbdtest
