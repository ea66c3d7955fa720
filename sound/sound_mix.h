// The frame's sound: the YM2149 rendered into a mono buffer, the drive noise added, the mono
// signal spread to stereo, the STE DMA sound added, an optional 1-2-1 low-pass across frame
// boundaries, clamping to 16 bits and, in mono mode, the average of both channels. Also the
// stereo-to-mono conversion of the movie recorder and the sound debug oscilloscope.
#pragma once

#include <cstdint>

constexpr int32_t kSoundBufferSamples = 4096;  // a frame never asks for more

// Sound settings of the configuration (keys of the same names).
extern int32_t YMSound;       // YM2149 mixed in
extern int32_t DiskSound;     // floppy drive noise
extern int32_t FastDisk;      // fast floppy commands; also silences the drive noise
extern int32_t bDACSound;     // STE DMA sound mixed in
extern int32_t bLowPass;      // low-pass filter in the mix
extern int32_t bSoundStereo;  // stereo mix

extern int32_t g_soundMono[kSoundBufferSamples];          // mono mix (YM2149, drive noise)
extern int32_t g_soundStereo[kSoundBufferSamples * 2];    // (left, right) before clamping
extern int16_t g_soundOutput[kSoundBufferSamples * 2];    // the frame's finished (left, right) pairs
extern int32_t g_soundSampleCount;                        // pairs of the last mixed frame

// The per-frame step: n stereo samples (1 <= n <= 4096) into g_soundOutput.
void soundMixFrame(int32_t n);

// The stages of the chain.
void soundMonoToStereo(const int32_t* mono, int32_t* stereo, int32_t n);
void soundLowPass(int32_t* stereo, int32_t n);
void soundClampTo16(const int32_t* stereo, int16_t* output, int32_t n);
void soundMixToMonoInPlace(int16_t* stereo, int32_t n);
void soundStereoToMono(const int16_t* stereo, int16_t* mono, int32_t n);
// The low-pass filter's history across frame ends (newest left, right, then the older pair),
// which the sound snapshot chunk carries.
void soundLowPassHistory(int32_t history[4]);
void soundSetLowPassHistory(const int32_t history[4]);

// Debug oscilloscope over the host frame (RGB565; pitch in bytes as the frame lock reports it).
void soundDrawScope(uint16_t* pixels, int32_t pitch, int32_t n);
// channelSamples points at one channel of interleaved stereo samples (stride 2).
void soundDrawWaveform(const int16_t* channelSamples, int32_t centreRow, int32_t shift, uint16_t* pixels,
                       int32_t pitch, int32_t n);
