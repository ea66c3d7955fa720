#include "video/renderer.h"

#include <cstring>

#include "machine/machine.h"
#include "video/shifter.h"
#include "video/video_tables.h"

// The renderer's output mode, from the front end's configuration (keys "bUseTexture" and
// "g_softwareMode").
extern int32_t bUseTexture;
extern int32_t g_softwareMode;

uint32_t g_palette[16];
uint32_t g_paletteActive[16];
int32_t g_bPaletteDirty = 1;
int32_t g_renderResolution = 0;
int32_t g_lineWidth = 0;
int32_t g_bWideFrame = 0;
bool g_rendererReuseFrames = true;
uint64_t g_rendererFramesReused = 0;

namespace {

constexpr int64_t kNoMoreEvents = int64_t{1} << 40;  // beyond any replay position
constexpr int32_t kHiddenCycles = 56;
constexpr int32_t kHiddenCycles60Hz = 52;
constexpr int32_t kBlocksPerLine = 20;
constexpr int32_t kBorderSlots = 40;
constexpr int32_t kRenderedLines = 300;
constexpr int32_t kBlockSlots = 16;
constexpr uint32_t kScreenCopyMask = kScreenCopySize - 2;  // even offsets inside the copy
constexpr uint32_t kRamMask = kRamAreaSize - 2;

// Where the picture is read from: the screen copy, or emulated RAM after a counter write. Every
// read is masked into its source, so a read position run past either end wraps inside it.
struct RenderSource {
  const uint8_t* base;
  uint32_t mask;
};

struct RenderState {
  RenderSource source;
  uint32_t readOffset;  // byte offset of the next block in the source (wraps)
  uint8_t* screenCopy;  // patched by screen-write events
  uint32_t cursor;      // next unapplied record
  uint32_t logEnd;      // records of this frame (the closing record sits here)
  int64_t t;            // time of the record at the cursor minus the replay position

  // Per display line.
  int32_t adjust;
  int32_t blockCount;
  int32_t borderSlots;
  int32_t bLeftOpened;  // flag A
  int32_t bLineCut;     // flag B: right border opened, ended early or shortened
  int32_t bBlank;

  // Sync scrolling.
  int32_t bArmed;
  int32_t shiftWords;  // w
  int32_t pixelShift;  // s

  uint32_t* target;  // the line being drawn
  int32_t slot;      // slots drawn in it
};

RenderState g_render;

// What a frame is drawn from besides the screen copy and the event log. Built with every byte
// set, so that two of them compare as memory.
struct FrameInputs {
  uint32_t palette[16];
  uint32_t paletteActive[16];
  int32_t paletteDirty;
  int32_t resolution;
  int32_t lineWidth;
  int32_t b50Hz;
  uint32_t copyOrigin;
  uint32_t machineType;
  int32_t topBorderOpen;
  int32_t bottomBorderOpen;
  int32_t bottomLine60Hz;
  int32_t pitchBytes;
  int32_t useTexture;
  int32_t softwareMode;
  uint32_t logEnd;
};

// The last frame drawn: its inputs and its 300 finished lines.
struct KeptFrame {
  bool valid;
  bool keeping;       // the frame being drawn is kept

