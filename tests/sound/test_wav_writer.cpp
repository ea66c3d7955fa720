// WAV writer: header fields and sample data as written.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/wav_writer.h"
#include "tests/scratch_folder.h"

namespace {

// Writes a short WAV file through open, append and close, then reads it back whole and checks
// header fields and samples at their byte offsets. Two helpers assemble the little-endian values
// byte by byte, so the host's byte order does not matter. A failed open is covered too: append and
// close must then report failure as well.
uint32_t read32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}
uint32_t read16(const std::vector<uint8_t>& bytes, size_t at) { return bytes[at] | (bytes[at + 1] << 8); }

TEST(WavWriter, WritesAPlayableStereoFile) {
  const TestScratchFolder folder("kalmo-wav-writer");
  const std::string path = folder.file("wav_writer_test.wav");
  WavWriter writer;
  ASSERT_TRUE(wavWriterOpen(writer, path.c_str()));
  std::vector<int16_t> frame(882 * 2);
  // The ramp starts at -30000 and passes 32767 at i = 1697, where the cast wraps it to a negative
  // value, so both signs are tested.
  for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<int16_t>(i * 37 - 30000);
  // The count is in stereo frames, not values: 882 covers all 1764 entries.
  ASSERT_TRUE(wavWriterAppend(writer, frame.data(), 882));
  ASSERT_TRUE(wavWriterAppend(writer, frame.data(), 735));
  ASSERT_TRUE(wavWriterClose(writer));

  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint32_t dataBytes = (882 + 735) * 4;
  ASSERT_EQ(bytes.size(), 44u + dataBytes);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(read32(bytes, 4), 36 + dataBytes);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(read32(bytes, 16), 16u);
  EXPECT_EQ(read16(bytes, 20), 1u);
  EXPECT_EQ(read16(bytes, 22), 2u);
  EXPECT_EQ(read32(bytes, 24), 44100u);
  EXPECT_EQ(read32(bytes, 28), 44100u * 4);
  EXPECT_EQ(read16(bytes, 32), 4u);
  EXPECT_EQ(read16(bytes, 34), 16u);
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(read32(bytes, 40), dataBytes);
  for (size_t i = 0; i < frame.size(); i++) ASSERT_EQ(static_cast<int16_t>(read16(bytes, 44 + i * 2)), frame[i]);
  // The second append must continue at byte 3572, directly behind the first, and start again with
  // frame[0].
  EXPECT_EQ(static_cast<int16_t>(read16(bytes, 44 + 882 * 4)), frame[0]);
}

TEST(WavWriter, UnwritablePathFails) {
  WavWriter writer;
  EXPECT_FALSE(wavWriterOpen(writer, "/nonexistent-folder/x.wav"));
  EXPECT_FALSE(wavWriterAppend(writer, nullptr, 1));
  EXPECT_FALSE(wavWriterClose(writer));
}

}  // namespace
