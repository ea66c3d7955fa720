// The sound path through SDL's disk audio driver: what the paced writer puts into the ring
// reaches the device's output file byte for byte, in order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/host.h"
#include "tests/scratch_folder.h"

namespace {

// Stereo sample n of the written stream: left n + 1, right its negation, never zero.
int16_t streamLeft(uint32_t n) { return static_cast<int16_t>(n % 30000 + 1); }

TEST(SdlDiskAudio, WrittenFramesReachTheOutputExactly) {
  const TestScratchFolder folder("kalmo-disk-audio");
  ASSERT_FALSE(folder.path().empty());
  const std::string outputFile = folder.file("disk_audio.raw");
  const char* path = outputFile.c_str();
  // SDL's disk driver writes the played stream to the file this names when the device opens.
  setenv("SDL_DISKAUDIOFILE", path, 1);
  ASSERT_TRUE(soundInit(nullptr));
  ASSERT_EQ(g_bSoundReady, 1);
  soundRestart();

  constexpr uint32_t kFrames = 25;
  constexpr uint32_t kFrameSamples = 882;
  std::vector<int16_t> frame(kFrameSamples * 2);
  for (uint32_t f = 0; f < kFrames; ++f) {
    for (uint32_t i = 0; i < kFrameSamples; ++i) {
      const int16_t left = streamLeft(f * kFrameSamples + i);
      frame[2 * i] = left;
      frame[2 * i + 1] = static_cast<int16_t>(-left);
    }
    soundWrite(frame.data(), kFrameSamples * 4, true);
  }
  // Let the device play what was written, but not a whole lap of the ring beyond it.
  for (int32_t wait = 0; wait < 200 && soundSamplesPlayed() >= 0; ++wait) {
    uint32_t cursor = 0;
    ASSERT_TRUE(pfRingPlayCursor(&cursor));
    const uint32_t behind = (g_soundWriteOffset - cursor + kSoundRingBytes) % kSoundRingBytes;
    if (behind < 2048) break;
    pfSleepMs(5);
  }
  soundStop();
  soundShutdown();

  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size() % 4, 0u);
  std::vector<int16_t> output(bytes.size() / 2);
  std::memcpy(output.data(), bytes.data(), bytes.size());
  // Silence first (the ring played zeros before the first write), then the stream.
  size_t start = 0;
  while (start < output.size() && output[start] == 0 && output[start + 1] == 0) start += 2;
  ASSERT_LT(start, output.size());
  const uint32_t first = static_cast<uint32_t>(output[start] - 1);
  EXPECT_LT(first, 4096u);  // at most the ring's worth was played before it was written
  uint32_t matched = 0;
  for (size_t i = start; i + 1 < output.size(); i += 2, ++matched) {
    const uint32_t n = first + matched;
    if (n >= kFrames * kFrameSamples || output[i] != streamLeft(n) || output[i + 1] != -streamLeft(n)) break;
  }
  RecordProperty("first_sample_played", static_cast<int>(first));
  RecordProperty("samples_in_order", static_cast<int>(matched));
  // Everything from the first sample played up to where the device was stopped, in order.
  EXPECT_GE(first + matched, kFrames * kFrameSamples - 1024);
}

}  // namespace
