// The video address counter as the 68000 reads it back: computed at each read from the bytes
// the Shifter would have fetched so far in the frame, using the per-line display windows and
// the border flags, since the picture itself is only drawn at the frame end.
#pragma once

#include <cstdint>

struct VideoCounterModel {
  int64_t countedPosition;  // cycle of the previous computation (counting resumes 20 later)
  int32_t bRestart;         // recount from cycle 0 at the next read
  uint32_t bytesCounted;    // bytes fetched since the frame start (or the reload at line 310)
  int32_t currentLine;      // line of the counted position
  int32_t firstLine;        // 63, or 34 once the top border is seen open
  int32_t endLine;          // 263 (exclusive), or 310 once the bottom border is seen open
  uint32_t result;          // the last computed counter
};
extern VideoCounterModel g_videoCounterModel;

// Computes the counter for a read at cycle t and stores it in g_videoCounterModel.result.
void videoUpdateCounter(int32_t t);
// Makes the next read recount the frame from cycle 0.
void videoRestartCounter();
