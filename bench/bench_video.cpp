// Renderer cost per frame: a plain frame, a frame with a colour change on every line, and a
// frame with opened borders, sync scrolling and screen writes on every line.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "machine/machine.h"
#include "video/renderer.h"
#include "video/shifter.h"
#include "video/video_tables.h"

// The machine and configuration globals the video library reads (it is benchmarked alone).
static std::vector<uint8_t> s_memory(kEmuMemorySize);
// Globals of one file are initialised in order of definition, so s_memory has to stay above this
// line for data() to be valid.
uint8_t* g_ramBase = s_memory.data();
uint32_t g_machineType = 1;
int32_t bUseTexture = 0;
int32_t g_softwareMode = 0;

namespace {

// Selects the writes that prepareFrame logs: Plain has the palette alone, RasterBars adds two
// colour changes per line, and Tricks adds resolution, sync and screen writes and opens both
// borders.
enum class FrameKind { Plain, RasterBars, Tricks };

// Fills the screen copy with pseudo-random bytes, then logs one frame of writes between
// videoRestartEventLog and videoCloseEventLog. The writes are issued in rising cycle order.
void prepareFrame(FrameKind kind) {
  static bool tablesBuilt = false;
  if (!tablesBuilt) {
    videoBuildColourTable();
    videoBuildPlanarTables();
    tablesBuilt = true;
  }
  uint32_t state = 1;
  for (uint8_t& byte : g_screenCopy) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  videoRestartEventLog();
  videoResetLineWindows();
  g_bDisplayEnable = 1;
  g_bTopBorderOpen = kind == FrameKind::Tricks;
  g_bBottomBorderOpen = kind == FrameKind::Tricks;
  for (uint32_t entry = 0; entry < 16; ++entry) {
    // Equal components make a grey ramp: entry 5 gets 0x555. The times run from 0 to 60, well
    // before the first line event.
    shifterPageWriteWord(0xFF8240 + 2 * entry, entry * 0x111, nullptr, 4 * entry);
  }
  for (int32_t line = 34; line < 308; ++line) {
    uint32_t t = static_cast<uint32_t>(line * 512);
    if (kind == FrameKind::RasterBars) {
      shifterPageWriteWord(0xFF8240, line * 0x011, nullptr, t + 200);
      shifterPageWriteWord(0xFF8242, line * 0x101, nullptr, t + 300);
    } else if (kind == FrameKind::Tricks) {
      // Two short switches away from low resolution (0): to high (2) for 8 cycles, then to medium
      // (1) for 12. Their position within the line is what makes them border and scrolling tricks.
      shifterPageWriteByte(0xFF8260, 2, nullptr, t + 12);
      shifterPageWriteByte(0xFF8260, 0, nullptr, t + 20);
      shifterPageWriteByte(0xFF8260, 1, nullptr, t + 24);
      shifterPageWriteByte(0xFF8260, 0, nullptr, t + 36);
      screenWindowWriteWord(0x100 + 4 * line, line, nullptr, t + 100);
      // Switches to 60 Hz for 8 cycles near the end of the displayed part of the line, then back
      // to 50 Hz.
      shifterPageWriteByte(0xFF820A, 0, nullptr, t + 388);
      shifterPageWriteByte(0xFF820A, 2, nullptr, t + 396);
    }
  }
  videoCloseEventLog();
}

// Prepares the event log once, outside the timed loop, so each iteration renders the same frame.
// The 1600 passed below is the row size in bytes: 800 pixels of two bytes.
void renderFrames(benchmark::State& state, FrameKind kind, int32_t softwareMode) {
  std::vector<uint16_t> frame(800 * 600);
  prepareFrame(kind);
  std::vector<uint8_t> copy(g_screenCopy, g_screenCopy + kScreenCopySize);
  for (auto _ : state) {
    shifterRenderFrameMode(frame.data(), g_screenCopy, 1600, 0, softwareMode);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// The three Plain variants differ only in the software mode, so their times compare the output
// modes on the same picture.
void BM_RenderPlainFrameDouble(benchmark::State& s) { renderFrames(s, FrameKind::Plain, 0); }
void BM_RenderPlainFrameHalf(benchmark::State& s) { renderFrames(s, FrameKind::Plain, 1); }
void BM_RenderPlainFrameBlend(benchmark::State& s) { renderFrames(s, FrameKind::Plain, 3); }
void BM_RenderRasterBarsDouble(benchmark::State& s) { renderFrames(s, FrameKind::RasterBars, 0); }
void BM_RenderBorderTricksDouble(benchmark::State& s) { renderFrames(s, FrameKind::Tricks, 0); }

}  // namespace

BENCHMARK(BM_RenderPlainFrameDouble)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderPlainFrameHalf)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderPlainFrameBlend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderRasterBarsDouble)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderBorderTricksDouble)->Unit(benchmark::kMicrosecond);
