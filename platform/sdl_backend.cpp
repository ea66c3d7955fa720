// The SDL2 backend: a window with the requested client area, an SDL renderer showing the back
// buffer through a streaming texture, the keyboard state by scancode, relative mouse mode for
// exclusive mouse use, the first joysticks, and an audio callback that plays the ring.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/backend.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_backend.h"
#include "platform/input.h"
#include "platform/sdl_keymap.h"
#include "platform/sdl_window.h"

struct PfWindow {
  SDL_Window* window;
};

namespace {

struct SdlDevice {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  uint32_t textureWidth = 0;
  uint32_t textureHeight = 0;
  uint32_t textureFormat = 0;
  uint32_t refresh = 60;
};

bool s_keyboardOpen = false;
bool s_keyboardAcquired = false;
bool s_mouseOpen = false;
bool s_mouseAcquired = false;
SDL_Joystick* s_joystick = nullptr;
int32_t s_axisMinimum[2] = {-32768, -32768};
int32_t s_axisMaximum[2] = {32767, 32767};
SDL_AudioDeviceID s_audioDevice = 0;
// Without sticky focus the sound is silent while the window has no keyboard focus; the ring
// plays on (silently), so the pacing goes on as before.
bool s_bAudioKeepsPlayingInBackground = true;
std::atomic<bool> s_bAudioMuted{false};

// Called on the program's thread whenever it pumps the host events.
void sdlNoteFocus() {
  s_bAudioMuted = !s_bAudioKeepsPlayingInBackground && SDL_GetKeyboardFocus() == nullptr;
}

bool sdlStart(uint32_t subsystems) { return SDL_InitSubSystem(subsystems) == 0; }

SdlDevice* sdlDevice(PfDevice* device) { return static_cast<SdlDevice*>(device->backendData); }

// The streaming texture matching the back buffer's size and format.
bool sdlDeviceTexture(PfDevice* device) {
  SdlDevice* sdl = sdlDevice(device);
  const PfSurface& surface = device->backBuffer;
  if (sdl->texture != nullptr && sdl->textureWidth == surface.width && sdl->textureHeight == surface.height &&
      sdl->textureFormat == surface.format) {
    return true;
  }
  if (sdl->texture != nullptr) SDL_DestroyTexture(sdl->texture);
  const uint32_t format = surface.format == kPfFormatR5G6B5 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
  sdl->texture = SDL_CreateTexture(sdl->renderer, format, SDL_TEXTUREACCESS_STREAMING, static_cast<int>(surface.width),
                                   static_cast<int>(surface.height));
  sdl->textureWidth = surface.width;
  sdl->textureHeight = surface.height;
  sdl->textureFormat = surface.format;
  return sdl->texture != nullptr;
}

void sdlAudioCallback(void*, Uint8* stream, int length) {
  if (length <= 0) return;
  pfRingConsume(stream, static_cast<uint32_t>(length));
  if (s_bAudioMuted.load()) SDL_memset(stream, 0, static_cast<size_t>(length));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Window, message boxes, clock
// ---------------------------------------------------------------------------------------------

PfWindow* pfWindowCreate(const char* title, int32_t clientWidth, int32_t clientHeight) {
  if (!sdlStart(SDL_INIT_VIDEO)) return nullptr;
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, clientWidth, clientHeight,
                                        SDL_WINDOW_SHOWN);
  if (window == nullptr) return nullptr;
  return new PfWindow{window};
}

SDL_Window* pfSdlWindow(PfWindow* window) { return window != nullptr ? window->window : nullptr; }

void pfWindowDestroy(PfWindow* window) {
  if (window == nullptr) return;
  SDL_DestroyWindow(window->window);
  delete window;
}

// The box is drawn by the dialog layer in the window when the window can show dialogs, so it
// looks like the pages and works wherever the window works; before that, SDL's own box is
// tried. When no box can be shown the text goes to standard error and the answer is the safe
// one: No to a question, so nothing is done that was not confirmed.
int32_t pfMessageBox(PfWindow* window, const char* text, const char* caption, uint32_t flags) {
  const bool yesNo = (flags & 0x0F) == kPfMessageYesNo;
  if (window != nullptr && dlgBackendCanDraw(window)) return dlgMessageBox(window, text, caption, flags);
  uint32_t kind = SDL_MESSAGEBOX_INFORMATION;
  if ((flags & 0xF0) == kPfMessageIconError) kind = SDL_MESSAGEBOX_ERROR;
  if ((flags & 0xF0) == kPfMessageIconExclamation) kind = SDL_MESSAGEBOX_WARNING;
  const SDL_MessageBoxButtonData yesNoButtons[2] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kPfAnswerYes, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kPfAnswerNo, "No"},
  };
  const SDL_MessageBoxButtonData okButton = {
      SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kPfAnswerOk, "OK"};
  SDL_MessageBoxData box = {};
  box.flags = kind;
  box.window = window != nullptr ? window->window : nullptr;
  box.title = caption;
  box.message = text;
  box.numbuttons = yesNo ? 2 : 1;
  box.buttons = yesNo ? yesNoButtons : &okButton;
  int answer = -1;
  if (SDL_ShowMessageBox(&box, &answer) == 0 && (answer == kPfAnswerYes || answer == kPfAnswerNo || answer == kPfAnswerOk)) {
    return answer;
  }
  // No window yet and no system box: a window of the box's own size shows it.
  if (window == nullptr) {
    int32_t width = 0;
    int32_t height = 0;
    dlgMessageBoxSize(text, caption, flags, &width, &height);
    PfWindow* boxWindow = pfWindowCreate(caption != nullptr ? caption : "", width, height);
    SDL_Renderer* renderer = nullptr;
    if (boxWindow != nullptr) {
      renderer = SDL_CreateRenderer(boxWindow->window, -1, 0);
      if (renderer == nullptr) renderer = SDL_CreateRenderer(boxWindow->window, -1, SDL_RENDERER_SOFTWARE);
    }
    int32_t boxAnswer = 0;
    if (renderer != nullptr && dlgBackendCanDraw(boxWindow)) boxAnswer = dlgMessageBox(boxWindow, text, caption, flags);
    if (renderer != nullptr) {
      dlgBackendReleaseRenderer(renderer);
      SDL_DestroyRenderer(renderer);
    }
    pfWindowDestroy(boxWindow);
    if (boxAnswer != 0) return boxAnswer;
  }
  std::fprintf(stderr, "%s: %s%s\n", caption != nullptr ? caption : "", text != nullptr ? text : "",
               yesNo ? " (no box could be shown: answered No)" : "");
  return yesNo ? kPfAnswerNo : kPfAnswerOk;
}

