// The built-in keyboard controller firmware on the emulated HD6301, driven through the keyboard
// ACIA as the 68000 drives it: start-up, keys, mouse, joystick, clock, memory and status commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "hd6301_fixture.h"
#include "keyboard/ikbd_firmware.h"
#include "machine/mfp.h"

using namespace kbdtest;

namespace {

// Present time in HD6301 cycles, and a run of the processor to a later one.
double g_now = 0;

void runTo(double hd6301Cycles) {
    g_now = hd6301Cycles;
    g_cpu.Odometer = static_cast<int32_t>(hd6301Cycles * kCpuCyclesPerHd6301Cycle) + 1;
    ikbdRun();
}

int32_t cpuNow() { return g_cpu.Odometer; }

// Bytes the keyboard ACIA received while running for a while (bytes marked FE, the noise of the
// unconfigured SCI, are dropped).
std::vector<uint8_t> receiveFor(double hd6301Cycles) {
    std::vector<uint8_t> bytes;
    double end = g_now + hd6301Cycles;
    while (g_now < end) {
        runTo(g_now + 200);
        uint8_t status = aciaReadRegister(0x00, cpuNow());
        if (status & kAciaRdrf) {
            uint8_t byte = aciaReadRegister(0x02, cpuNow());
            if (!(status & kAciaFe)) bytes.push_back(byte);
        }
    }
    return bytes;
}

void sendBytes(const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes) {
        while (!(aciaReadRegister(0x00, cpuNow()) & kAciaTdre)) runTo(g_now + 100);
        aciaWriteRegister(0x02, byte, cpuNow());
    }
}

// The firmware started as the program starts it, with the ACIA set up as TOS sets it up.
std::vector<uint8_t> startFirmware(std::initializer_list<uint8_t> keysHeld = {}) {
    g_cpu.Odometer = 0;
    g_now = 0;
    g_hostInput = {};
    for (auto& axis : g_mouseAxes) axis = {};
    for (auto& phase : g_mousePhase) phase = 0;
    g_mouseSpan[0] = g_mouseSpan[1] = 0;
    g_kbdTxState = 0;
    g_midiTxState = 0;
    g_noiseCountdown = 0;
    for (auto& byte : g_mfpRegs) byte = 0;
    g_mfpRegs[kMfpGpip] = 0xFF;
    EXPECT_TRUE(ikbdInit());
    for (uint8_t key : keysHeld) ikbdSetKey(key);
    aciaWriteRegister(0x00, 0x03, 0);
    aciaWriteRegister(0x00, 0x96, 0);
    return receiveFor(20000);
}

TEST(IkbdFirmware, BuiltInImageStartsAndAnnouncesItself) {
    EXPECT_EQ(kIkbdFirmwareSize, 4096u);
    EXPECT_EQ(startFirmware(), std::vector<uint8_t>{0xF1});
    // Keys held at power-up are reported by their break codes.
    EXPECT_EQ(startFirmware({0x10, 0x2A}), (std::vector<uint8_t>{0xF1, 0xAA, 0x90}));  // column order
    // RESET 0x80 0x01 restarts; 0x80 with another byte does nothing.
    startFirmware();
    sendBytes({0x80, 0x02});
    EXPECT_TRUE(receiveFor(20000).empty());
    sendBytes({0x80, 0x01});
    EXPECT_EQ(receiveFor(20000), std::vector<uint8_t>{0xF1});
    // An image that is not 4096 bytes is refused.
    std::vector<uint8_t> shortImage(4095, 0);
    EXPECT_FALSE(ikbdInitWithFirmware(shortImage.data(), shortImage.size()));
}

