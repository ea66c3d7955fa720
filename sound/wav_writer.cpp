// WAV writer: RIFF header, "fmt " chunk (PCM, 2 channels, 44100 Hz, 16 bits), "data" chunk.
#include "sound/wav_writer.h"

namespace {

// Writes 16-bit stereo samples to a WAV file whose length is unknown until the end. Opening writes
// a header with zero data as a placeholder, appending adds samples and counts their bytes, and
// closing goes back to write the real sizes before the file is committed. The failed flag is
// sticky: once it is set, appends are refused and closing discards the output.
constexpr uint32_t kWavSampleRate = 44100;
constexpr uint32_t kWavChannels = 2;
constexpr uint32_t kWavBytesPerSample = 2;
constexpr uint32_t kWavHeaderBytes = 44;
// The RIFF size field holds 32 bits: the data never grows past it.
constexpr uint32_t kWavMaxDataBytes = 0xFFFFFFFFu - kWavHeaderBytes;

// Stores the low byte first whatever the host's byte order, as WAV requires; bits above 16 are
// dropped.
void wavPut16(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

void wavPut32(uint8_t* out, uint32_t value) {
  wavPut16(out, value & 0xFFFF);
  wavPut16(out + 2, value >> 16);
}

}  // namespace

void wavBuildHeader(uint8_t* header, uint32_t channels, uint32_t dataBytes) {
  const uint32_t blockAlign = channels * kWavBytesPerSample;
  header[0] = 'R'; header[1] = 'I'; header[2] = 'F'; header[3] = 'F';
  // The RIFF size leaves out its own tag and size field, 8 bytes, so an empty file stores 36.
  wavPut32(header + 4, dataBytes + kWavHeaderBytes - 8);
  header[8] = 'W'; header[9] = 'A'; header[10] = 'V'; header[11] = 'E';
  header[12] = 'f'; header[13] = 'm'; header[14] = 't'; header[15] = ' ';
  wavPut32(header + 16, 16);
  wavPut16(header + 20, 1);  // PCM
  wavPut16(header + 22, channels);
  wavPut32(header + 24, kWavSampleRate);
  wavPut32(header + 28, kWavSampleRate * blockAlign);
  wavPut16(header + 32, blockAlign);
  wavPut16(header + 34, kWavBytesPerSample * 8);
  header[36] = 'd'; header[37] = 'a'; header[38] = 't'; header[39] = 'a';
  wavPut32(header + 40, dataBytes);
}

bool wavWriterOpen(WavWriter& writer, const char* path) {
  writer.dataBytes = 0;
  writer.reason.clear();
  writer.failed = !hostFileWriterOpen(writer.output, path, writer.reason);
  if (writer.failed) return false;
  uint8_t header[kWavHeaderBytes];
  wavBuildHeader(header, kWavChannels, 0);
  if (std::fwrite(header, 1, sizeof(header), writer.output.stream) != sizeof(header)) writer.failed = true;
  return !writer.failed;
}

bool wavWriterAppend(WavWriter& writer, const int16_t* stereo, int32_t n) {
  if (writer.output.stream == nullptr || writer.failed) return false;
  if (n <= 0) return true;
  uint64_t bytes = static_cast<uint64_t>(n) * kWavChannels * kWavBytesPerSample;
  // Checked in 64 bits and before any write, so the byte count cannot wrap and a refused block is
  // not partly written.
  if (writer.dataBytes + bytes > kWavMaxDataBytes) {
    writer.failed = true;
    writer.reason = "the recording is too long for a WAV file";
    return false;
  }
  // Holds 256 samples and fills exactly, as each takes 2 bytes; 200 pairs go out as 256 samples,
  // then 144.
  uint8_t buffer[512];
  size_t used = 0;
  for (int32_t i = 0; i < n * 2; i++) {
    wavPut16(buffer + used, static_cast<uint16_t>(stereo[i]));
    used += 2;
    if (used == sizeof(buffer) || i == n * 2 - 1) {
      if (std::fwrite(buffer, 1, used, writer.output.stream) != used) {
        writer.failed = true;
        return false;
      }
      used = 0;
    }
  }
  writer.dataBytes += static_cast<uint32_t>(bytes);
  return true;
}

bool wavWriterClose(WavWriter& writer) {
  if (writer.output.stream == nullptr) return false;
  if (!writer.failed) {
    uint8_t header[kWavHeaderBytes];
    wavBuildHeader(header, kWavChannels, writer.dataBytes);
    // Rewrites the 44 placeholder bytes in place; the samples after them stay untouched.
    writer.failed = std::fseek(writer.output.stream, 0, SEEK_SET) != 0 ||
                    std::fwrite(header, 1, sizeof(header), writer.output.stream) != sizeof(header);
  }
  if (writer.failed) {
    // Failed writes set no reason of their own, while the length limit does, and that one must be
    // kept.
    if (writer.reason.empty()) writer.reason = hostFileWriterFailure(writer.output);
    hostFileWriterDiscard(writer.output);
    return false;
  }
  writer.failed = !hostFileWriterCommit(writer.output, writer.reason);
  return !writer.failed;
}
