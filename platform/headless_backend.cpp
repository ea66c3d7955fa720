// The headless backend: every answer comes from g_pfHeadless, every action is recorded there.
#include <algorithm>

#include "platform/backend.h"
#include "platform/headless.h"

// Tests write this object directly and the functions below read it at each call, so a change takes
// effect at the next call.
PfHeadlessState g_pfHeadless;

// Keeps the size given at creation. pfBackendWindowClientSize reads it from here, so a later
// change to windowClientWidth in the state does not resize an existing window.
struct PfWindow {
  uint32_t width;
  uint32_t height;
};

namespace {

// These flags live outside g_pfHeadless, so pfHeadlessReset has to clear them separately.
// s_inputCreated gates the opens, the other three gate acquiring and reading.
bool s_inputCreated = false;
bool s_keyboardOpen = false;
bool s_mouseOpen = false;
bool s_joystickOpen = false;
// Filled by pfJoystickOpen and narrowed per axis by pfJoystickSetAxisRange. pfJoystickState reads
// only entries 0 and 1.
int32_t s_axisMinimum[8] = {};
int32_t s_axisMaximum[8] = {};

// The device plays what the fake clock says it has had time for since it last caught up.
void headlessAudioCatchUp() {
  PfHeadlessState& h = g_pfHeadless;
  // Unsigned subtraction stays right when the millisecond clock wraps past its maximum.
  const uint32_t elapsed = h.clockMs - h.audioClockMs;
  // The time is marked as used before the early return, so time that passes while the ring is
  // stopped is not played later.
  h.audioClockMs = h.clockMs;
  if (!h.audioFollowsClock || !h.ringPlaying || pfRingSize() == 0) return;
  // The remainder carries thousandths of a sample between calls. One step of 1 ms gives 44100 /
  // 1000 = 44 samples and carries 100, so ten such steps give 441 samples and not 440.
  const uint64_t scaled = static_cast<uint64_t>(elapsed) * 44100 + h.audioClockRemainder;
  h.audioClockRemainder = static_cast<uint32_t>(scaled % 1000);
  const uint64_t samples = scaled / 1000;
  std::vector<uint8_t> out(4096);
  // A stereo sample takes 4 bytes. For 100 ms that is 4410 samples or 17640 bytes, taken as four
  // chunks of 4096 and one of 1256.
  for (uint64_t left = samples * 4; left > 0;) {
    const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(left, out.size()));
    pfRingConsume(out.data(), chunk);
    left -= chunk;
  }
}

// Counts down an injected failure: a count of 2 answers true twice and false from then on. Zero or
// a negative count injects nothing and is left as it is.
bool consumeCount(int32_t& count) {
  if (count <= 0) return false;
  --count;
  return true;
}

}  // namespace

void pfHeadlessReset() {
  g_pfHeadless = PfHeadlessState{};
  s_inputCreated = s_keyboardOpen = s_mouseOpen = s_joystickOpen = false;
  pfRingRelease();
}

void pfHeadlessPlay(uint32_t bytes) {
  // A stopped or missing ring consumes nothing, so the play cursor stays where it is.
  if (!g_pfHeadless.ringPlaying || pfRingSize() == 0) return;
  std::vector<uint8_t> out(bytes);
  pfRingConsume(out.data(), bytes);
}

// Returns a copy, so what is written to the ring afterwards does not change a result a test
// already holds.
std::vector<uint8_t> pfHeadlessRing() { return std::vector<uint8_t>(pfRingBytes(), pfRingBytes() + pfRingSize()); }

// ---------------------------------------------------------------------------------------------
// Window, message boxes, clock
// ---------------------------------------------------------------------------------------------

PfWindow* pfWindowCreate(const char*, int32_t clientWidth, int32_t clientHeight) {
  // Sizes of zero or less are refused before the casts below, where -1 would turn into 4294967295.
  if (g_pfHeadless.failWindowCreate || clientWidth <= 0 || clientHeight <= 0) return nullptr;
  g_pfHeadless.windowClientWidth = static_cast<uint32_t>(clientWidth);
  g_pfHeadless.windowClientHeight = static_cast<uint32_t>(clientHeight);
  // The caller owns the window and gives it back through pfWindowDestroy.
  return new PfWindow{static_cast<uint32_t>(clientWidth), static_cast<uint32_t>(clientHeight)};
}

