// The frame end's host input poll: reads the host keyboard, mouse and joystick and hands one
// frame of it to the bridge, while the machine runs.
#include "frontend/config.h"
#include "frontend/emu_state.h"
#include "host/input.h"
#include "keyboard/ikbd_input.h"

void ikbdPollHostInput() {
    if (g_emuState != EmuStateRunning && g_emuState != EmuStateDebugRun) return;
    inputPollKeyboard();
    IkbdHostFrame frame = {};
    frame.keyState = g_keyState;
    frame.prevKeyState = g_prevKeyState;
    frame.scanCodeMap = g_scanCodeMap;
    frame.arrowForJoystick = bArrowForJoystick != 0;
    frame.hostJoystick = inputGetJoystick();
    inputPollMouse(&g_mouseReport);
    frame.mouseDx = g_mouseReport.dx;
    frame.mouseDy = g_mouseReport.dy;
    frame.mouseLeft = g_mouseReport.left != 0;
    frame.mouseRight = g_mouseReport.right != 0;
    frame.mouseLeftChanged = g_mouseReport.leftChanged != 0;
    ikbdApplyHostInput(frame);
}
