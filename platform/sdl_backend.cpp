// The SDL2 backend: a window with the requested client area (on a real display only), the
// displays and their modes as SDL lists them, an SDL renderer showing the back buffer through a
// streaming texture (with vertical sync when asked for), the keyboard state by scancode and
// every key and button change in order, relative mouse mode for exclusive mouse use, the first
// joysticks, and an audio callback that plays the ring.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_backend.h"
#include "platform/input.h"
#include "platform/sdl_keymap.h"
#include "platform/sdl_window.h"

struct PfWindow {
  SDL_Window* window;
  int pageWidth;  // the client size asked for
  int pageHeight;
};

namespace {

struct SdlDevice {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  uint32_t textureWidth = 0;
  uint32_t textureHeight = 0;
  uint32_t textureFormat = 0;
  uint32_t refresh = 0;  // Hz of the mode shown; 0 when the display gives none
  bool vsync = false;    // presents wait for the vertical blank
};

// The presses and releases since the last hand-over, recorded by an event watch as SDL queues
// the events (whoever reads them later: the dialog layer or nobody). A full queue drops what
// comes after; the state read by the next poll is still right.
constexpr uint32_t kSdlChangeCapacity = 512;
PfInputChange s_changes[kSdlChangeCapacity];
uint32_t s_changeFirst = 0;
uint32_t s_changeCount = 0;
bool s_changeWatchAdded = false;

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

std::string s_windowError;

// The video subsystem on a real display. Without one SDL falls back to its drivers that show
// nothing (offscreen, dummy): a window there would wait for input nobody can give, so they are
// taken only when SDL_VIDEODRIVER asks for them.
bool sdlStartVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  if (!sdlStart(SDL_INIT_VIDEO)) {
    s_windowError = SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const bool invisible = driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
  if (!invisible || (asked != nullptr && asked[0] != '\0')) return true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || x11[0] == '\0') && (wayland == nullptr || wayland[0] == '\0')) {
    s_windowError = "neither DISPLAY nor WAYLAND_DISPLAY is set";
  } else {
    s_windowError = std::string("no X11 or Wayland server answers (DISPLAY=") + (x11 != nullptr ? x11 : "") +
                    ", WAYLAND_DISPLAY=" + (wayland != nullptr ? wayland : "") + ")";
  }
  return false;
}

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

void sdlDropChanges(uint8_t device) {
  PfInputChange kept[kSdlChangeCapacity];
  uint32_t count = 0;
  for (uint32_t i = 0; i < s_changeCount; ++i) {
    const PfInputChange& change = s_changes[(s_changeFirst + i) % kSdlChangeCapacity];
    if (change.device != device) kept[count++] = change;
  }
  std::copy_n(kept, count, s_changes);
  s_changeFirst = 0;
  s_changeCount = count;
}

void sdlRecordChange(uint8_t device, uint8_t code, bool down) {
  if (s_changeCount >= kSdlChangeCapacity) return;
  s_changes[(s_changeFirst + s_changeCount) % kSdlChangeCapacity] = {device, code, static_cast<uint8_t>(down ? 1 : 0)};
  ++s_changeCount;
}

int sdlChangeWatch(void*, SDL_Event* event) {
  switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Auto-repeat is the host's: the ST's keyboard repeats by itself.
      if (!s_keyboardAcquired || event->key.repeat != 0) break;
      const uint8_t code = pfSdlKeyCode(event->key.keysym.scancode);
      if (code != 0) sdlRecordChange(kPfChangeKey, code, event->type == SDL_KEYDOWN);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (!s_mouseAcquired) break;
      const uint8_t button = event->button.button == SDL_BUTTON_LEFT    ? 0
                             : event->button.button == SDL_BUTTON_RIGHT ? 1
                             : event->button.button == SDL_BUTTON_MIDDLE ? 2
                                                                         : 0xFF;
      if (button != 0xFF) sdlRecordChange(kPfChangeMouseButton, button, event->type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    default:
      break;
  }
  return 1;
}

void sdlWatchChanges() {
  if (s_changeWatchAdded) return;
  SDL_AddEventWatch(sdlChangeWatch, nullptr);
  s_changeWatchAdded = true;
}