TEST(IkbdFirmware, KeysGiveMakeAndBreakCodes) {
    startFirmware();
    const uint8_t keys[] = {0x1E, 0x1D, 0x2A, 0x36, 0x38, 0x3A, 0x01, 0x3B, 0x72, 0x4A, 0x61};
    for (uint8_t key : keys) {
        SCOPED_TRACE(key);
        ikbdSetKey(key);
        // A whole scan of the 15 columns and one byte time.
        EXPECT_EQ(receiveFor(10000), std::vector<uint8_t>{key});
        ikbdSetKey(static_cast<uint8_t>(key | 0x80));
        EXPECT_EQ(receiveFor(10000), std::vector<uint8_t>{static_cast<uint8_t>(key | 0x80)});
    }
    // Two keys in one column, pressed together, both arrive.
    ikbdSetKey(0x03);
    ikbdSetKey(0x04);
    std::vector<uint8_t> both = receiveFor(12000);
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<uint8_t>{0x03, 0x04}));
}

// Host mouse reports once per frame of about 20000 HD6301 cycles, as the frame end gives them.
std::vector<uint8_t> mouseFrames(int count, int32_t dx, int32_t dy) {
    std::vector<uint8_t> bytes;
    HostPortInput& mouse = g_hostInput.ports[0];
    mouse.device = kPortMouse;
    for (int i = 0; i < count; ++i) {
        mouse.dx = dx;
        mouse.dy = dy;
        mouse.newMotion = 1;
        std::vector<uint8_t> part = receiveFor(20000);
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

void sumRecords(const std::vector<uint8_t>& bytes, int& sumX, int& sumY, bool& fullRecord) {
    ASSERT_EQ(bytes.size() % 3, 0u);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        EXPECT_EQ(bytes[i] & 0xFC, 0xF8);
        sumX += static_cast<int8_t>(bytes[i + 1]);
        sumY += static_cast<int8_t>(bytes[i + 2]);
        fullRecord |= bytes[i + 1] == 0x7F;
    }
}

TEST(IkbdFirmware, RelativeMouseRecordsSumToTheMotion) {
    startFirmware();
    mouseFrames(1, 0, 0);
    std::vector<uint8_t> bytes = mouseFrames(1, 60, -45);
    std::vector<uint8_t> rest = mouseFrames(3, 0, 0);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    ASSERT_FALSE(bytes.empty());
    int sumX = 0, sumY = 0;
    bool full = false;
    sumRecords(bytes, sumX, sumY, full);
    EXPECT_EQ(sumX, 60);
    EXPECT_EQ(sumY, -45);
    // Buttons: left gives 0xFA, right (the port 1 button) 0xF9.
    g_hostInput.ports[0].button = 1;
    EXPECT_EQ(mouseFrames(1, 0, 0), (std::vector<uint8_t>{0xFA, 0x00, 0x00}));
    g_hostInput.ports[0].button = 0;
    // The right button is joystick 1's fire line; while port 0 is a mouse it belongs to the
    // mouse alone, so no joystick event comes with the record.
    g_hostInput.ports[1].button = 1;
    EXPECT_EQ(mouseFrames(1, 0, 0), (std::vector<uint8_t>{0xF9, 0x00, 0x00}));
    g_hostInput.ports[1].button = 0;
    // Y origin at the bottom turns the Y motion round.
    sendBytes({0x0F});
    mouseFrames(1, 0, 0);
    bytes = mouseFrames(1, 0, 30);
    rest = mouseFrames(3, 0, 0);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    // (the button release record above is among these)
    sumX = sumY = 0;
    sumRecords(bytes, sumX, sumY, full);
    EXPECT_EQ(sumY, -30);
}

TEST(IkbdFirmware, MotionBeyondOneRecordIsSplit) {
    startFirmware();
    mouseFrames(1, 0, 0);
    sendBytes({0x13});  // pause output while the mouse moves
    mouseFrames(3, 60, 0);
    mouseFrames(3, 0, 0);
    sendBytes({0x11});
    std::vector<uint8_t> bytes = receiveFor(30000);
    int sumX = 0, sumY = 0;
    bool full = false;
    sumRecords(bytes, sumX, sumY, full);
    EXPECT_EQ(sumX, 180);
    EXPECT_TRUE(full);  // a record carried the most it can, the rest followed
}

TEST(IkbdFirmware, AbsoluteMouseClampsToTheMaximum) {
    startFirmware();
    mouseFrames(1, 0, 0);
    sendBytes({0x09, 0x00, 0x20, 0x00, 0x10});        // maximum X 32, Y 16
    sendBytes({0x0E, 0x00, 0x00, 0x08, 0x00, 0x04});  // position 8, 4
    std::vector<uint8_t> records = mouseFrames(1, 40, -2);
    std::vector<uint8_t> rest = mouseFrames(3, 0, 0);
    EXPECT_TRUE(records.empty());  // no records in absolute mode
    EXPECT_TRUE(rest.empty());
    sendBytes({0x0D});
    EXPECT_EQ(receiveFor(12000), (std::vector<uint8_t>{0xF7, 0x00, 0x00, 0x20, 0x00, 0x02}));
    mouseFrames(1, -80, 0);
    mouseFrames(3, 0, 0);
    g_hostInput.ports[0].button = 1;
    receiveFor(2000);
    sendBytes({0x0D});
    EXPECT_EQ(receiveFor(12000), (std::vector<uint8_t>{0xF7, 0x04, 0x00, 0x00, 0x00, 0x02}));
    // Button action 0x02: a release reports the position by itself.
    sendBytes({0x07, 0x02});
    receiveFor(5000);
    g_hostInput.ports[0].button = 0;
    EXPECT_EQ(receiveFor(12000), (std::vector<uint8_t>{0xF7, 0x08, 0x00, 0x00, 0x00, 0x02}));
    g_hostInput.ports[0].button = 1;
    EXPECT_TRUE(receiveFor(8000).empty());
}

TEST(IkbdFirmware, MouseKeycodeMode) {
    startFirmware();
    mouseFrames(1, 0, 0);
    sendBytes({0x0A, 0x05, 0x05});  // a cursor key every five steps
    receiveFor(3000);
    std::vector<uint8_t> bytes = mouseFrames(1, 12, -5);
    std::vector<uint8_t> rest = mouseFrames(3, 0, 0);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    int right = 0, up = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        EXPECT_EQ(bytes[i + 1], bytes[i] | 0x80);  // each key's make, then its break
        right += bytes[i] == 0x4D;
        up += bytes[i] == 0x48;
        EXPECT_TRUE(bytes[i] == 0x4D || bytes[i] == 0x48) << int(bytes[i]);
    }
    EXPECT_EQ(bytes.size() % 2, 0u);
    EXPECT_EQ(right, 2);  // 12 steps: two keys, two steps left over
    EXPECT_EQ(up, 1);
    g_hostInput.ports[0].button = 1;
    EXPECT_EQ(receiveFor(8000), (std::vector<uint8_t>{0x74}));
    g_hostInput.ports[0].button = 0;
    EXPECT_EQ(receiveFor(8000), (std::vector<uint8_t>{0xF4}));
}

