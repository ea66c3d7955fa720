// A 16-bit stereo 44100 Hz WAV file written frame by frame (the headless runner's --wav).
#pragma once

#include <cstdint>
#include <cstdio>

struct WavWriter {
  std::FILE* file;
  uint32_t dataBytes;   // sample bytes written so far
  bool failed;          // a write failed; the file is incomplete
};

// Creates the file with a header for an empty data chunk. Answers false when it cannot.
bool wavWriterOpen(WavWriter& writer, const char* path);
// Appends n stereo (left, right) pairs. Answers false after any failed write.
bool wavWriterAppend(WavWriter& writer, const int16_t* stereo, int32_t n);
// Fills in the chunk sizes and closes the file. Answers false when anything failed.
bool wavWriterClose(WavWriter& writer);
// The 44-byte header of a 16-bit 44100 Hz PCM file of channels channels and dataBytes of samples.
constexpr uint32_t kWavHeaderSize = 44;
void wavBuildHeader(uint8_t* header, uint32_t channels, uint32_t dataBytes);