const char* pfWindowError() { return g_pfHeadless.failWindowCreate ? "no display (refused by the test)" : ""; }

void pfWindowDestroy(PfWindow* window) { delete window; }

int32_t pfMessageBox(PfWindow* window, const char* text, const char* caption, uint32_t flags) {
  // Null text or caption is logged as empty, because a std::string cannot be built from a null
  // pointer.
  g_pfHeadless.messages.push_back({window, text != nullptr ? text : "", caption != nullptr ? caption : "", flags});
  if (g_pfHeadless.messageAnswers.empty()) return kPfAnswerOk;
  // Answers are used up from the front, one for each box.
  const int32_t answer = g_pfHeadless.messageAnswers.front();
  g_pfHeadless.messageAnswers.erase(g_pfHeadless.messageAnswers.begin());
  return answer;
}

uint32_t pfClockMs() { return g_pfHeadless.clockMs; }

void pfSleepMs(uint32_t ms) {
  g_pfHeadless.sleeps.push_back(ms);
  g_pfHeadless.clockMs += ms;
  // The audio catches up before onSleep runs, so the callback sees the ring as it stands after the
  // sleep.
  headlessAudioCatchUp();
  if (g_pfHeadless.onSleep) g_pfHeadless.onSleep(ms);
}

// ---------------------------------------------------------------------------------------------
// Display
// ---------------------------------------------------------------------------------------------

bool pfBackendAllows(PfFailPoint point, uint32_t a, uint32_t b) {
  PfHeadlessState& h = g_pfHeadless;
  // True lets the operation go on, false makes it fail. Asking can have effects: some points count
  // the call or use up one injected failure, so ask once per operation.
  switch (point) {
    case kPfFailDeviceCreate: return !h.failDeviceCreate;
    case kPfFailTextureCreate: {
      // Tested before the pool, so a refused width fails in system memory as well. For this point
      // a is the width and b the pool.
      if (h.refuseTextureWidth != 0 && a == h.refuseTextureWidth) return false;
      if (b == kPfPoolSystemMem) return !h.failSystemPoolTextures;
      if (h.failDefaultPoolTextures) return false;
      // With a limit of 3, a texture is refused once the device's count has reached 3, and a limit
      // of 0 refuses them all. Without an open device there is no count to compare, so the limit
      // does not apply.
      if (h.defaultPoolTextureLimit >= 0 && h.device != nullptr &&
          h.device->defaultPoolTextures >= h.defaultPoolTextureLimit) {
        return false;
      }
      return true;
    }
    case kPfFailTextureLock: return !h.failTextureLock;
    case kPfFailBackBuffer: return !h.failBackBuffer;
    case kPfFailSurfaceLock: return !h.failSurfaceLock;
    case kPfFailCopyRect: return true;
    case kPfFailDrawQuad: return !h.failDrawQuad;
    case kPfFailClear: return true;
    case kPfFailRingLock: return !consumeCount(h.ringLockLosses);
    case kPfFailRingLockOther: return !consumeCount(h.ringLockFailures);
    case kPfFailRingRestore:
      // Counted before the answer, so refused restores show up in the total too.
      ++h.ringRestores;
      return !h.failRingRestore;
    case kPfFailPlayCursor:
      ++h.playCursorQueries;
      if (h.audioFollowsClock && h.ringPlaying) {
        // Time has to pass here, or a writer that polls for room without sleeping would wait for
        // ever.
        h.clockMs += 1;
        headlessAudioCatchUp();
      }
      // Runs after the cursor has moved and before the answer is chosen, so the callback can still
      // set failPlayCursor for this same query.
      if (h.onPlayCursor) h.onPlayCursor();
      return !h.failPlayCursor;
    case kPfFailRingCreate: return !h.failRingCreate;
  }
  return true;
}