TEST(IkbdFirmware, JoystickEventsAndInterrogation) {
    startFirmware();
    sendBytes({0x12});  // mouse off: its right button shares joystick 1's fire line
    receiveFor(3000);
    HostPortInput& joystick = g_hostInput.ports[1];
    joystick.device = kPortJoystick;
    joystick.directions = 0x01;
    EXPECT_EQ(receiveFor(8000), (std::vector<uint8_t>{0xFF, 0x01}));
    joystick.button = 1;
    joystick.directions = 0x0A;
    EXPECT_EQ(receiveFor(8000), (std::vector<uint8_t>{0xFF, 0x8A}));
    // Interrogation mode: no events, the state on request.
    sendBytes({0x15});
    receiveFor(3000);
    joystick.button = 0;
    joystick.directions = 0x04;
    EXPECT_TRUE(receiveFor(5000).empty());
    sendBytes({0x16});
    EXPECT_EQ(receiveFor(12000), (std::vector<uint8_t>{0xFD, 0x00, 0x04}));
    // Unknown commands are ignored; disabled joysticks report nothing until re-enabled.
    sendBytes({0x55, 0x1A});
    receiveFor(3000);
    joystick.directions = 0x02;
    EXPECT_TRUE(receiveFor(8000).empty());
    sendBytes({0x14});
    EXPECT_EQ(receiveFor(8000), (std::vector<uint8_t>{0xFF, 0x02}));
}