uint32_t pfClockMs() { return static_cast<uint32_t>(SDL_GetTicks64()); }

void pfSleepMs(uint32_t ms) { SDL_Delay(ms); }

// ---------------------------------------------------------------------------------------------
// Display
// ---------------------------------------------------------------------------------------------

bool pfBackendAllows(PfFailPoint, uint32_t, uint32_t) { return true; }

bool pfBackendDescribeAdapters(PfAdapterDescription* adapters, uint32_t* count) {
  if (!sdlStart(SDL_INIT_VIDEO)) return false;
  const int displays = SDL_GetNumVideoDisplays();
  *count = 0;
  for (int d = 0; d < displays && *count < kPfMaxAdapters; ++d) {
    SDL_DisplayMode desktop = {};
    if (SDL_GetDesktopDisplayMode(d, &desktop) != 0) continue;
    PfAdapterDescription& adapter = adapters[(*count)++];
    adapter = PfAdapterDescription{};
    const char* name = SDL_GetDisplayName(d);
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_strlcpy(adapter.identifier.description, name != nullptr ? name : "Display", sizeof adapter.identifier.description);
    SDL_strlcpy(adapter.identifier.driver, driver != nullptr ? driver : "", sizeof adapter.identifier.driver);
    // The picture is ours to convert: the desktop shows 16-bit frames.
    const uint32_t refresh = desktop.refresh_rate > 0 ? static_cast<uint32_t>(desktop.refresh_rate) : 60;
    adapter.desktop = {static_cast<uint32_t>(desktop.w), static_cast<uint32_t>(desktop.h), refresh, kPfFormatR5G6B5};
    // Full screen is the desktop scaled: the candidate modes at the desktop's rate.
    const uint32_t sizes[2][2] = {{800, 600}, {1024, 768}};
    for (uint32_t format : {kPfFormatR5G6B5, kPfFormatX8R8G8B8}) {
      for (const auto& size : sizes) adapter.modes[adapter.modeCount++] = {size[0], size[1], refresh, format};
    }
    adapter.modes[adapter.modeCount++] = adapter.desktop;
    const uint32_t formats = pfFormatBit(kPfFormatR5G6B5) | pfFormatBit(kPfFormatX8R8G8B8);
    adapter.halWindowedFormats = adapter.halFullscreenFormats = formats;
    adapter.halTextureR5G6B5 = true;
    adapter.halCaps = {4096, 4096, true};
  }
  return true;
}

bool pfBackendWindowClientSize(PfWindow* window, uint32_t* width, uint32_t* height) {
  if (window == nullptr) return false;
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window->window, &w, &h);
  *width = static_cast<uint32_t>(std::max(w, 0));
  *height = static_cast<uint32_t>(std::max(h, 0));
  return true;
}

