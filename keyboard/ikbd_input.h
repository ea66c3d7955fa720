// The bridge from host input to the keyboard processor: once per frame the host's key changes
// become presses and releases in the key matrix, the host mouse becomes the mouse on port 0 and
// the ST joystick byte the joystick on port 1.
#pragma once

#include <cstdint>

enum PortDevice : uint8_t {
    kPortNone = 0,
    kPortJoystick = 1,
    kPortMouse = 2,
};

// What one joystick/mouse port holds, as the port emulation reads it.
struct HostPortInput {
    uint8_t device;      // PortDevice
    uint8_t button;      // 1 = pressed
    uint8_t directions;  // joystick: up 1, down 2, left 4, right 8
    int32_t dx;          // mouse motion since the last report, in steps
    int32_t dy;
    uint8_t newMotion;   // 1 = dx and dy are a report not yet taken over
};

struct HostInputBlock {
    HostPortInput ports[2];
};

// Size of the block in its saved byte layout.
constexpr int kHostInputBlockBytes = 28;

extern HostInputBlock g_hostInput;

// The block in its saved layout: port 0 at bytes 0-12 (device, button, directions, 0, dx, dy,
// new motion), port 1 at 13-24, bytes 25-27 zero; integers little-endian.
void hostInputToBytes(const HostInputBlock& block, uint8_t bytes[kHostInputBlockBytes]);
HostInputBlock hostInputFromBytes(const uint8_t bytes[kHostInputBlockBytes]);

// One frame of host input as the bridge reads it.
struct IkbdHostFrame {
    const uint8_t* keyState;       // 256 bytes, bit 7 = key down (this poll)
    const uint8_t* prevKeyState;   // 256 bytes, the poll before
    const uint32_t* scanCodeMap;   // 256 entries: host key code to ST scan code, 0 = not mapped
    bool arrowForJoystick;         // arrow keys and left Ctrl act as the joystick
    uint8_t hostJoystick;          // the PC joystick's ST byte (0 when unused)
    int32_t mouseDx;
    int32_t mouseDy;
    bool mouseLeft;
    bool mouseRight;
    bool mouseLeftChanged;
};

// Host key codes the bridge reads for the joystick.
constexpr int kHostKeyUp = 0xC8;
constexpr int kHostKeyDown = 0xD0;
constexpr int kHostKeyLeft = 0xCB;
constexpr int kHostKeyRight = 0xCD;
constexpr int kHostKeyLeftControl = 0x1D;

// Applies one frame of host input to the matrix and the ports.
void ikbdApplyHostInput(const IkbdHostFrame& frame);

// Called once per frame by the frame end: polls the host and applies it while running.
void ikbdPollHostInput();
