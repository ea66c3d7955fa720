// SDL scancodes (positions on a US keyboard) to the PC set-1 key codes the input layer reports
// (0x80 added for the E0-prefixed keys); 0 for keys without a code.
#pragma once

#include <cstdint>

uint8_t pfSdlKeyCode(int32_t scancode);