bool pfBackendDeviceOpen(PfDevice* device) {
  SdlDevice* sdl = new SdlDevice{};
  device->backendData = sdl;
  SDL_Window* window = device->window->window;
  if (!device->params.windowed) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  sdl->renderer = SDL_CreateRenderer(window, -1, 0);
  if (sdl->renderer == nullptr) sdl->renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  SDL_DisplayMode mode = {};
  if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) sdl->refresh = static_cast<uint32_t>(mode.refresh_rate);
  if (sdl->renderer == nullptr || !sdlDeviceTexture(device)) {
    pfBackendDeviceClose(device);
    return false;
  }
  return true;
}

void pfBackendDeviceClose(PfDevice* device) {
  SdlDevice* sdl = sdlDevice(device);
  if (sdl == nullptr) return;
  if (sdl->texture != nullptr) SDL_DestroyTexture(sdl->texture);
  dlgBackendReleaseRenderer(sdl->renderer);
  if (sdl->renderer != nullptr) SDL_DestroyRenderer(sdl->renderer);
  if (!device->params.windowed) SDL_SetWindowFullscreen(device->window->window, 0);
  delete sdl;
  device->backendData = nullptr;
}

bool pfBackendDeviceReset(PfDevice*) { return true; }

PfResult pfBackendPresent(PfDevice* device) {
  SdlDevice* sdl = sdlDevice(device);
  if (!sdlDeviceTexture(device)) return kPfFailed;
  const PfSurface& surface = device->backBuffer;
  SDL_UpdateTexture(sdl->texture, nullptr, surface.pixels.data(), surface.pitch);
  // Full screen: the mode's picture scaled over the desktop, keeping its aspect.
  SDL_RenderSetLogicalSize(sdl->renderer, static_cast<int>(surface.width), static_cast<int>(surface.height));
  SDL_SetRenderDrawColor(sdl->renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl->renderer);
  SDL_RenderCopy(sdl->renderer, sdl->texture, nullptr, nullptr);
  SDL_RenderPresent(sdl->renderer);
  return kPfOk;
}

bool pfBackendRasterStatus(PfDevice* device, bool* inVBlank) {
  // No raster position is available: the blank is taken as the first twentieth of each refresh
  // period of the clock.
  const uint64_t periodUs = 1000000 / std::max<uint32_t>(sdlDevice(device)->refresh, 1);
  const uint64_t nowUs = SDL_GetPerformanceCounter() * 1000000 / SDL_GetPerformanceFrequency();
  *inVBlank = nowUs % periodUs < periodUs / 20 + 1;
  return true;
}

PfResult pfBackendCooperativeLevel(PfDevice*) { return kPfOk; }

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------

bool pfInputCreate() {
  if (!sdlStart(SDL_INIT_EVENTS)) return false;
  sdlStart(SDL_INIT_JOYSTICK);  // without a joystick subsystem there are no controllers
  return true;
}

void pfInputRelease() { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }

PfOpenResult pfKeyboardOpen(PfWindow* window) {
  if (window == nullptr) return kPfOpenNoDevice;
  s_keyboardOpen = true;
  return kPfOpenOk;
}

void pfKeyboardClose() { s_keyboardOpen = s_keyboardAcquired = false; }

bool pfKeyboardAcquire() {
  s_keyboardAcquired = s_keyboardOpen;
  return s_keyboardAcquired;
}

void pfKeyboardUnacquire() { s_keyboardAcquired = false; }

PfInputResult pfKeyboardState(uint8_t keys[256]) {
  if (!s_keyboardAcquired) return kPfInputNotAcquired;
  SDL_PumpEvents();
  sdlNoteFocus();
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  std::fill_n(keys, 256, 0);
  for (int scancode = 0; scancode < count; ++scancode) {
    const uint8_t code = pfSdlKeyCode(scancode);
    if (state[scancode] != 0 && code != 0) keys[code] = 0x80;
  }
  return kPfInputOk;
}

PfOpenResult pfMouseOpen(PfWindow* window) {
  if (window == nullptr) return kPfOpenNoDevice;
  s_mouseOpen = true;
  return kPfOpenOk;
}

void pfMouseClose() {
  pfMouseUnacquire();
  s_mouseOpen = false;
}

bool pfMouseAcquire() {
  if (!s_mouseOpen) return false;
  s_mouseAcquired = true;
  SDL_SetRelativeMouseMode(SDL_TRUE);
  SDL_GetRelativeMouseState(nullptr, nullptr);  // motion counts from here
  return true;
}

void pfMouseUnacquire() {
  if (s_mouseAcquired) SDL_SetRelativeMouseMode(SDL_FALSE);
  s_mouseAcquired = false;
}