  bool readsLiveRam;  // a counter write sent the replay into emulated RAM, which is not kept
  FrameInputs inputs;
  uint8_t screenCopy[kScreenCopySize];
  VideoEvent log[kVideoEventLogCapacity];
  uint32_t lines[kRenderedLines][kLineSlots];
  int32_t linesKept;
  int32_t wideFrame;  // g_bWideFrame as the frame left it
};
KeptFrame g_keptFrame;

// Low-resolution block cache, kept across lines and frames.
struct BlockCache {
  uint16_t words[4];
  uint32_t indices[2];
};
BlockCache g_blockCache = {{0, 0, 0, 0}, {0, 0}};

// The 16 slots last drawn whole from the cached block with a clean palette (the active copy then
// equals the palette): a run of equal blocks is drawn by copying them. Dropped when the block
// cache or the palette changes.
struct BlockSlots {
  bool valid;
  uint32_t slots[16];
};
BlockSlots g_blockSlots = {false, {}};

// ---------------------------------------------------------------------------------------------
// Source reads
// ---------------------------------------------------------------------------------------------

uint32_t readSourceWord(uint32_t offset) {
  uint16_t word;
  std::memcpy(&word, g_render.source.base + (offset & g_render.source.mask), sizeof word);
  return word;
}

// ---------------------------------------------------------------------------------------------
// Event replay
// ---------------------------------------------------------------------------------------------

void videoEventPalette(const VideoEvent& event) {
  g_blockSlots.valid = false;
  uint32_t colour = g_colourTable[event.value & 0xFFFF];
  g_palette[(event.type >> 1) & 15] = colour | (colour << 16);
  g_bPaletteDirty = 1;
}

void videoEventSetPointer(const VideoEvent& event) {
  g_keptFrame.readsLiveRam = true;
  g_render.source = {g_ramBase, kRamMask};
  g_render.readOffset = event.value & kVideoAddressMask & ~1u;
}

void videoEventSetResolution(const VideoEvent& event) {
  g_renderResolution = static_cast<int32_t>(event.value & 3);
}

void videoEventOpenRightBorder(const VideoEvent&) {
  if (g_render.bLineCut) return;
  g_render.adjust += 28;
  g_render.blockCount += 2;
  g_render.borderSlots = 0;
}

void videoEventOpenLeftBorder(const VideoEvent&) {
  if (g_render.bLeftOpened) return;
  g_render.blockCount += 2;
  g_render.readOffset += 8;
  g_render.adjust += 2;
  g_render.borderSlots = 0;
  g_render.bLeftOpened = 1;
}

void videoEventEndLineEarly(const VideoEvent&) {
  if (g_render.bLineCut) return;
  g_render.adjust -= 106;
  g_render.bLineCut = 1;
}

void videoEventShortenLine(const VideoEvent&) {
  if (g_render.bLineCut) return;
  g_render.adjust -= 2;
  g_render.bLineCut = 1;
}

void videoEventLineWidth(const VideoEvent& event) {
  g_lineWidth = g_machineType != 0 ? static_cast<int8_t>(event.data & 0xFF) : 0;
}

// Screen writes patch the copy at their offset from the address the copy was taken at.
void videoEventScreenByte(const VideoEvent& event) {
  uint32_t offset = (event.value - g_screenCopyOrigin) & (kScreenCopySize - 1);
  g_render.screenCopy[offset ^ 1] = static_cast<uint8_t>(event.data);
}

void videoEventScreenWord(const VideoEvent& event) {
  uint32_t offset = (event.value - g_screenCopyOrigin) & kScreenCopyMask;
  uint16_t word = event.data;
  std::memcpy(g_render.screenCopy + offset, &word, sizeof word);
}

void videoEventMediumSwitch(const VideoEvent&) {
  g_renderResolution = 1;
  g_render.bArmed = 1;
}

// Medium at position 24 then low at 32-44: the Shifter drops 0-3 words of the line and shifts
// the picture by 4 pixels per word.
void videoEventLowSwitch(const VideoEvent& event) {
  g_renderResolution = 0;
  if (g_render.bArmed) {
    g_render.shiftWords = static_cast<int32_t>(((event.value / 4) - 2) & 3);
    g_render.pixelShift = 4 * g_render.shiftWords;
    g_render.readOffset -= static_cast<uint32_t>(2 * g_render.shiftWords);
  } else {
    g_render.shiftWords = 0;
    g_render.pixelShift = 0;
  }
}

void videoEventBlankLine(const VideoEvent&) { g_render.bBlank = 1; }

using VideoEventHandler = void (*)(const VideoEvent&);
const VideoEventHandler g_videoEventHandlers[VideoEventTypeCount] = {
    videoEventPalette,        videoEventPalette,         videoEventPalette,
    videoEventPalette,        videoEventPalette,         videoEventPalette,
    videoEventPalette,        videoEventPalette,         videoEventPalette,
    videoEventPalette,        videoEventPalette,         videoEventPalette,
    videoEventPalette,        videoEventPalette,         videoEventPalette,
    videoEventPalette,        videoEventSetPointer,      videoEventSetResolution,
    videoEventOpenRightBorder, videoEventOpenLeftBorder, videoEventEndLineEarly,
    videoEventShortenLine,    videoEventLineWidth,       videoEventScreenByte,
    videoEventScreenWord,     videoEventMediumSwitch,    videoEventLowSwitch,
    videoEventBlankLine,
};

int64_t deltaAtCursor() {
  if (g_render.cursor >= g_render.logEnd) return kNoMoreEvents;
  int32_t delta = g_videoEventLog[g_render.cursor].delta;
  return delta == kVideoEventLogEnd ? kNoMoreEvents : delta;
}

void applyNextEvent() {
  if (g_render.cursor >= g_render.logEnd) {
    g_render.t = kNoMoreEvents;
    return;
  }
  const VideoEvent& event = g_videoEventLog[g_render.cursor++];
  uint32_t type = event.type >> 1;
  if (type < VideoEventTypeCount) g_videoEventHandlers[type](event);
  g_render.t += deltaAtCursor();
}

// Applies every record whose cycle the replay has passed.
void applyDueEvents() {
  while (g_render.t < 0) applyNextEvent();
}

void advance(int32_t cycles) { g_render.t -= cycles; }

void refreshActivePalette() {
  if (!g_bPaletteDirty) return;
  std::memcpy(g_paletteActive, g_palette, sizeof g_palette);
  g_bPaletteDirty = 0;
}

// ---------------------------------------------------------------------------------------------
// Slot output: a line never takes more than 400 slots
// ---------------------------------------------------------------------------------------------

inline void putSlot(uint32_t value) {
  if (g_render.slot < kLineSlots) g_render.target[g_render.slot] = value;
  ++g_render.slot;
}

// A run of border slots: the first one still shows the active copy, then it is refreshed.
void drawBorderRun(int32_t count) {
  if (count <= 0) return;
  putSlot(g_paletteActive[0]);
  refreshActivePalette();
  uint32_t colour = g_palette[0];
  int32_t rest = count - 1;
  if (g_render.slot + rest <= kLineSlots) {
    uint32_t* out = g_render.target + g_render.slot;
    for (int32_t i = 0; i < rest; ++i) out[i] = colour;
    g_render.slot += rest;
  } else {
    for (int32_t i = 0; i < rest; ++i) putSlot(colour);
  }
}

// The first event type among the records due before `cycles` from the replay position, or
// VideoEventTypeCount when none is.
uint32_t firstEventTypeWithin(int64_t cycles, uint32_t belowType) {
  int64_t t = g_render.t;
  for (uint32_t cursor = g_render.cursor; t < cycles && cursor < g_render.logEnd;) {
    const uint32_t type = g_videoEventLog[cursor].type >> 1;
    if (type < belowType) return type;
    if (++cursor >= g_render.logEnd || g_videoEventLog[cursor].delta == kVideoEventLogEnd) break;
    t += g_videoEventLog[cursor].delta;
  }
  return VideoEventTypeCount;
}

// Only palette events change what later slots of a run show (they dirty the active copy); the
// others act on the read position, the line's shape or the screen copy, so runs without one
// are drawn whole and their events applied in order after.
bool paletteEventWithin(int64_t cycles) { return firstEventTypeWithin(cycles, VideoEventSetPointer) != VideoEventTypeCount; }

// count border slots, drawn in runs between due events; an event at the very slot being drawn
// is applied before that slot.
void fillBorderSlots(int32_t count) {
  while (count > 0) {
    while (g_render.t <= 0) applyNextEvent();
    if (g_rendererReuseFrames && g_render.t < count && !paletteEventWithin(count)) {
      drawBorderRun(count);
      advance(count);
      applyDueEvents();
      return;
    }
    int32_t run = g_render.t < count ? static_cast<int32_t>(g_render.t) : count;
    drawBorderRun(run);
    advance(run);
    count -= run;
  }
}

// ---------------------------------------------------------------------------------------------
// Low resolution (and high resolution, which shares its decoder)
// ---------------------------------------------------------------------------------------------

uint32_t lowIndex(const uint32_t indices[2], int32_t pixel) {
  return (indices[pixel >> 3] >> (4 * (pixel & 7))) & 15;
}

// Decodes the block at the read position (shifted by the sync-scroll pixel shift) into
// g_blockCache.indices.
void decodeLowBlock() {
  uint16_t words[4];
  uint32_t shift = static_cast<uint32_t>(g_render.pixelShift);
  for (uint32_t plane = 0; plane < 4; ++plane) {
    uint32_t word = readSourceWord(g_render.readOffset + 2 * plane);
    if (shift != 0) {
      uint32_t next = readSourceWord(g_render.readOffset + 8 + 2 * plane);
      word = ((word << shift) | (next >> (16 - shift))) & 0xFFFF;
    }
    words[plane] = static_cast<uint16_t>(word);
  }
  if (std::memcmp(words, g_blockCache.words, sizeof words) == 0) return;
  g_blockSlots.valid = false;
  std::memcpy(g_blockCache.words, words, sizeof words);
  const uint32_t* table = g_planarLowTable;
  g_blockCache.indices[0] = table[words[0] >> 8] | (table[words[1] >> 8] << 1) |
                            (table[words[2] >> 8] << 2) | (table[words[3] >> 8] << 3);
  g_blockCache.indices[1] = table[words[0] & 0xFF] | (table[words[1] & 0xFF] << 1) |
                            (table[words[2] & 0xFF] << 2) | (table[words[3] & 0xFF] << 3);
}

// Pixels first .. first + count - 1 of the decoded block: the first slot from the active copy.
void drawLowPixels(int32_t first, int32_t count) {
  const uint32_t* indices = g_blockCache.indices;
  putSlot(g_paletteActive[lowIndex(indices, first)]);
  refreshActivePalette();
  for (int32_t pixel = first + 1; pixel < first + count; ++pixel) {
    putSlot(g_palette[lowIndex(indices, pixel)]);
  }
}

// The whole block when no event falls inside it.
void drawLowBlockAtOnce() {
  if (g_render.slot + kBlockSlots > kLineSlots) {
    drawLowPixels(0, kBlockSlots);
    return;
  }
  uint32_t* out = g_render.target + g_render.slot;
  g_render.slot += kBlockSlots;
  const bool paletteClean = !g_bPaletteDirty && g_rendererReuseFrames;
  if (paletteClean && g_blockSlots.valid) {
    std::memcpy(out, g_blockSlots.slots, sizeof g_blockSlots.slots);
    return;
  }
  uint32_t first = g_blockCache.indices[0];
  uint32_t second = g_blockCache.indices[1];
  out[0] = g_paletteActive[first & 15];
  refreshActivePalette();
  for (int32_t pixel = 1; pixel < 8; ++pixel) out[pixel] = g_palette[(first >> (4 * pixel)) & 15];
  for (int32_t pixel = 0; pixel < 8; ++pixel) {
    out[8 + pixel] = g_palette[(second >> (4 * pixel)) & 15];
  }
  if (paletteClean) {
    std::memcpy(g_blockSlots.slots, out, sizeof g_blockSlots.slots);
    g_blockSlots.valid = true;
  }
}

void drawLowBlock() {
  decodeLowBlock();
  if (g_render.t >= kBlockSlots) {
    drawLowBlockAtOnce();
    advance(kBlockSlots);
  } else if (g_rendererReuseFrames && firstEventTypeWithin(kBlockSlots, VideoEventSetPointer + 1) == VideoEventTypeCount) {
    // The block is decoded already: events other than palette changes and counter writes (whose
    // place against the block's own step matters) show only from the next block on.
    drawLowBlockAtOnce();
    advance(kBlockSlots);
    applyDueEvents();
  } else {
    for (int32_t group = 0; group < 4; ++group) {
      advance(4);
      applyDueEvents();
      drawLowPixels(4 * group, 4);
    }
  }
  g_render.readOffset += 8;
}

// ---------------------------------------------------------------------------------------------
// Medium resolution: 32 pixels per 8 bytes, two per slot, no active-copy delay
// ---------------------------------------------------------------------------------------------

// Group g (0-3) is 8 pixels: the high (even g) or low (odd g) bytes of plane 0 and plane 1 of
// the block's first (g < 2) or second pixel word pair.
void drawMediumGroup(int32_t group) {
  uint32_t pairOffset = g_render.readOffset + static_cast<uint32_t>(group >> 1) * 4;
  uint32_t plane0 = readSourceWord(pairOffset);
  uint32_t plane1 = readSourceWord(pairOffset + 2);
  uint32_t byteShift = (group & 1) ? 0 : 8;
  uint32_t indices = g_planarMediumTable[0][(plane0 >> byteShift) & 0xFF] |
                     g_planarMediumTable[1][(plane1 >> byteShift) & 0xFF];
  uint32_t slots[4];
  for (int32_t slot = 0; slot < 4; ++slot) {
    uint32_t left = g_palette[(indices >> (4 * slot)) & 3];
    uint32_t right = g_palette[(indices >> (4 * slot + 2)) & 3];
    slots[slot] = (left & 0xFFFF) | (right << 16);
  }
  if (g_render.slot + 4 <= kLineSlots) {
    std::memcpy(g_render.target + g_render.slot, slots, sizeof slots);
    g_render.slot += 4;
  } else {
    for (uint32_t value : slots) putSlot(value);
  }
}

void drawMediumBlock() {
  g_bWideFrame = 1;
  if (g_render.t >= kBlockSlots) {
    for (int32_t group = 0; group < 4; ++group) drawMediumGroup(group);
    advance(kBlockSlots);
  } else {
    for (int32_t group = 0; group < 4; ++group) {
      advance(4);
      applyDueEvents();
      drawMediumGroup(group);
    }
  }
  g_render.readOffset += 8;
}

// ---------------------------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------------------------

void beginLine() {
  g_render.target = g_lineTarget;
  g_render.slot = 0;
}

// A line that came out short (events outside the recognised positions) is completed with the
// border colour; writes past slot 400 were already discarded.
void finishLine(bool blankAllowed) {
  while (g_render.slot < kLineSlots) putSlot(g_palette[0]);
  if (blankAllowed && g_render.bBlank) std::memset(g_render.target, 0, kLineSlots * sizeof(uint32_t));
  KeptFrame& kept = g_keptFrame;
  if (kept.keeping && kept.linesKept < kRenderedLines) std::memcpy(kept.lines[kept.linesKept++], g_render.target, sizeof kept.lines[0]);
  g_lineOutput();
}

void drawBorderLine() {
  beginLine();
  advance(kHiddenCycles);
  applyDueEvents();
  fillBorderSlots(kLineSlots);
  advance(kHiddenCycles);
  finishLine(false);
}

// The 4 slots of pixels 12-15 of the line's first 8 bytes, shown when the left border opened.
void drawLeftBorderEdge() {
  advance(4);
  applyDueEvents();
  g_render.readOffset -= 8;
  decodeLowBlock();
  drawLowPixels(12, 4);
  g_render.readOffset += 8;
  g_render.borderSlots = 44;
}

// The tail after an opened right border, from the block at the read position: 2 groups, 3 with
// the left border open too.
void drawRightTail(bool medium) {
  int32_t groups = g_render.bLeftOpened ? 3 : 2;
  for (int32_t group = 0; group < groups; ++group) {
    advance(4);
    applyDueEvents();
    if (medium) {
      drawMediumGroup(group);
    } else {
      decodeLowBlock();
      drawLowPixels(4 * group, 4);
    }
  }
}

void drawDisplayLine() {
  RenderState& r = g_render;
  beginLine();
  r.adjust = 0;
  r.bLeftOpened = 0;
  r.bLineCut = 0;
  r.bBlank = 0;
  r.blockCount = kBlocksPerLine;
  r.borderSlots = kBorderSlots;

  advance(kHiddenCycles);
  applyDueEvents();
  refreshActivePalette();

  if (r.borderSlots != 0) {
    fillBorderSlots(r.borderSlots);
  } else {
    drawLeftBorderEdge();
  }

  bool medium = (g_renderResolution & 1) != 0;
  for (int32_t block = 0; block < r.blockCount; ++block) {
    if (medium) {
      drawMediumBlock();
    } else {
      drawLowBlock();
    }
  }

  if (r.borderSlots != 0) {
    fillBorderSlots(r.borderSlots);
  } else {
    drawRightTail(medium);
  }

  advance(g_b50Hz ? kHiddenCycles : kHiddenCycles60Hz);
  r.readOffset += static_cast<uint32_t>(r.adjust + 2 * g_lineWidth);
  finishLine(true);
  if (r.bArmed) {
    r.readOffset += static_cast<uint32_t>(2 * r.shiftWords);
    r.bArmed = 0;
  }
}

struct FrameShape {
  int32_t topLines;
  int32_t displayLines;
  int32_t bottomLines;
};

// Frame line 21 is the picture's first row.
constexpr int32_t kTopRowLine = kVideoFirstLine50Hz - 42;

FrameShape frameShape() {
  if (g_bBottomLine60Hz) {
    // 200 lines from line 34 (the sync at 60 Hz from the top), fewer when the frame started at
    // 50 Hz; the bottom border fills the rest of the picture.
    const int32_t firstLine = g_bTopBorderOpen ? kVideoFirstLine60Hz : kVideoFirstLine50Hz;
    const int32_t topLines = firstLine - kTopRowLine;
    const int32_t displayLines = kVideoBottomLine60Hz - 1 - firstLine;
    return {topLines, displayLines, kRenderedLines - topLines - displayLines};
  }
  if (g_bTopBorderOpen && g_bBottomBorderOpen) return {13, 274, 13};
  if (g_bTopBorderOpen) return {13, 229, 58};
  if (g_bBottomBorderOpen) return {42, 245, 13};
  return {42, 200, 58};
}

FrameInputs currentInputs(int32_t pitchBytes, int32_t useTexture, int32_t softwareMode, uint32_t logEnd) {
  FrameInputs inputs;
  std::memset(&inputs, 0, sizeof inputs);
  std::memcpy(inputs.palette, g_palette, sizeof g_palette);
  std::memcpy(inputs.paletteActive, g_paletteActive, sizeof g_paletteActive);
  inputs.paletteDirty = g_bPaletteDirty;
  inputs.resolution = g_renderResolution;
  inputs.lineWidth = g_lineWidth;
  inputs.b50Hz = g_b50Hz;
  inputs.copyOrigin = g_screenCopyOrigin;
  inputs.machineType = g_machineType;
  inputs.topBorderOpen = g_bTopBorderOpen;
  inputs.bottomBorderOpen = g_bBottomBorderOpen;
  inputs.bottomLine60Hz = g_bBottomLine60Hz;
  inputs.pitchBytes = pitchBytes;
  inputs.useTexture = useTexture;
  inputs.softwareMode = softwareMode;
  inputs.logEnd = logEnd;
  return inputs;
}

// The same inputs give the same lines and leave the renderer's state as they found it (the
// kept frame's state at its start was its state at its end), so the kept lines stand for it.
bool keptFrameMatches(const FrameInputs& inputs, const uint8_t* screenCopy) {
  const KeptFrame& kept = g_keptFrame;
  return kept.valid && std::memcmp(&inputs, &kept.inputs, sizeof inputs) == 0 &&
         std::memcmp(g_videoEventLog, kept.log, inputs.logEnd * sizeof(VideoEvent)) == 0 &&
         std::memcmp(screenCopy, kept.screenCopy, kScreenCopySize) == 0;
}

// A frame whose log is this long is taken to change from frame to frame: it is not kept, which
// saves copying its log and lines.
constexpr uint32_t kLongestKeptLog = 2048;

void keepFrameInputs(const FrameInputs& inputs, const uint8_t* screenCopy) {
  KeptFrame& kept = g_keptFrame;
  kept.valid = false;
  kept.readsLiveRam = false;
  kept.linesKept = 0;
  kept.keeping = g_rendererReuseFrames && inputs.logEnd <= kLongestKeptLog;
  if (!kept.keeping) return;
  kept.inputs = inputs;
  std::memcpy(kept.log, g_videoEventLog, inputs.logEnd * sizeof(VideoEvent));
  std::memcpy(kept.screenCopy, screenCopy, kScreenCopySize);
}

void putOutKeptFrame() {
  for (const uint32_t* line : g_keptFrame.lines) {
    std::memcpy(g_lineTarget, line, sizeof g_keptFrame.lines[0]);
    g_lineOutput();
  }
}

}  // namespace