bool pfBackendDescribeAdapters(PfAdapterDescription* adapters, uint32_t* count) {
  if (g_pfHeadless.failDisplayCreate) return false;
  *count = static_cast<uint32_t>(std::min<size_t>(g_pfHeadless.adapters.size(), kPfMaxAdapters));
  // The caller's array needs room for kPfMaxAdapters entries; adapters beyond that number are
  // dropped.
  std::copy_n(g_pfHeadless.adapters.begin(), *count, adapters);
  return true;
}

bool pfBackendWindowClientSize(PfWindow* window, uint32_t* width, uint32_t* height) {
  if (window == nullptr) return false;
  *width = window->width;
  *height = window->height;
  return true;
}

bool pfBackendDeviceOpen(PfDevice* device) {
  // Kept so that pfBackendAllows can read the device's texture count. The device stays the
  // caller's.
  g_pfHeadless.device = device;
  return true;
}

void pfBackendDeviceClose(PfDevice* device) {
  // Closing a device that is no longer the registered one leaves the newer one in place.
  if (g_pfHeadless.device == device) g_pfHeadless.device = nullptr;
}

bool pfBackendDeviceReset(PfDevice*) {
  ++g_pfHeadless.resets;
  if (g_pfHeadless.failReset) return false;
  // A successful reset ends whatever lost state the test had set; a failed one leaves it standing.
  g_pfHeadless.cooperativeLevel = kPfOk;
  return true;
}

PfResult pfBackendPresent(PfDevice* device) {
  // A failed present is neither counted nor recorded.
  if (consumeCount(g_pfHeadless.presentFailures)) return kPfDeviceLost;
  const PfSurface& surface = device->backBuffer;
  ++g_pfHeadless.presentCount;
  // Each kept frame copies the whole back buffer, so a long run can switch this off and still have
  // presentCount.
  if (g_pfHeadless.keepPresentedFrames)
    g_pfHeadless.presented.push_back({surface.width, surface.height, surface.format, surface.pixels});
  return kPfOk;
}

bool pfBackendRasterStatus(PfDevice*, bool* inVBlank) {
  ++g_pfHeadless.rasterQueries;
  // Each query moves the clock, so a loop waiting for the blank ends. With period 20 and length 2
  // the blank covers remainders 0 and 1: a loop starting at 5 ms sees it on its 15th query, at 20
  // ms.
  g_pfHeadless.clockMs += 1;
  if (g_pfHeadless.failRasterStatus || g_pfHeadless.noVBlank) return false;
  // A period of 0 is tested before the modulo below, which would otherwise divide by zero.
  const uint32_t period = g_pfHeadless.vblankPeriodMs;
  *inVBlank = period != 0 && g_pfHeadless.clockMs % period < g_pfHeadless.vblankLengthMs;
  return true;
}

bool pfBackendHasVBlank(PfDevice*) { return !g_pfHeadless.noVBlank; }

PfResult pfBackendCooperativeLevel(PfDevice*) { return g_pfHeadless.cooperativeLevel; }

// ---------------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------------

bool pfInputCreate() {
  s_inputCreated = !g_pfHeadless.failInputCreate;
  return s_inputCreated;
}

// Blocks new opens and hides the joysticks from the count; devices already open stay open until
// their own close.
void pfInputRelease() { s_inputCreated = false; }

PfOpenResult pfKeyboardOpen(PfWindow* window) {
  if (!s_inputCreated || window == nullptr) return kPfOpenNoDevice;
  s_keyboardOpen = g_pfHeadless.keyboardOpenResult == kPfOpenOk;
  return g_pfHeadless.keyboardOpenResult;
}

void pfKeyboardClose() {
  s_keyboardOpen = false;
  g_pfHeadless.keyboardAcquired = false;
}