PfInputResult pfMouseState(PfMouseState* state) {
  if (!s_mouseAcquired) return kPfInputNotAcquired;
  SDL_PumpEvents();
  int dx = 0;
  int dy = 0;
  const Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
  *state = {};
  state->dx = dx;
  state->dy = dy;
  state->buttons[0] = (buttons & SDL_BUTTON_LMASK) != 0 ? 0x80 : 0;
  state->buttons[1] = (buttons & SDL_BUTTON_RMASK) != 0 ? 0x80 : 0;
  state->buttons[2] = (buttons & SDL_BUTTON_MMASK) != 0 ? 0x80 : 0;
  return kPfInputOk;
}

uint32_t pfJoystickCount() {
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) return 0;
  return static_cast<uint32_t>(std::max(SDL_NumJoysticks(), 0));
}

bool pfJoystickOpen(uint32_t index) {
  if (index >= pfJoystickCount()) return false;
  s_joystick = SDL_JoystickOpen(static_cast<int>(index));
  return s_joystick != nullptr;
}

void pfJoystickClose() {
  if (s_joystick != nullptr) SDL_JoystickClose(s_joystick);
  s_joystick = nullptr;
}

uint32_t pfJoystickAxisCount() {
  return s_joystick != nullptr ? static_cast<uint32_t>(std::max(SDL_JoystickNumAxes(s_joystick), 0)) : 0;
}

bool pfJoystickSetAxisRange(uint32_t axis, int32_t minimum, int32_t maximum) {
  if (axis >= pfJoystickAxisCount() || minimum >= maximum) return false;
  if (axis < 2) {
    s_axisMinimum[axis] = minimum;
    s_axisMaximum[axis] = maximum;
  }
  return true;
}

bool pfJoystickCooperate(PfWindow* window) { return s_joystick != nullptr && window != nullptr; }

bool pfJoystickAcquire() { return s_joystick != nullptr && SDL_JoystickGetAttached(s_joystick) == SDL_TRUE; }

PfInputResult pfJoystickPoll() {
  if (s_joystick == nullptr || SDL_JoystickGetAttached(s_joystick) != SDL_TRUE) return kPfInputNotAcquired;
  SDL_JoystickUpdate();
  return kPfInputOk;
}

PfInputResult pfJoystickState(PfJoystickState* state) {
  if (s_joystick == nullptr) return kPfInputFailed;
  *state = {};
  state->x = pfScaleAxis(SDL_JoystickGetAxis(s_joystick, 0), s_axisMinimum[0], s_axisMaximum[0]);
  state->y = pfScaleAxis(SDL_JoystickGetAxis(s_joystick, 1), s_axisMinimum[1], s_axisMaximum[1]);
  const int buttons = std::min(SDL_JoystickNumButtons(s_joystick), 32);
  for (int b = 0; b < buttons; ++b) state->buttons[b] = SDL_JoystickGetButton(s_joystick, b) != 0 ? 0x80 : 0;
  return kPfInputOk;
}

// ---------------------------------------------------------------------------------------------
// Sound
// ---------------------------------------------------------------------------------------------

PfAudioOpenResult pfAudioOpen(PfWindow*, const PfAudioFormat& format, bool keepPlayingInBackground) {
  s_bAudioKeepsPlayingInBackground = keepPlayingInBackground;
  s_bAudioMuted = false;
  if (format.bitsPerSample != 16 || format.channels == 0) return kPfAudioFormatRefused;
  if (!sdlStart(SDL_INIT_AUDIO)) return kPfAudioNoDevice;
  SDL_AudioSpec wanted = {};
  wanted.freq = static_cast<int>(format.sampleRate);
  wanted.format = AUDIO_S16LSB;
  wanted.channels = static_cast<Uint8>(format.channels);
  wanted.samples = 512;
  wanted.callback = sdlAudioCallback;
  SDL_AudioSpec obtained = {};
  s_audioDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  return s_audioDevice != 0 ? kPfAudioOk : kPfAudioNoDevice;
}

void pfAudioClose() {
  if (s_audioDevice != 0) SDL_CloseAudioDevice(s_audioDevice);
  s_audioDevice = 0;
}

void pfBackendRingGuard(bool locked) {
  if (s_audioDevice == 0) return;
  if (locked) {
    SDL_LockAudioDevice(s_audioDevice);
  } else {
    SDL_UnlockAudioDevice(s_audioDevice);
  }
}

bool pfBackendRingPlay() {
  if (s_audioDevice == 0) return false;
  SDL_PauseAudioDevice(s_audioDevice, 0);
  return true;
}

void pfBackendRingStop() {
  if (s_audioDevice != 0) SDL_PauseAudioDevice(s_audioDevice, 1);
}