TEST(IkbdFirmware, ClockCountsSeconds) {
    startFirmware();
    sendBytes({0x1B, 0x26, 0x12, 0x18, 0x23, 0x59, 0x58});
    receiveFor(1000);
    sendBytes({0x1C});
    EXPECT_EQ(receiveFor(20000), (std::vector<uint8_t>{0xFC, 0x26, 0x12, 0x18, 0x23, 0x59, 0x58}));
    receiveFor(2000000);
    sendBytes({0x1C});
    EXPECT_EQ(receiveFor(20000), (std::vector<uint8_t>{0xFC, 0x26, 0x12, 0x19, 0x00, 0x00, 0x00}));
}

TEST(IkbdFirmware, MemoryLoadAndReadRoundTrip) {
    startFirmware();
    sendBytes({0x20, 0x00, 0xE4, 0x03, 0x11, 0x22, 0x33});
    receiveFor(2000);
    sendBytes({0x21, 0x00, 0xE4});
    std::vector<uint8_t> reply = receiveFor(20000);
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + 5),
              (std::vector<uint8_t>{0xF6, 0x20, 0x11, 0x22, 0x33}));
    // Execute: a routine loaded into RAM that sends a byte through the firmware's own path
    // (LDAA #$42; JMP send) is called by 0x22.
    uint16_t sendAddress = 0;
    for (uint16_t a = 0xF000; a < 0xFFE0; ++a) {
        // The routine at the address the reset code calls right after loading 0xF1.
        if (g_hd6301Memory[a] == 0x86 && g_hd6301Memory[a + 1] == 0xF1 && g_hd6301Memory[a + 2] == 0xBD) {
            sendAddress = static_cast<uint16_t>((g_hd6301Memory[a + 3] << 8) | g_hd6301Memory[a + 4]);
            break;
        }
    }
    ASSERT_NE(sendAddress, 0);
    sendBytes({0x20, 0x00, 0xE4, 0x05, 0x86, 0x42, 0x7E, static_cast<uint8_t>(sendAddress >> 8),
               static_cast<uint8_t>(sendAddress)});
    receiveFor(2000);
    sendBytes({0x22, 0x00, 0xE4});
    EXPECT_EQ(receiveFor(8000), std::vector<uint8_t>{0x42});
}

TEST(IkbdFirmware, StatusInquiriesReportTheModes) {
    startFirmware();
    struct Inquiry {
        std::vector<uint8_t> setting;
        uint8_t inquiry;
        std::vector<uint8_t> reply;
    };
    const Inquiry inquiries[] = {
        {{}, 0x88, {0xF6, 0x08, 0, 0, 0, 0, 0, 0}},
        {{0x0B, 0x05, 0x07}, 0x8B, {0xF6, 0x0B, 0x05, 0x07, 0, 0, 0, 0}},
        {{0x0C, 0x02, 0x03}, 0x8C, {0xF6, 0x0C, 0x02, 0x03, 0, 0, 0, 0}},
        {{0x0F}, 0x8F, {0xF6, 0x0F, 0, 0, 0, 0, 0, 0}},
        {{0x10}, 0x90, {0xF6, 0x10, 0, 0, 0, 0, 0, 0}},
        {{0x12}, 0x92, {0xF6, 0x12, 0, 0, 0, 0, 0, 0}},
        {{0x08}, 0x92, {0xF6, 0x00, 0, 0, 0, 0, 0, 0}},
        {{0x15}, 0x95, {0xF6, 0x15, 0, 0, 0, 0, 0, 0}},
        {{0x14}, 0x94, {0xF6, 0x14, 0, 0, 0, 0, 0, 0}},
        {{0x1A}, 0x9A, {0xF6, 0x1A, 0, 0, 0, 0, 0, 0}},
        {{0x07, 0x02}, 0x87, {0xF6, 0x07, 0x02, 0, 0, 0, 0, 0}},
        {{0x09, 0x01, 0x3F, 0x00, 0xC7}, 0x89, {0xF6, 0x09, 0x01, 0x3F, 0x00, 0xC7, 0, 0}},
        {{0x0A, 0x04, 0x06}, 0x8A, {0xF6, 0x0A, 0x04, 0x06, 0, 0, 0, 0}},
    };
    for (const Inquiry& q : inquiries) {
        SCOPED_TRACE(q.inquiry);
        sendBytes(q.setting);
        receiveFor(2000);
        sendBytes({q.inquiry});
        EXPECT_EQ(receiveFor(20000), q.reply);
    }
}

}  // namespace

