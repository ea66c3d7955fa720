// The frame mixing chain and the sound debug oscilloscope.
#include "sound/sound_mix.h"

#include "sound/dma_sound.h"
#include "sound/drive_noise.h"
#include "sound/ym2149.h"
#include "sound/ym_page.h"

// Turns one frame's queued chip writes, drive noise and DMA sound into finished 16-bit pairs,
// passing them through the global buffers below. soundMixFrame runs the stages in a fixed order,
// each taking what the one before left in the mono, stereo or output buffer. Only the low-pass
// carries samples from one call to the next, in history that can be read out and put back. The
// oscilloscope reads the finished output buffer, so it shows the frame mixed last.
int32_t g_soundMono[kSoundBufferSamples];
int32_t g_soundStereo[kSoundBufferSamples * 2];
int16_t g_soundOutput[kSoundBufferSamples * 2];
int32_t g_soundSampleCount;

namespace {

// Low-pass history: the last two stereo input samples of the stream, and the scratch copy of
// the current frame's input.
int32_t s_lowPassNewest[2];
int32_t s_lowPassOlder[2];
int32_t s_lowPassInput[kSoundBufferSamples * 2];

int32_t soundLowPassTap(int32_t current, int32_t previous, int32_t beforePrevious) {
  // The weights add up to 4, so the sum can pass 32 bits but the quotient cannot. The shift rounds
  // down: 5, 2, 0 gives 9 >> 2 = 2.
  int64_t sum = static_cast<int64_t>(current) + 2 * static_cast<int64_t>(previous) + beforePrevious;
  return static_cast<int32_t>(sum >> 2);
}

}  // namespace

void soundLowPassHistory(int32_t history[4]) {
  history[0] = s_lowPassNewest[0];
  history[1] = s_lowPassNewest[1];
  history[2] = s_lowPassOlder[0];
  history[3] = s_lowPassOlder[1];
}

void soundSetLowPassHistory(const int32_t history[4]) {
  s_lowPassNewest[0] = history[0];
  s_lowPassNewest[1] = history[1];
  s_lowPassOlder[0] = history[2];
  s_lowPassOlder[1] = history[3];
}

void soundMixFrame(int32_t n) {
  if (n < 1) return;
  if (n > kSoundBufferSamples) n = kSoundBufferSamples;
  // The later sources add to this buffer, and ymRender returns without writing any samples on the
  // first call after a reset, so old samples would be heard again.
  for (int32_t i = 0; i < n; i++) g_soundMono[i] = 0;
  if (YMSound) {
    ymRender(g_ymQueue, g_ymQueueWrite, g_soundMono, n);
  } else {
    // The register writes still have to reach the chip state, or it would be stale when the sound
    // is switched on again.
    ymApplyWithoutSound(g_ymQueue, g_ymQueueWrite);
  }
  if (DiskSound && !FastDisk) driveNoiseMix(g_soundMono, n);
  soundMonoToStereo(g_soundMono, g_soundStereo, n);
  // The DMA sound has its own left and right volumes, so it joins only after the mono signal is
  // spread.
  if (bDACSound) dmaSoundMix(g_soundStereo, n);
  if (bLowPass) soundLowPass(g_soundStereo, n);
  soundClampTo16(g_soundStereo, g_soundOutput, n);
  // Mono mode still leaves pairs, with both halves equal, so the buffer layout does not depend on
  // the setting.
  if (!bSoundStereo) soundMixToMonoInPlace(g_soundOutput, n);
  g_soundSampleCount = n;
}

void soundMonoToStereo(const int32_t* mono, int32_t* stereo, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    stereo[i * 2] = mono[i];
    stereo[i * 2 + 1] = mono[i];
  }
}