void rendererForgetFrame() {
  g_keptFrame.valid = false;
  g_blockSlots.valid = false;
}

void shifterRenderFrameMode(uint16_t* dest, uint8_t* screenCopy, int32_t pitchBytes,
                            int32_t useTexture, int32_t softwareMode) {
  // Slots are stored as u32: the frame and its pitch must keep them aligned.
  if (dest == nullptr || screenCopy == nullptr ||
      (reinterpret_cast<uintptr_t>(dest) & 3) != 0 || (pitchBytes & 3) != 0) {
    return;
  }
  RenderState& r = g_render;
  r.screenCopy = screenCopy;  // patched by the screen-write events
  r.source = {screenCopy, kScreenCopyMask};
  r.readOffset = 0;
  r.cursor = 0;
  r.logEnd = g_videoEventWrite < kVideoEventLogCapacity ? g_videoEventWrite
                                                        : kVideoEventLogCapacity;
  videoBeginLineOutput(reinterpret_cast<uint8_t*>(dest), pitchBytes, useTexture, softwareMode);

  g_blockSlots.valid = false;
  const FrameInputs inputs = currentInputs(pitchBytes, useTexture, softwareMode, r.logEnd);
  if (g_rendererReuseFrames && keptFrameMatches(inputs, screenCopy)) {
    putOutKeptFrame();
    g_bWideFrame = g_keptFrame.wideFrame;
    ++g_rendererFramesReused;
  } else {
    keepFrameInputs(inputs, screenCopy);
    g_bWideFrame = 0;
    FrameShape shape = frameShape();
    r.t = deltaAtCursor() - kRenderStartCycle;
    applyDueEvents();

    for (int32_t line = 0; line < shape.topLines; ++line) drawBorderLine();
    for (int32_t line = 0; line < shape.displayLines; ++line) drawDisplayLine();
    for (int32_t line = 0; line < shape.bottomLines; ++line) drawBorderLine();
    g_keptFrame.valid = g_keptFrame.keeping && !g_keptFrame.readsLiveRam && g_keptFrame.linesKept == kRenderedLines;
    g_keptFrame.wideFrame = g_bWideFrame;
  }

  g_b50Hz = g_shifterRegs[kShifterSync] & 2;
  r.shiftWords = 0;
  r.pixelShift = 0;
  r.bArmed = 0;
}

void shifterRenderFrame(uint16_t* dest, uint8_t* screenCopy, int32_t pitchBytes) {
  shifterRenderFrameMode(dest, screenCopy, pitchBytes, bUseTexture, g_softwareMode);
}
