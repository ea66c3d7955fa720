// The host input bridge with injected host state: key edges into the matrix, the joystick byte
// into port 1, the mouse report into port 0; and the saved layout of the host input block.
#include <gtest/gtest.h>

#include "hd6301_fixture.h"
#include "frontend/emu_state.h"
#include "host/input.h"
#include "keyboard/ikbd_input.h"
#include "platform/headless.h"
#include "platform/window.h"

using namespace kbdtest;

namespace {

struct HostState {
    uint8_t keys[256] = {};
    uint8_t previous[256] = {};
    uint32_t map[256] = {};
    IkbdHostFrame frame = {};

    HostState() {
        for (int k = 1; k <= 0x36; ++k) map[k] = static_cast<uint32_t>(k);  // Esc .. right Shift
        map[0xB7] = 0x62;  // SysRq to ST Help, which shares its matrix bit with F10 (0x44)
        map[0x44] = 0x44;
        map[0xC8] = 0x48;  // Up
        frame.keyState = keys;
        frame.prevKeyState = previous;
        frame.scanCodeMap = map;
    }
    // One host poll: the previous state takes the current one, then keys change.
    void poll(std::initializer_list<int> down, std::initializer_list<int> up) {
        for (int k = 0; k < 256; ++k) previous[k] = keys[k];
        for (int k : down) keys[k] = 0x80;
        for (int k : up) keys[k] = 0;
        ikbdApplyHostInput(frame);
    }
};

uint8_t matrixBit(uint8_t scanCode) {
    const KeyMatrixEntry& entry = keyMatrixTable[scanCode];
    return g_hd6301Memory[0x30 + entry.column] & entry.rowMask;
}

TEST(IkbdInput, KeyEdgesBecomePressesAndReleases) {
    startProcessor();
    HostState host;
    host.poll({0x1E}, {});  // A held
    EXPECT_EQ(matrixBit(0x1E), 0);
    host.poll({}, {});      // still held: nothing new
    EXPECT_EQ(matrixBit(0x1E), 0);
    // A press the matrix already released (a reset) is not repeated while the key stays down.
    ikbdReset();
    host.poll({}, {});
    EXPECT_NE(matrixBit(0x1E), 0);
    host.poll({}, {0x1E});
    EXPECT_NE(matrixBit(0x1E), 0);
    // Unmapped keys and host code 255 change nothing.
    uint8_t matrix[16];
    for (int i = 0; i < 16; ++i) matrix[i] = g_hd6301Memory[0x31 + i];
    host.map[0xFF] = 0x1E;
    host.poll({0x58, 0xFF}, {});
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g_hd6301Memory[0x31 + i], matrix[i]);
    // A key pressed and released between two polls is never seen.
    host.keys[0x10] = 0;
    host.poll({}, {});
    EXPECT_NE(matrixBit(0x10), 0);
}

TEST(IkbdInput, SharedMatrixPositionReleasedByEither) {
    startProcessor();
    HostState host;
    host.poll({0x44, 0xB7}, {});
    EXPECT_EQ(matrixBit(0x44), 0);
    host.poll({}, {0xB7});
    EXPECT_NE(matrixBit(0x44), 0);  // F10 is still held, but the shared bit is released
}

