// The frame end's host input poll.
#include "keyboard/ikbd_input.h"

namespace {

uint8_t s_noKeys[256] = {};
uint32_t s_noScanCodes[256] = {};

}  // namespace

// The host offers no keyboard, mouse or joystick poll to the machine yet: each frame applies a
// frame without key changes, motion or joystick, so the mouse spreading still gets its report.
void ikbdPollHostInput() {
    IkbdHostFrame frame = {};
    frame.keyState = s_noKeys;
    frame.prevKeyState = s_noKeys;
    frame.scanCodeMap = s_noScanCodes;
    ikbdApplyHostInput(frame);
}
