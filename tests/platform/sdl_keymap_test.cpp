// The positional table from SDL scancodes to PC key codes.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/sdl_keymap.h"

namespace {

// The two tests check pfSdlKeyCode in both directions: chosen scancodes must give their expected
// code, then a sweep over the whole scancode range looks for codes given twice. Unmapped keys and
// out-of-range scancodes both answer 0.
TEST(SdlKeymap, KeysByPosition) {
  struct Row {
    SDL_Scancode scancode;
    uint8_t keyCode;
  };
  // Several keys with a twin carry the twin's code plus 0x80: left Ctrl is 0x1D and right Ctrl
  // 0x9D, Return is 0x1C and keypad Enter 0x9C.
  const Row rows[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_Q, 0x10},
      {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_BACKSLASH, 0x2B},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F10, 0x44},
      {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_RCTRL, 0x9D},
      {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_LEFT, 0xCB},
      {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_PAGEUP, 0xC9},
      {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_PAUSE, 0xC5},
      {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
      {SDL_SCANCODE_UNKNOWN, 0}, {SDL_SCANCODE_F13, 0}, {SDL_SCANCODE_AUDIOPLAY, 0},
  };
  for (const Row& row : rows) EXPECT_EQ(pfSdlKeyCode(row.scancode), row.keyCode) << SDL_GetScancodeName(row.scancode);
  // One below and one past the valid range, the two places where a missing bounds check would read
  // outside a table.
  EXPECT_EQ(pfSdlKeyCode(-1), 0);
  EXPECT_EQ(pfSdlKeyCode(SDL_NUM_SCANCODES), 0);
}

TEST(SdlKeymap, NoTwoPositionsShareACodeExceptTheHashKeys) {
  int32_t users[256] = {};
  for (int32_t scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) ++users[pfSdlKeyCode(scancode)];
  // Code 0 is left out because all unmapped scancodes land there. Codes without a key pass, as
  // only an upper limit is checked.
  for (int32_t code = 1; code < 256; ++code) EXPECT_LE(users[code], code == 0x2B ? 2 : 1) << std::hex << code;
}

}  // namespace
