// Host input bridge: key changes to the matrix, mouse to port 0, joystick byte to port 1.
#include "keyboard/ikbd_input.h"

#include "keyboard/hd6301_io.h"

HostInputBlock g_hostInput = {};

namespace {

void putInt32(uint8_t* bytes, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t getInt32(const uint8_t* bytes) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

// Offsets of the two ports' halves in the saved layout.
constexpr int kPortOffset[2] = {0, 13};
// Offsets inside a half: device 0, button 1, directions 2, dx, dy, new motion. Port 0 has a zero
// byte at 3, so its integers start at 4; port 1's start right after its directions.
constexpr int kDxOffset[2] = {4, 3};

}  // namespace

void hostInputToBytes(const HostInputBlock& block, uint8_t bytes[kHostInputBlockBytes]) {
    for (int i = 0; i < kHostInputBlockBytes; ++i) bytes[i] = 0;
    for (int port = 0; port < 2; ++port) {
        const HostPortInput& input = block.ports[port];
        uint8_t* half = bytes + kPortOffset[port];
        half[0] = input.device;
        half[1] = input.button;
        half[2] = input.directions;
        putInt32(half + kDxOffset[port], input.dx);
        putInt32(half + kDxOffset[port] + 4, input.dy);
        half[kDxOffset[port] + 8] = input.newMotion;
    }
}

HostInputBlock hostInputFromBytes(const uint8_t bytes[kHostInputBlockBytes]) {
    HostInputBlock block = {};
    for (int port = 0; port < 2; ++port) {
        HostPortInput& input = block.ports[port];
        const uint8_t* half = bytes + kPortOffset[port];
        input.device = half[0];
        input.button = half[1];
        input.directions = half[2];
        input.dx = getInt32(half + kDxOffset[port]);
        input.dy = getInt32(half + kDxOffset[port] + 4);
        input.newMotion = half[kDxOffset[port] + 8];
    }
    return block;
}

void ikbdApplyHostInput(const IkbdHostFrame& frame) {
    // Key changes since the previous poll; host code 255 is never examined.
    for (int key = 0; key < 255; ++key) {
        uint32_t scanCode = frame.scanCodeMap[key];
        if (scanCode == 0) continue;
        bool down = frame.keyState[key] & 0x80;
        bool wasDown = frame.prevKeyState[key] & 0x80;
        if (down && !wasDown)
            ikbdSetKey(static_cast<uint8_t>(scanCode));
        else if (!down && wasDown)
            ikbdSetKey(static_cast<uint8_t>(scanCode | 0x80));
    }

    uint8_t joystick = 0;
    if (frame.arrowForJoystick) {
        if (frame.keyState[kHostKeyUp] & 0x80) joystick |= 0x01;
        if (frame.keyState[kHostKeyDown] & 0x80) joystick |= 0x02;
        if (frame.keyState[kHostKeyLeft] & 0x80) joystick |= 0x04;
        if (frame.keyState[kHostKeyRight] & 0x80) joystick |= 0x08;
        if (frame.keyState[kHostKeyLeftControl] & 0x80) joystick |= 0x80;
    }
    joystick |= frame.hostJoystick;

    HostPortInput& mousePort = g_hostInput.ports[0];
    HostPortInput& joystickPort = g_hostInput.ports[1];
    joystickPort.device = kPortJoystick;
    joystickPort.directions = joystick & 0x0F;
    joystickPort.button = joystick >> 7;
    mousePort.device = kPortMouse;
    if (frame.mouseLeftChanged) mousePort.button = frame.mouseLeft ? 1 : 0;
    // The right mouse button acts as the joystick's fire button.
    if (frame.mouseRight) joystickPort.button |= 1;
    // A report every frame, also without motion, so the quadrature spreading gets its interval.
    mousePort.dx = frame.mouseDx;
    mousePort.dy = frame.mouseDy;
    mousePort.newMotion = 1;
}