namespace {

// A fast mouse: every step of motion spread over a frame must be counted, in both directions.
TEST(IkbdFirmware, FastMouseLosesNoStep) {
    const int speeds[] = {150, 175};
    for (int speed : speeds) {
        SCOPED_TRACE(speed);
        startFirmware();
        mouseFrames(1, 0, 0);
        std::vector<uint8_t> bytes = mouseFrames(4, speed, -speed / 2);
        std::vector<uint8_t> back = mouseFrames(2, -speed, speed);
        std::vector<uint8_t> rest = mouseFrames(4, 0, 0);
        bytes.insert(bytes.end(), back.begin(), back.end());
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        int sumX = 0, sumY = 0;
        bool full = false;
        sumRecords(bytes, sumX, sumY, full);
        EXPECT_EQ(sumX, 4 * speed - 2 * speed);
        EXPECT_EQ(sumY, -4 * (speed / 2) + 2 * speed);
    }
}

// Button action bit 2: the buttons give key codes 0x74 (left) and 0x75 (right); relative
// records still carry the button states but no longer come for a button change alone.
TEST(IkbdFirmware, MouseButtonsActAsKeys) {
    startFirmware();
    mouseFrames(1, 0, 0);
    sendBytes({0x07, 0x04});
    receiveFor(5000);
    g_hostInput.ports[0].button = 1;
    EXPECT_EQ(mouseFrames(1, 0, 0), std::vector<uint8_t>{0x74});
    std::vector<uint8_t> moved = mouseFrames(1, 3, 0);
    moved.resize(std::min<size_t>(moved.size(), 1));
    EXPECT_EQ(moved, std::vector<uint8_t>{0xFA});  // the record shows the left button held
    mouseFrames(2, 0, 0);
    g_hostInput.ports[0].button = 0;
    EXPECT_EQ(mouseFrames(1, 0, 0), std::vector<uint8_t>{0xF4});
    g_hostInput.ports[1].button = 1;
    EXPECT_EQ(mouseFrames(1, 0, 0), std::vector<uint8_t>{0x75});
    g_hostInput.ports[1].button = 0;
    EXPECT_EQ(mouseFrames(1, 0, 0), std::vector<uint8_t>{0xF5});
    // With the mouse disabled the buttons are no keys (port 0 is then joystick 0).
    sendBytes({0x12});
    receiveFor(3000);
    g_hostInput.ports[0].button = 1;
    std::vector<uint8_t> disabled = mouseFrames(1, 0, 0);
    EXPECT_EQ(std::count(disabled.begin(), disabled.end(), 0x74), 0);
}

std::vector<uint8_t> clockAfter(const std::vector<uint8_t>& set, double hd6301Cycles) {
    std::vector<uint8_t> command = {0x1B};
    command.insert(command.end(), set.begin(), set.end());
    sendBytes(command);
    receiveFor(hd6301Cycles);
    sendBytes({0x1C});
    std::vector<uint8_t> reply = receiveFor(20000);
    if (!reply.empty()) reply.erase(reply.begin());  // the 0xFC header
    return reply;
}

TEST(IkbdFirmware, ClockCarriesIntoMonthsAndYears) {
    struct Row {
        std::vector<uint8_t> set, after;
    };
    const Row rows[] = {
        {{0x87, 0x02, 0x28, 0x23, 0x59, 0x59}, {0x87, 0x03, 0x01, 0x00, 0x00, 0x00}},
        {{0x88, 0x02, 0x28, 0x23, 0x59, 0x59}, {0x88, 0x02, 0x29, 0x00, 0x00, 0x00}},
        {{0x88, 0x02, 0x29, 0x23, 0x59, 0x59}, {0x88, 0x03, 0x01, 0x00, 0x00, 0x00}},
        {{0x90, 0x04, 0x30, 0x23, 0x59, 0x59}, {0x90, 0x05, 0x01, 0x00, 0x00, 0x00}},
        {{0x90, 0x01, 0x30, 0x23, 0x59, 0x59}, {0x90, 0x01, 0x31, 0x00, 0x00, 0x00}},
        {{0x89, 0x12, 0x31, 0x23, 0x59, 0x59}, {0x90, 0x01, 0x01, 0x00, 0x00, 0x00}},
        {{0x99, 0x12, 0x31, 0x23, 0x59, 0x59}, {0x00, 0x01, 0x01, 0x00, 0x00, 0x00}},
    };
    startFirmware();
    for (const Row& row : rows) {
        EXPECT_EQ(clockAfter(row.set, 1010000), row.after);
    }
    // Digits that are not BCD leave their digit alone: 0xFF keeps a field, 0x4F sets the tens.
    EXPECT_EQ(clockAfter({0x91, 0xFF, 0xFF, 0x4F, 0xFF, 0xF3}, 1000),
              (std::vector<uint8_t>{0x91, 0x01, 0x01, 0x40, 0x00, 0x03}));
    // RESET does not touch the clock.
    sendBytes({0x80, 0x01});
    EXPECT_EQ(receiveFor(20000), std::vector<uint8_t>{0xF1});
    sendBytes({0x1C});
    std::vector<uint8_t> reply = receiveFor(20000);
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + 5),
              (std::vector<uint8_t>{0xFC, 0x91, 0x01, 0x01, 0x40}));
}