void sdlAudioCallback(void*, Uint8* stream, int length) {
  if (length <= 0) return;
  pfRingConsume(stream, static_cast<uint32_t>(length));
  if (s_bAudioMuted.load()) SDL_memset(stream, 0, static_cast<size_t>(length));
}

// A box before any window exists: a window of the box's own size shows it; 0 when none can.
int32_t sdlOwnWindowMessageBox(const char* text, const char* caption, uint32_t flags) {
  int32_t width = 0;
  int32_t height = 0;
  dlgMessageBoxSize(text, caption, flags, &width, &height);
  PfWindow* boxWindow = pfWindowCreate(caption != nullptr ? caption : "", width, height);
  SDL_Renderer* renderer = nullptr;
  if (boxWindow != nullptr) {
    renderer = SDL_CreateRenderer(boxWindow->window, -1, 0);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(boxWindow->window, -1, SDL_RENDERER_SOFTWARE);
  }
  int32_t answer = 0;
  if (renderer != nullptr && dlgBackendCanDraw(boxWindow)) answer = dlgMessageBox(boxWindow, text, caption, flags);
  if (renderer != nullptr) {
    dlgBackendReleaseRenderer(renderer);
    SDL_DestroyRenderer(renderer);
  }
  pfWindowDestroy(boxWindow);
  return answer;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Window, message boxes, clock
// ---------------------------------------------------------------------------------------------

PfWindow* pfWindowCreate(const char* title, int32_t clientWidth, int32_t clientHeight) {
  if (!sdlStartVideo()) return nullptr;
  SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, clientWidth, clientHeight,
                                        SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    s_windowError = SDL_GetError();
    return nullptr;
  }
  s_windowError.clear();
  PfWindow* created = new PfWindow{window, clientWidth, clientHeight};
  SDL_SetWindowData(window, "kalmo", created);
  return created;
}

bool pfSdlPageScaled(SDL_Window* window, int* pageWidth, int* pageHeight, SDL_Rect* onScreen) {
  const PfWindow* page = window != nullptr ? static_cast<const PfWindow*>(SDL_GetWindowData(window, "kalmo")) : nullptr;
  if (page == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) return false;
  int width = 0;
  int height = 0;
  SDL_Renderer* renderer = SDL_GetRenderer(window);
  if (renderer == nullptr || SDL_GetRendererOutputSize(renderer, &width, &height) != 0) SDL_GetWindowSize(window, &width, &height);
  if (width <= 0 || height <= 0 || page->pageWidth <= 0 || page->pageHeight <= 0) return false;
  *pageWidth = page->pageWidth;
  *pageHeight = page->pageHeight;
  // The largest size of the page's aspect that fits, in the middle.
  const int64_t scaledWidth = std::min<int64_t>(width, static_cast<int64_t>(height) * page->pageWidth / page->pageHeight);
  const int64_t scaledHeight = std::min<int64_t>(height, static_cast<int64_t>(width) * page->pageHeight / page->pageWidth);
  onScreen->w = static_cast<int>(scaledWidth);
  onScreen->h = static_cast<int>(scaledHeight);
  onScreen->x = (width - onScreen->w) / 2;
  onScreen->y = (height - onScreen->h) / 2;
  return true;
}

const char* pfWindowError() { return s_windowError.c_str(); }

SDL_Window* pfSdlWindow(PfWindow* window) { return window != nullptr ? window->window : nullptr; }

void pfWindowDestroy(PfWindow* window) {
  if (window == nullptr) return;
  SDL_DestroyWindow(window->window);
  delete window;
}

