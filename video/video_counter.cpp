/*
 * Counts display bytes in steps: a later read resumes where the previous one stopped and walks on
 * line by line, clipping each step to that line's window. Position, byte count and line limits
 * persist in the shared model, while the start address is chosen again on each call. A read at the
 * same or an earlier cycle, or after a restart request, counts again from cycle 0.
 */
#include "video/video_counter.h"

#include <algorithm>

#include "video/shifter.h"

namespace {

constexpr int64_t kCounterReadAhead = 20;   // the counter is seen 20 cycles ahead of the access
constexpr int64_t kCounterReloadCycle = 158720;  // line 310: the base is reloaded
// The counted lines: from the display window's first line to the last one before it closes.
constexpr int32_t kFirstLineNormal = kVideoFirstLine50Hz;
constexpr int32_t kFirstLineTopOpen = kVideoFirstLine60Hz;
constexpr int32_t kEndLineNormal = kVideoBottomLine50Hz - 1;
constexpr int32_t kEndLineBottomOpen = kVideoBottomLineOpen - 1;
constexpr int32_t kEndLine60Hz = kVideoBottomLine60Hz - 1;

// Positions are 64-bit: the model starts from the largest 32-bit cycle and adds the read-ahead.
constexpr int64_t kNeverCounted = 0x7FFFFFFF;

}  // namespace

VideoCounterModel g_videoCounterModel = {kNeverCounted, 1, 0, 0, kFirstLineNormal,
                                         kEndLineNormal, 0};

void videoRestartCounter() { g_videoCounterModel.bRestart = 1; }

void videoUpdateCounter(int32_t t) {
  VideoCounterModel& model = g_videoCounterModel;
  int64_t e = static_cast<int64_t>(t) + kCounterReadAhead;
  int64_t p = model.countedPosition + kCounterReadAhead;
  if (e <= p || model.bRestart) {
    p = 0;
    model.bytesCounted = 0;
    model.currentLine = 0;
    model.firstLine = kFirstLineNormal;
    model.endLine = kEndLineNormal;
    model.bRestart = 0;
  }
  uint32_t base = g_videoCounter;
  if (e > p) {
    if (g_bTopBorderOpen) model.firstLine = kFirstLineTopOpen;
    if (g_bBottomBorderOpen) model.endLine = kEndLineBottomOpen;
    // Tested last, so a 60 Hz close wins over an open bottom border.
    if (g_bBottomLine60Hz) model.endLine = kEndLine60Hz;
    while (p < e) {
      int64_t position = p % kVideoLineCycles;
      // Stopping at the line end lets each step use a single line window.
      int64_t span = std::min<int64_t>(kVideoLineCycles - position, e - p);
      if (model.currentLine >= model.firstLine && model.currentLine < model.endLine &&
          model.currentLine < kVideoFrameLines) {
        const LineWindow& window = g_lineWindows[model.currentLine];
        int64_t a = position;
        int64_t b = (p + span) % kVideoLineCycles;
        // A step reaching the line end leaves remainder 0, which must count as 512.
        if (b == 0) b = kVideoLineCycles;
        if (b > window.start && a < window.end) {
          int64_t overlap = std::min<int64_t>(b, window.end) - std::max<int64_t>(a, window.start);
          if (overlap > 0) model.bytesCounted += static_cast<uint32_t>(2 * (overlap / 4));
        }
      }
      // Later reads past the reload pass here again, since base starts as g_videoCounter on each
      // call.
      if (p >= kCounterReloadCycle) {
        base = g_videoBase;
        model.bytesCounted = 0;
      }
      p += span;
      model.currentLine = static_cast<int32_t>(p / kVideoLineCycles);
    }
  }
  model.countedPosition = p - kCounterReadAhead;
  model.result = base + model.bytesCounted;
}