// Joystick monitoring: a two-byte sample every rate hundredths of a second, fire buttons then
// both sticks; status inquiries are not answered in this mode; pause stops the samples.
TEST(IkbdFirmware, JoystickMonitoring) {
    startFirmware();
    g_hostInput.ports[0].device = kPortJoystick;
    g_hostInput.ports[0].directions = 0x08;
    g_hostInput.ports[0].button = 1;
    g_hostInput.ports[1].device = kPortJoystick;
    g_hostInput.ports[1].directions = 0x05;
    sendBytes({0x17, 0x05});  // every 50 ms
    receiveFor(10000);
    std::vector<uint8_t> samples = receiveFor(200000);  // 0.2 s
    ASSERT_GE(samples.size(), 6u);
    ASSERT_LE(samples.size(), 10u);
    ASSERT_EQ(samples.size() % 2, 0u);
    for (size_t i = 0; i < samples.size(); i += 2) {
        EXPECT_EQ(samples[i], 0x02);      // joystick 0's fire
        EXPECT_EQ(samples[i + 1], 0x85);  // joystick 0 right, joystick 1 up and left
    }
    sendBytes({0x94});
    std::vector<uint8_t> afterInquiry = receiveFor(60000);
    EXPECT_EQ(afterInquiry.size() % 2, 0u);
    for (uint8_t byte : afterInquiry) EXPECT_NE(byte, 0xF6);
    sendBytes({0x13});
    receiveFor(60000);
    EXPECT_TRUE(receiveFor(200000).empty());
    // Another joystick mode ends monitoring.
    sendBytes({0x15});
    receiveFor(60000);
    EXPECT_TRUE(receiveFor(200000).empty());
    sendBytes({0x94});
    EXPECT_EQ(receiveFor(20000), (std::vector<uint8_t>{0xF6, 0x15, 0, 0, 0, 0, 0, 0}));
}