namespace {

void headlessDropChanges(uint8_t device) {
  std::vector<PfInputChange>& changes = g_pfHeadless.inputChanges;
  // Keeps the order of the other device's changes, since remove_if moves the kept entries forward
  // in sequence.
  changes.erase(std::remove_if(changes.begin(), changes.end(), [device](const PfInputChange& c) { return c.device == device; }),
                changes.end());
}

}  // namespace

void pfHeadlessKey(uint8_t code, bool down) {
  // The key state changes even while the keyboard is not acquired; only the queued change depends
  // on that.
  g_pfHeadless.keys[code] = down ? 0x80 : 0;
  if (g_pfHeadless.keyboardAcquired) g_pfHeadless.inputChanges.push_back({kPfChangeKey, code, static_cast<uint8_t>(down)});
}

void pfHeadlessMouseButton(uint8_t button, bool down) {
  if (button >= 4) return;
  g_pfHeadless.mouseButtons[button] = down ? 0x80 : 0;
  if (g_pfHeadless.mouseAcquired) {
    g_pfHeadless.inputChanges.push_back({kPfChangeMouseButton, button, static_cast<uint8_t>(down)});
  }
}

uint32_t pfInputChanges(PfInputChange* changes, uint32_t capacity) {
  std::vector<PfInputChange>& queued = g_pfHeadless.inputChanges;
  // Hands over the oldest changes first and keeps the rest: with 5 queued and room for 3, two
  // calls return 3 and then 2.
  const uint32_t count = std::min<uint32_t>(capacity, static_cast<uint32_t>(queued.size()));
  std::copy_n(queued.begin(), count, changes);
  queued.erase(queued.begin(), queued.begin() + count);
  return count;
}

bool pfKeyboardAcquire() {
  if (!s_keyboardOpen) return false;
  // A fresh acquisition starts with no old key changes. Acquiring again while acquired keeps the
  // queue but still counts.
  if (!g_pfHeadless.keyboardAcquired) headlessDropChanges(kPfChangeKey);
  g_pfHeadless.keyboardAcquired = true;
  ++g_pfHeadless.keyboardAcquisitions;
  return true;
}

void pfKeyboardUnacquire() { g_pfHeadless.keyboardAcquired = false; }

PfInputResult pfKeyboardState(uint8_t keys[256]) {
  if (!s_keyboardOpen || !g_pfHeadless.keyboardAcquired) return kPfInputNotAcquired;
  if (g_pfHeadless.failKeyboardState) return kPfInputFailed;
  std::copy_n(g_pfHeadless.keys, 256, keys);
  return kPfInputOk;
}

PfOpenResult pfMouseOpen(PfWindow* window) {
  if (!s_inputCreated || window == nullptr) return kPfOpenNoDevice;
  s_mouseOpen = g_pfHeadless.mouseOpenResult == kPfOpenOk;
  return g_pfHeadless.mouseOpenResult;
}

void pfMouseClose() {
  s_mouseOpen = false;
  g_pfHeadless.mouseAcquired = false;
}

bool pfMouseAcquire() {
  if (!s_mouseOpen) return false;
  if (!g_pfHeadless.mouseAcquired) headlessDropChanges(kPfChangeMouseButton);
  g_pfHeadless.mouseAcquired = true;
  ++g_pfHeadless.mouseAcquisitions;
  return true;
}

void pfMouseUnacquire() { g_pfHeadless.mouseAcquired = false; }

PfInputResult pfMouseState(PfMouseState* state) {
  if (!s_mouseOpen || !g_pfHeadless.mouseAcquired) return kPfInputNotAcquired;
  if (g_pfHeadless.failMouseState) return kPfInputFailed;
  *state = {};
  state->dx = g_pfHeadless.mouseDx;
  state->dy = g_pfHeadless.mouseDy;
  std::copy_n(g_pfHeadless.mouseButtons, 4, state->buttons);
  // Motion is relative, so a read hands it over once. The failing returns above leave it to
  // accumulate.
  g_pfHeadless.mouseDx = g_pfHeadless.mouseDy = 0;
  return kPfInputOk;
}

