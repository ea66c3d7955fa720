// A 16-bit stereo 44100 Hz WAV file written frame by frame (the headless runner's --wav).
#pragma once

#include <cstdint>
#include <string>

#include "platform/host_file.h"

// The file is written beside its name and takes that name only when it is complete, so a
// failure keeps whatever file had the name.
struct WavWriter {
  HostFileWriter output;
  uint32_t dataBytes = 0;  // sample bytes written so far
  bool failed = false;     // a write failed; the file is incomplete
  std::string reason;      // why the file could not be made or written
};

// Starts the file with a header for an empty data chunk. Answers false (with the reason) when
// it cannot.
bool wavWriterOpen(WavWriter& writer, const char* path);
// Appends n stereo (left, right) pairs. Answers false after any failed write.
bool wavWriterAppend(WavWriter& writer, const int16_t* stereo, int32_t n);
// Fills in the chunk sizes and completes the file. Answers false (with the reason) when
// anything failed; the name then keeps its old file.
bool wavWriterClose(WavWriter& writer);
// The 44-byte header of a 16-bit 44100 Hz PCM file of channels channels and dataBytes of samples.
constexpr uint32_t kWavHeaderSize = 44;
void wavBuildHeader(uint8_t* header, uint32_t channels, uint32_t dataBytes);
