// The echo program on the keyboard processor, driven by a 68000 program through the machine's
// I/O page, the keyboard ACIA, the MFP and the scheduler, frame by frame.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "keyboard/acia.h"
#include "keyboard/hd6301.h"
#include "keyboard/hd6301_io.h"
#include "machine/machine.h"
#include "machine/mfp.h"

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), {});
}

uint32_t ramLong(uint32_t address) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) value = (value << 8) | g_ramBase[(address + i) ^ 1];
    return value;
}

TEST(MachineEcho, BytesRoundTripThroughAciaAndMfp) {
    const std::string dir = std::string(KALMO_BINARY_DIR) + "/tests/keyboard/";
    std::vector<uint8_t> rom = readFile(dir + "echo_machine.bin");
    std::vector<uint8_t> firmware = readFile(dir + "keyboard_echo.bin");
    ASSERT_FALSE(rom.empty());
    ASSERT_EQ(firmware.size(), 4096u);

    std::vector<uint8_t> block(kEmuMemorySize, 0);
    g_emuMemory = block.data();
    memoryInitRegionLists();
    memorySetRamSize(1);
    cpuBuildOpcodeTable();
    // The ROM in the host word layout: the 68000 byte at A is host byte A XOR 1.
    for (size_t i = 0; i < rom.size(); ++i) g_romBase[i ^ 1] = rom[i];
    memoryMoveRom(kRomDefaultStart, 0x30000);  // 192 KB, below the I/O area
    ASSERT_TRUE(ikbdInitWithFirmware(firmware.data(), firmware.size()));
    ASSERT_TRUE(machineReset(true));

    const uint8_t sent[] = {0x80, 0x01, 0x00, 0xFF, 0x5A, 0x16};
    int frames = 0;
    while (ramLong(0x1004) != 0x600DF00D && frames < 10) {
        ASSERT_EQ(machineRunFrame(), 0x80000000u);
        ++frames;
    }
    EXPECT_EQ(ramLong(0x1004), 0x600DF00Du);
    EXPECT_EQ(ramLong(0x1000), 6u);
    EXPECT_EQ(ramLong(0x1008), 6u);  // one interrupt per byte, no stray ones
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(g_ramBase[(0x1010 + i) ^ 1], sent[i]) << i;
    // Six round trips of about 2700 HD6301 cycles (some 21700 CPU cycles) each: one frame.
    EXPECT_EQ(frames, 1);
    g_emuMemory = nullptr;
}

}  // namespace
