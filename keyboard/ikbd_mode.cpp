#include "keyboard/ikbd_mode.h"

IkbdModeRecord g_ikbdMode = {
    0,    // mouse mode
    1,    // Y origin
    1,    // mouse enabled
    0,    // mouse button action
    199,  // absolute maximum Y
    319,  // absolute maximum X
    1,    // keycode delta Y
    1,    // keycode delta X
    1,    // threshold Y
    1,    // threshold X
    1,    // scale Y
    1,    // scale X
    0,    // absolute position Y
    0,    // absolute position X
    0,    // joystick mode
    1,    // joystick enabled
    0,    // reserved
};