// The box is drawn by the dialog layer in the window when the window can show dialogs, so it
// looks like the pages and works wherever the window works; before that, in a window of the
// box's own size. Both are the dialog layer's modal loop, which a termination signal ends (the
// system box of SDL waits in a helper process that no signal reaches). When no box can be shown,
// or the program is ending, the text goes to standard error and the answer is the safe one: No
// to a question, so nothing is done that was not confirmed.
int32_t pfMessageBox(PfWindow* window, const char* text, const char* caption, uint32_t flags) {
  const bool yesNo = (flags & 0x0F) == kPfMessageYesNo;
  if (!pfQuitRequested()) {
    if (window != nullptr && dlgBackendCanDraw(window)) return dlgMessageBox(window, text, caption, flags);
    if (window == nullptr) {
      const int32_t answer = sdlOwnWindowMessageBox(text, caption, flags);
      if (answer != 0) return answer;
    }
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

// The display mode as the display layer numbers formats: 16-bit RGB565 is R5G6B5; every other
// format is shown from an X8R8G8B8 picture, which the renderer converts.
PfDisplayMode sdlDisplayMode(const SDL_DisplayMode& mode) {
  const uint32_t format = mode.format == SDL_PIXELFORMAT_RGB565 ? kPfFormatR5G6B5 : kPfFormatX8R8G8B8;
  return {static_cast<uint32_t>(std::max(mode.w, 0)), static_cast<uint32_t>(std::max(mode.h, 0)),
          static_cast<uint32_t>(std::max(mode.refresh_rate, 0)), mode.format == SDL_PIXELFORMAT_UNKNOWN ? kPfFormatUnknown : format};
}

// One adapter a display: its desktop mode, the modes of its own list with their formats and
// refresh rates (0 where the display gives none), and what the renderer can do: it shows
// pictures of both formats in a window and full screen in the formats the list holds; textures
// are the display layer's own (kept in memory and drawn by it), up to its limit of 8192 pixels.
bool pfBackendDescribeAdapters(PfAdapterDescription* adapters, uint32_t* count) {
  if (!sdlStartVideo()) return false;
  const int displays = SDL_GetNumVideoDisplays();
  *count = 0;
  for (int d = 0; d < displays && *count < kPfMaxAdapters; ++d) {
    PfAdapterDescription& adapter = adapters[*count];
    adapter = PfAdapterDescription{};
    const char* name = SDL_GetDisplayName(d);
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_strlcpy(adapter.identifier.description, name != nullptr ? name : "Display", sizeof adapter.identifier.description);
    SDL_strlcpy(adapter.identifier.driver, driver != nullptr ? driver : "", sizeof adapter.identifier.driver);
    SDL_DisplayMode desktop = {};
    if (SDL_GetDesktopDisplayMode(d, &desktop) == 0) adapter.desktop = sdlDisplayMode(desktop);
    uint32_t fullscreenFormats = 0;
    const int modes = SDL_GetNumDisplayModes(d);
    for (int m = 0; m < modes && adapter.modeCount < kPfMaxAdapterModes; ++m) {
      SDL_DisplayMode mode = {};
      if (SDL_GetDisplayMode(d, m, &mode) != 0) continue;
      const PfDisplayMode listed = sdlDisplayMode(mode);
      if (listed.format == kPfFormatUnknown) continue;
      adapter.modes[adapter.modeCount++] = listed;
      fullscreenFormats |= pfFormatBit(listed.format);
    }
    adapter.halWindowedFormats = pfFormatBit(kPfFormatR5G6B5) | pfFormatBit(kPfFormatX8R8G8B8);
    adapter.halFullscreenFormats = fullscreenFormats;
    adapter.halTextureR5G6B5 = true;
    adapter.halCaps = {8192, 8192, true};
    ++*count;
  }
  return true;
}

bool pfBackendWindowClientSize(PfWindow* window, uint32_t* width, uint32_t* height) {
  if (window == nullptr) return false;
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window->window, &w, &h);
  // Full screen: what is laid out in the window (the pages, their boxes) keeps the page's size.
  SDL_Rect onScreen = {};
  pfSdlPageScaled(window->window, &w, &h, &onScreen);
  *width = static_cast<uint32_t>(std::max(w, 0));
  *height = static_cast<uint32_t>(std::max(h, 0));
  return true;
}

// Full screen: the display mode of the present parameters (its size, format and refresh rate) as
// an exclusive mode, or the desktop itself when the mode is the desktop's size.
void sdlEnterFullscreen(PfDevice* device) {
  SDL_Window* window = device->window->window;
  const int display = static_cast<int>(device->adapter);
  SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  SDL_DisplayMode desktop = {};
  SDL_DisplayMode wanted = {};
  wanted.w = static_cast<int>(device->params.backBufferWidth);
  wanted.h = static_cast<int>(device->params.backBufferHeight);
  wanted.refresh_rate = static_cast<int>(device->params.refreshRate);
  wanted.format = device->params.backBufferFormat == kPfFormatR5G6B5 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
  SDL_DisplayMode chosen = {};
  const bool listed = SDL_GetClosestDisplayMode(display, &wanted, &chosen) != nullptr && chosen.w == wanted.w && chosen.h == wanted.h;
  if (SDL_GetDesktopDisplayMode(display, &desktop) == 0 && desktop.w == wanted.w && desktop.h == wanted.h) {
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  if (listed && SDL_SetWindowDisplayMode(window, &chosen) == 0 && SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0) return;
  // A mode the display refuses: the desktop, the picture scaled into it.
  SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool pfBackendDeviceOpen(PfDevice* device) {
  SdlDevice* sdl = new SdlDevice{};
  device->backendData = sdl;
  SDL_Window* window = device->window->window;
  if (!device->params.windowed) sdlEnterFullscreen(device);
  // The present interval of one vertical blank: presents wait for it.
  const uint32_t vsync = device->params.presentIntervalOne ? SDL_RENDERER_PRESENTVSYNC : 0;
  sdl->renderer = SDL_CreateRenderer(window, -1, vsync);
  if (sdl->renderer == nullptr) sdl->renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | vsync);
  if (sdl->renderer == nullptr) sdl->renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  SDL_RendererInfo info = {};
  if (sdl->renderer != nullptr && SDL_GetRendererInfo(sdl->renderer, &info) == 0) {
    sdl->vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  }
  SDL_DisplayMode mode = {};
  if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) sdl->refresh = static_cast<uint32_t>(mode.refresh_rate);
  if (!device->params.windowed && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) {
    SDL_DisplayMode desktop = {};
    if (SDL_GetDesktopDisplayMode(static_cast<int>(device->adapter), &desktop) == 0) {
      sdl->refresh = static_cast<uint32_t>(std::max(desktop.refresh_rate, 0));
    }
  }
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

// A vertical blank exists when presents wait for one and the display names its refresh rate; a
// virtual X server names none, and a driver that refuses vertical sync leaves the flag clear.
bool pfBackendHasVBlank(PfDevice* device) {
  const SdlDevice* sdl = sdlDevice(device);
  return sdl != nullptr && sdl->vsync && sdl->refresh > 0;
}

bool pfBackendRasterStatus(PfDevice* device, bool* inVBlank) {
  if (!pfBackendHasVBlank(device)) return false;
  // No raster position is available: the blank is taken as the first twentieth of each refresh
  // period of the clock.
  const uint64_t periodUs = 1000000 / sdlDevice(device)->refresh;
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
  sdlWatchChanges();
  s_keyboardOpen = true;
  return kPfOpenOk;
}

void pfKeyboardClose() { s_keyboardOpen = s_keyboardAcquired = false; }

bool pfKeyboardAcquire() {
  if (!s_keyboardAcquired) sdlDropChanges(kPfChangeKey);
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
  sdlWatchChanges();
  s_mouseOpen = true;
  return kPfOpenOk;
}

void pfMouseClose() {
  pfMouseUnacquire();
  s_mouseOpen = false;
}

bool pfMouseAcquire() {
  if (!s_mouseOpen) return false;
  if (!s_mouseAcquired) sdlDropChanges(kPfChangeMouseButton);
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

uint32_t pfInputChanges(PfInputChange* changes, uint32_t capacity) {
  const uint32_t count = std::min(capacity, s_changeCount);
  for (uint32_t i = 0; i < count; ++i) changes[i] = s_changes[(s_changeFirst + i) % kSdlChangeCapacity];
  s_changeFirst = (s_changeFirst + count) % kSdlChangeCapacity;
  s_changeCount -= count;
  return count;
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