uint32_t pfJoystickCount() { return s_inputCreated ? g_pfHeadless.joystickCount : 0; }

bool pfJoystickOpen(uint32_t index) {
  // pfJoystickCount is 0 before pfInputCreate, so this test also refuses opens made too early.
  if (index >= pfJoystickCount() || g_pfHeadless.failJoystickOpen) return false;
  s_joystickOpen = true;
  g_pfHeadless.joystickOpened = static_cast<int32_t>(index);
  // Every open goes back to the full raw range, dropping ranges set for an earlier joystick.
  for (int32_t& minimum : s_axisMinimum) minimum = -32768;
  for (int32_t& maximum : s_axisMaximum) maximum = 32767;
  return true;
}

void pfJoystickClose() { s_joystickOpen = false; }

// Capped at 8, the length of the range arrays, which also bounds the index in
// pfJoystickSetAxisRange.
uint32_t pfJoystickAxisCount() { return s_joystickOpen ? std::min<uint32_t>(g_pfHeadless.joystickAxes, 8) : 0; }

bool pfJoystickSetAxisRange(uint32_t axis, int32_t minimum, int32_t maximum) {
  if (axis >= pfJoystickAxisCount() || minimum >= maximum || g_pfHeadless.failJoystickAxisRange) return false;
  s_axisMinimum[axis] = minimum;
  s_axisMaximum[axis] = maximum;
  return true;
}

bool pfJoystickCooperate(PfWindow* window) { return s_joystickOpen && window != nullptr && !g_pfHeadless.failJoystickCooperate; }

bool pfJoystickAcquire() {
  if (!s_joystickOpen || g_pfHeadless.failJoystickAcquire) return false;
  ++g_pfHeadless.joystickAcquisitions;
  return true;
}

PfInputResult pfJoystickPoll() {
  if (!s_joystickOpen) return kPfInputFailed;
  // The counted failures come first; joystickPollResult answers once they are used up.
  if (consumeCount(g_pfHeadless.joystickPollFailures)) return kPfInputNotAcquired;
  return g_pfHeadless.joystickPollResult;
}

PfInputResult pfJoystickState(PfJoystickState* state) {
  if (!s_joystickOpen || g_pfHeadless.failJoystickState) return kPfInputFailed;
  *state = {};
  state->x = pfScaleAxis(g_pfHeadless.joystickRawX, s_axisMinimum[0], s_axisMaximum[0]);
  state->y = pfScaleAxis(g_pfHeadless.joystickRawY, s_axisMinimum[1], s_axisMaximum[1]);
  std::copy_n(g_pfHeadless.joystickButtons, 32, state->buttons);
  return kPfInputOk;
}

// ---------------------------------------------------------------------------------------------
// Sound
// ---------------------------------------------------------------------------------------------

PfAudioOpenResult pfAudioOpen(PfWindow*, const PfAudioFormat& format, bool keepPlayingInBackground) {
  g_pfHeadless.audioOpen = g_pfHeadless.audioOpenResult == kPfAudioOk;
  // The request is recorded even when the open is refused, so a test can check what was asked for.
  g_pfHeadless.audioFormat = format;
  g_pfHeadless.audioKeepsPlayingInBackground = keepPlayingInBackground;
  return g_pfHeadless.audioOpenResult;
}

void pfAudioClose() {
  g_pfHeadless.audioOpen = false;
  g_pfHeadless.ringPlaying = false;
}

// This backend starts no thread that consumes the ring, so there is nothing to hold off.
void pfBackendRingGuard(bool) {}

bool pfBackendRingPlay() {
  if (!g_pfHeadless.audioOpen) return false;
  // Catching up while the ring still counts as stopped discards the silent time before this start.
  headlessAudioCatchUp();
  g_pfHeadless.ringPlaying = true;
  ++g_pfHeadless.ringPlays;
  return true;
}

void pfBackendRingStop() {
  // Must come before the flag is cleared, so the ring is consumed up to the moment of the stop.
  headlessAudioCatchUp();
  g_pfHeadless.ringPlaying = false;
}