// Fire button monitoring: joystick 1's fire button packed eight samples a byte, first sample in
// bit 7, as fast as the serial line carries the bytes.
TEST(IkbdFirmware, FireButtonMonitoring) {
    startFirmware();
    HostPortInput& joystick = g_hostInput.ports[1];
    joystick.device = kPortJoystick;
    sendBytes({0x18});
    receiveFor(5000);
    std::vector<uint8_t> released = receiveFor(14000);
    EXPECT_GE(released.size(), 8u);
    for (uint8_t byte : released) EXPECT_EQ(byte, 0x00);
    joystick.button = 1;
    receiveFor(3000);
    std::vector<uint8_t> pressed = receiveFor(14000);
    EXPECT_GE(pressed.size(), 8u);
    for (uint8_t byte : pressed) EXPECT_EQ(byte, 0xFF);
    // Released, then pressed: the samples, first sample first, are zeros followed by ones.
    joystick.button = 0;
    receiveFor(3000);
    runTo(g_now + 700);
    joystick.button = 1;
    std::vector<uint8_t> edge = receiveFor(6000);
    std::vector<int> bits;
    for (uint8_t byte : edge)
        for (int bit = 7; bit >= 0; --bit) bits.push_back((byte >> bit) & 1);
    ASSERT_GE(bits.size(), 24u);
    EXPECT_TRUE(std::is_sorted(bits.begin(), bits.end()));
    EXPECT_EQ(bits.front(), 0);
    EXPECT_EQ(bits.back(), 1);
    joystick.button = 0;
    // RESET leaves the mode.
    sendBytes({0x80, 0x01});
    std::vector<uint8_t> afterReset = receiveFor(30000);
    ASSERT_FALSE(afterReset.empty());
    EXPECT_EQ(afterReset.back(), 0xF1);
    EXPECT_TRUE(receiveFor(20000).empty());
}

// Joystick keycode mode: joystick 0's closure gives a cursor key pair at once, then pairs every
// T tenths until R tenths have passed, then every V tenths; fire buttons give 0x74 and 0x75.
TEST(IkbdFirmware, JoystickKeycodeMode) {
    startFirmware();
    HostPortInput& stick = g_hostInput.ports[0];
    stick.device = kPortJoystick;
    sendBytes({0x19, 0x05, 0x00, 0x02, 0x00, 0x01, 0x03});  // RX 0.5 s, TX 0.2 s, VX 0.1 s; VY 0.3 s
    receiveFor(10000);
    sendBytes({0x99});
    EXPECT_EQ(receiveFor(20000), (std::vector<uint8_t>{0xF6, 0x19, 0x05, 0x00, 0x02, 0x00, 0x01, 0x03}));
    stick.directions = 0x08;  // right
    std::vector<uint8_t> first = receiveFor(20000);
    EXPECT_EQ(first, (std::vector<uint8_t>{0x4D, 0xCD}));
    // In the next second: pairs at 0.2 and 0.4 s (before the 0.5 s breakpoint), then every 0.1 s.
    std::vector<uint8_t> held = receiveFor(1000000 - 20000);
    ASSERT_EQ(held.size() % 2, 0u);
    for (size_t i = 0; i < held.size(); i += 2) {
        EXPECT_EQ(held[i], 0x4D);
        EXPECT_EQ(held[i + 1], 0xCD);
    }
    EXPECT_GE(held.size() / 2, 6u);
    EXPECT_LE(held.size() / 2, 8u);
    // Released, nothing more; down (RY 0: every VY from the start).
    stick.directions = 0;
    receiveFor(20000);
    EXPECT_TRUE(receiveFor(300000).empty());
    stick.directions = 0x02;
    std::vector<uint8_t> down = receiveFor(700000);
    EXPECT_EQ(down, (std::vector<uint8_t>{0x50, 0xD0, 0x50, 0xD0, 0x50, 0xD0}));  // at 0, 0.3, 0.6 s
    stick.directions = 0;
    receiveFor(20000);
    stick.button = 1;
    EXPECT_EQ(receiveFor(20000), std::vector<uint8_t>{0x74});
    stick.button = 0;
    EXPECT_EQ(receiveFor(20000), std::vector<uint8_t>{0xF4});
    g_hostInput.ports[1].device = kPortJoystick;
    g_hostInput.ports[1].button = 1;
    EXPECT_EQ(receiveFor(20000), std::vector<uint8_t>{0x75});
    // A mouse command gives port 0 back to the mouse.
    sendBytes({0x08});
    receiveFor(5000);
    sendBytes({0x92});
    EXPECT_EQ(receiveFor(20000), (std::vector<uint8_t>{0xF6, 0x00, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
