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

const std::string kDir = std::string(KALMO_BINARY_DIR) + "/tests/keyboard/";

// Sets up the machine with a 68000 program as its ROM; the caller starts the keyboard processor.
void loadMachine(std::vector<uint8_t>& block, const std::vector<uint8_t>& rom) {
    block.assign(kEmuMemorySize, 0);
    g_emuMemory = block.data();
    memoryInitRegionLists();
    memorySetRamSize(1);
    cpuBuildOpcodeTable();
    // The ROM in the host word layout: the 68000 byte at A is host byte A XOR 1.
    for (size_t i = 0; i < rom.size(); ++i) g_romBase[i ^ 1] = rom[i];
    memoryMoveRom(kRomDefaultStart, 0x30000);  // 192 KB, below the I/O area
}

TEST(MachineEcho, BytesRoundTripThroughAciaAndMfp) {
    std::vector<uint8_t> rom = readFile(kDir + "echo_machine.bin");
    std::vector<uint8_t> firmware = readFile(kDir + "keyboard_echo.bin");
    ASSERT_FALSE(rom.empty());
    ASSERT_EQ(firmware.size(), 4096u);
    std::vector<uint8_t> block;
    loadMachine(block, rom);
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

// The built-in firmware: its version code and a key's make and break codes reach the 68000
// through the ACIA interrupt, frame by frame.
TEST(MachineKeyboard, KeysReachThe68000) {
    std::vector<uint8_t> rom = readFile(kDir + "keys_machine.bin");
    ASSERT_FALSE(rom.empty());
    std::vector<uint8_t> block;
    loadMachine(block, rom);
    ASSERT_TRUE(ikbdInit());
    ASSERT_TRUE(machineReset(true));
    auto runFrames = [](int count) {
        for (int i = 0; i < count; ++i) ASSERT_EQ(machineRunFrame(), 0x80000000u);
    };
    auto received = []() {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < ramLong(0x1000); ++i) bytes.push_back(g_ramBase[(0x1010 + i) ^ 1]);
        return bytes;
    };
    runFrames(3);
    // The byte before the version code is the noise the unset SCI sends after reset.
    std::vector<uint8_t> bytes = received();
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), 0xF1);
    size_t start = bytes.size();
    ikbdSetKey(0x39);  // space
    runFrames(2);
    ikbdSetKey(0xB9);
    runFrames(2);
    bytes = received();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(start), bytes.end()),
              (std::vector<uint8_t>{0x39, 0xB9}));
    g_emuMemory = nullptr;
}

}  // namespace