// y[i] = (x[i] + 2 x[i-1] + x[i-2]) / 4, carried across frames by the history.
void soundLowPass(int32_t* stereo, int32_t n) {
  if (n < 1) return;
  if (n > kSoundBufferSamples) n = kSoundBufferSamples;
  // The filter overwrites its buffer, yet each output needs the two unfiltered inputs before it.
  for (int32_t i = 0; i < n * 2; i++) s_lowPassInput[i] = stereo[i];
  const int32_t* x = s_lowPassInput;
  for (int channel = 0; channel < 2; channel++) {
    int32_t p1 = s_lowPassNewest[channel];
    int32_t p2 = s_lowPassOlder[channel];
    stereo[channel] = soundLowPassTap(x[channel], p1, p2);
    if (n > 1) stereo[2 + channel] = soundLowPassTap(x[2 + channel], x[channel], p1);
    for (int32_t i = 2; i < n; i++) {
      stereo[i * 2 + channel] = soundLowPassTap(x[i * 2 + channel], x[(i - 1) * 2 + channel], x[(i - 2) * 2 + channel]);
    }
    // A one-sample frame has no second-last input, so the former newest sample moves down to be
    // the older one.
    s_lowPassOlder[channel] = n > 1 ? x[(n - 2) * 2 + channel] : p1;
    s_lowPassNewest[channel] = x[(n - 1) * 2 + channel];
  }
}

void soundClampTo16(const int32_t* stereo, int16_t* output, int32_t n) {
  for (int32_t i = 0; i < n * 2; i++) {
    int32_t v = stereo[i];
    if (v < -32768) v = -32768;
    if (v > 32767) v = 32767;
    output[i] = static_cast<int16_t>(v);
  }
}

void soundMixToMonoInPlace(int16_t* stereo, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    // The addition is done in int and cannot overflow; the shift rounds down, so -3 becomes -2.
    int16_t average = static_cast<int16_t>((stereo[i * 2] + stereo[i * 2 + 1]) >> 1);
    stereo[i * 2] = average;
    stereo[i * 2 + 1] = average;
  }
}

void soundStereoToMono(const int16_t* stereo, int16_t* mono, int32_t n) {
  for (int32_t i = 0; i < n; i++) mono[i] = static_cast<int16_t>((stereo[i * 2] + stereo[i * 2 + 1]) >> 1);
}

// ---------------------------------------------------------------------------------------------
// Oscilloscope: 400 columns of two pixels over the 300 emulated lines of the frame.
// ---------------------------------------------------------------------------------------------

void soundDrawScope(uint16_t* pixels, int32_t pitch, int32_t n) {
  if (pixels == nullptr) return;
  if (n > kSoundBufferSamples) n = kSoundBufferSamples;
  if (bSoundStereo) {
    // A shift of 9 keeps the left trace within rows 12 to 139 and the right within 162 to 289, so
    // they never overlap.
    soundDrawWaveform(&g_soundOutput[0], 75, 9, pixels, pitch, n);
    soundDrawWaveform(&g_soundOutput[1], 225, 9, pixels, pitch, n);
  } else {
    soundDrawWaveform(&g_soundOutput[0], 150, 8, pixels, pitch, n);
  }
}

void soundDrawWaveform(const int16_t* channelSamples, int32_t centreRow, int32_t shift, uint16_t* pixels,
                       int32_t pitch, int32_t n) {
  if (n < 8 || pixels == nullptr) return;
  // Row y starts 2 x y x P bytes into the frame, P the reported pitch rounded down to even:
  // y x P pixels.
  int32_t rowPixels = pitch & ~1;
  // Samples per column in 16.16 fixed point: 882 samples give 144506, about 2.2, so column 1 joins
  // samples 2 and 4.
  int32_t step = static_cast<int32_t>(static_cast<int64_t>(n) * 65536 / 400);
  for (int32_t k = 0; k < 400; k++) {
    int32_t pos = k * step;
    // The column's second sample is the next column's first; the last column ends on the
    // frame's last sample.
    int32_t first = pos >> 16;
    int32_t second = (pos + step) >> 16;
    if (first > n - 1) first = n - 1;
    // With 800 samples the last column would end on sample 800, one past the end.
    if (second > n - 1) second = n - 1;
    int32_t y0 = centreRow - (channelSamples[first * 2] >> shift);
    int32_t y1 = centreRow - (channelSamples[second * 2] >> shift);
    uint16_t* centre = pixels + static_cast<int64_t>(centreRow) * rowPixels + k * 2;
    centre[0] = 0xFF00;
    centre[1] = 0xFF00;
    int32_t top = y0 < y1 ? y0 : y1;
    int32_t bottom = y0 < y1 ? y1 : y0;
    // Both ends are included, so a flat signal still paints one row, over the centre line drawn
    // before.
    for (int32_t y = top; y <= bottom; y++) {
      uint16_t* row = pixels + static_cast<int64_t>(y) * rowPixels + k * 2;
      row[0] = 0xFFFF;
      row[1] = 0xFFFF;
    }
  }
}