TEST(IkbdInput, JoystickFromArrowsAndHost) {
    struct Case {
        const char* name;
        bool arrows;
        std::initializer_list<int> keys;
        uint8_t hostJoystick;
        bool rightButton;
        uint8_t directions;
        uint8_t button;
    };
    const Case cases[] = {
        {"up and fire from the keyboard", true, {0xC8, 0x1D}, 0x00, false, 0x01, 1},
        {"host stick ORed in", true, {0xCB}, 0x0A, false, 0x0E, 0},
        {"arrows ignored when off", false, {0xC8, 0xD0, 0x1D}, 0x00, false, 0x00, 0},
        {"host fire", false, {}, 0x81, false, 0x01, 1},
        {"right mouse button fires", false, {}, 0x00, true, 0x00, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startProcessor();
        HostState host;
        host.frame.arrowForJoystick = c.arrows;
        host.frame.hostJoystick = c.hostJoystick;
        host.frame.mouseRight = c.rightButton;
        host.poll(c.keys, {});
        EXPECT_EQ(g_hostInput.ports[1].device, kPortJoystick);
        EXPECT_EQ(g_hostInput.ports[1].directions, c.directions);
        EXPECT_EQ(g_hostInput.ports[1].button, c.button);
    }
}

TEST(IkbdInput, MouseReportEveryFrame) {
    startProcessor();
    HostState host;
    host.frame.mouseDx = 7;
    host.frame.mouseDy = -3;
    host.frame.mouseLeft = true;
    host.frame.mouseLeftChanged = true;
    host.poll({}, {});
    const HostPortInput& mouse = g_hostInput.ports[0];
    EXPECT_EQ(mouse.device, kPortMouse);
    EXPECT_EQ(mouse.dx, 7);
    EXPECT_EQ(mouse.dy, -3);
    EXPECT_EQ(mouse.newMotion, 1);
    EXPECT_EQ(mouse.button, 1);
    // The left button changes port 0 only in frames where it changed.
    host.frame.mouseLeft = false;
    host.frame.mouseLeftChanged = false;
    host.frame.mouseDx = host.frame.mouseDy = 0;
    g_hostInput.ports[0].newMotion = 0;
    host.poll({}, {});
    EXPECT_EQ(mouse.button, 1);
    EXPECT_EQ(mouse.newMotion, 1);  // a report without motion still arrives
    EXPECT_EQ(mouse.dx, 0);
    host.frame.mouseLeftChanged = true;
    host.poll({}, {});
    EXPECT_EQ(mouse.button, 0);
}

// The frame end's poll reads the host devices through the input layer, and only while the
// machine runs: in the menu the matrix and the ports keep what they had.
TEST(IkbdInput, FrameEndPollReadsTheHostWhileRunning) {
    startProcessor();
    pfHeadlessReset();
    PfWindow* window = pfWindowCreate("test", 800, 600);
    ASSERT_TRUE(inputInit(window));
    inputAcquire();
    g_hostInput = {};
    g_pfHeadless.keys[0x1E] = 0x80;  // A
    g_pfHeadless.mouseDx = 7;
    g_pfHeadless.mouseButtons[1] = 0x80;  // right button: the joystick's fire

    g_emuState = EmuStateMenu;
    ikbdPollHostInput();
    EXPECT_NE(matrixBit(0x1E), 0);
    EXPECT_EQ(g_hostInput.ports[0].device, kPortNone);

    g_emuState = EmuStateRunning;
    ikbdPollHostInput();
    EXPECT_EQ(matrixBit(0x1E), 0);
    EXPECT_EQ(g_hostInput.ports[0].device, kPortMouse);
    EXPECT_EQ(g_hostInput.ports[0].dx, 7);
    EXPECT_EQ(g_hostInput.ports[0].newMotion, 1);
    EXPECT_EQ(g_hostInput.ports[1].device, kPortJoystick);
    EXPECT_EQ(g_hostInput.ports[1].button, 1);

    g_pfHeadless.keys[0x1E] = 0;
    g_emuState = EmuStateDebugRun;
    ikbdPollHostInput();
    EXPECT_NE(matrixBit(0x1E), 0);  // released
    EXPECT_EQ(g_hostInput.ports[0].dx, 0);  // a motionless report still arrives

    g_emuState = EmuStateMenu;
    inputShutdown();
    pfWindowDestroy(window);
}

TEST(IkbdInput, HostInputBlockLayout) {
    HostInputBlock block = {};
    block.ports[0] = {kPortMouse, 1, 0x05, -2, 0x01020304, 1};
    block.ports[1] = {kPortJoystick, 1, 0x0A, 0x11223344, -1, 0};
    uint8_t bytes[kHostInputBlockBytes];
    hostInputToBytes(block, bytes);
    const uint8_t expected[kHostInputBlockBytes] = {
        2, 1, 0x05, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 1,
        1, 1, 0x0A, 0x44, 0x33, 0x22, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    for (int i = 0; i < kHostInputBlockBytes; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;
    HostInputBlock back = hostInputFromBytes(bytes);
    for (int port = 0; port < 2; ++port) {
        EXPECT_EQ(back.ports[port].device, block.ports[port].device);
        EXPECT_EQ(back.ports[port].button, block.ports[port].button);
        EXPECT_EQ(back.ports[port].directions, block.ports[port].directions);
        EXPECT_EQ(back.ports[port].dx, block.ports[port].dx);
        EXPECT_EQ(back.ports[port].dy, block.ports[port].dy);
        EXPECT_EQ(back.ports[port].newMotion, block.ports[port].newMotion);
    }
}

}  // namespace
