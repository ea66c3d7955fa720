// The movie recorder and its AVI writer: files read back by ffprobe and decoded by ffmpeg
// (frame counts, pictures, sound), the OpenDML continuation past the RIFF limit, the codec
// choice asked once, a cancelled choice that leaves the file alone, and the writer's errors.
#include <gtest/gtest.h>

#include <cstring>

#include "outside_readers.h"
#include "platform/avi_writer.h"
#include "snapshot/movie_recorder.h"
#include "snapshot/screen_capture.h"

namespace {

// One picture is 400 x 300 pixels of 3 bytes, 360000 bytes in all, and the size checks below count
// on kCaptureRgb24Bytes being that same number.
constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 300;
// One frame's share of sound at 50 frames a second: 44100 / 50 = 882 samples.
constexpr int32_t kFrameSamples = 882;

// Frame k: blue = x + k, green = stored row, red = k (rows stored from the bottom).
Bytes testFrame(int32_t k) {
  Bytes frame(kCaptureRgb24Bytes);
  for (int32_t row = 0; row < kHeight; row += 1) {
    for (int32_t x = 0; x < kWidth; x += 1) {
      uint8_t* pixel = frame.data() + (static_cast<size_t>(row) * kWidth + x) * 3;
      // The casts wrap at 256, so blue at x = 399 of frame 249 is 648 - 512 = 136. Red is k
      // itself, which stays below 256 in these tests, so a picture that is off by even one frame
      // can't compare equal.
      pixel[0] = static_cast<uint8_t>(x + k);
      pixel[1] = static_cast<uint8_t>(row);
      pixel[2] = static_cast<uint8_t>(k);
    }
  }
  return frame;
}

// Stereo pairs whose mono fold is (left + right) >> 1 = 3 x (k x 882 + i) >> 1.
std::vector<int16_t> testSamples(int32_t k) {
  std::vector<int16_t> samples(kFrameSamples * 2);
  for (int32_t i = 0; i < kFrameSamples; i += 1) {
    // The wrap at 5000 keeps the right channel, 2 x n, at 9998 or less, inside an int16_t. The
    // ramp runs on from frame to frame: frame 5 starts at 4410 and falls back to 0 at i = 590.
    const int32_t n = (k * kFrameSamples + i) % 5000;
    samples[i * 2] = static_cast<int16_t>(n);
    samples[i * 2 + 1] = static_cast<int16_t>(2 * n);
  }
  return samples;
}

bool ffmpegAvailable() { return programAvailable("ffprobe") && programAvailable("ffmpeg"); }

// Returns the bare values, one per line, so two entries come back as "400\n300"; only the line
// ends at the tail are cut. With count set, ffprobe reads through the stream to fill
// nb_read_frames. A failed run returns a text starting with "error: ", which makes the caller's
// comparison fail and show the reason.
std::string probe(const std::string& path, const std::string& stream, const std::string& entry, bool count = false) {
  const CommandResult run = runCommand("ffprobe -v error " + std::string(count ? "-count_frames " : "") + "-select_streams " +
                                       stream + " -show_entries stream=" + entry + " -of default=nw=1:nk=1 '" + path + "'");
  std::string text = run.output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return run.exitCode == 0 ? text : "error: " + run.output;
}

// The decoded pictures, each top-down blue, green, red.
Bytes decodeVideo(const std::string& path) {
  // The output lies beside the movie, and -y overwrites one left there, so ffmpeg never stops to
  // ask. A failed run is recorded by the EXPECT and the read still follows.
  const std::string out = path + ".bgr";
  const CommandResult run = runCommand("ffmpeg -v error -y -i '" + path + "' -map 0:v -f rawvideo -pix_fmt bgr24 '" + out + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return readBytes(out);
}

Bytes decodeAudio(const std::string& path) {
  const std::string out = path + ".pcm";
  // No rate or channel count is requested, so the samples come out as the file holds them: 2 bytes
  // each for the mono sound here.
  const CommandResult run = runCommand("ffmpeg -v error -y -i '" + path + "' -map 0:a -f s16le '" + out + "'");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return readBytes(out);
}

// Decoded picture n (top-down) equals the stored frame (bottom-up).
void expectPicture(const Bytes& decoded, size_t n, const Bytes& frame) {
  const size_t frameBytes = kCaptureRgb24Bytes;
  // Checked first so that the row comparison can't read past the decoded bytes. An ASSERT leaves
  // only this helper; the calling test goes on, marked as failed.
  ASSERT_GE(decoded.size(), (n + 1) * frameBytes);
  for (int32_t y = 0; y < kHeight; y += 1) {
    const uint8_t* got = decoded.data() + n * frameBytes + static_cast<size_t>(y) * kWidth * 3;
    // Turns the rows over: y = 0 is compared with stored row 299, y = 299 with stored row 0.
    const uint8_t* want = frame.data() + static_cast<size_t>(kHeight - 1 - y) * kWidth * 3;
    ASSERT_EQ(std::memcmp(got, want, kWidth * 3), 0) << "picture " << n << " row " << y;
  }
}

// The choosers are plain functions, so the tests steer them and read their count through these
// statics. SetUp resets them, since they would otherwise carry over from one test to the next.
int32_t s_codecQuestions = 0;
bool s_codecAnswer = true;
uint32_t s_codecChoice = kAviHandlerRaw;

// Stands in for the codec dialog. A cancel returns false and leaves the options untouched.
bool countingCodecChooser(void*, AviCompressOptions* options) {
  s_codecQuestions += 1;
  if (s_codecAnswer) options->handler = s_codecChoice;
  return s_codecAnswer;
}

// An empty name stands for a cancelled file question.
std::string s_chosenFile;
bool fileChooser(void*, std::string* path) {
  if (s_chosenFile.empty()) return false;
  *path = s_chosenFile;
  return true;
}

class MovieRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder is global state, so whatever an earlier test left in it is cleared before the
    // init.
    movieRecorderDestroy();
    movieRecorderInit();
    s_codecQuestions = 0;
    s_codecAnswer = true;
    s_codecChoice = kAviHandlerRaw;
    g_movieAskCodec = countingCodecChooser;
    g_movieAskFile = fileChooser;
    s_chosenFile.clear();
  }
  void TearDown() override {
    movieRecorderDestroy();
    g_movieAskCodec = nullptr;
    g_movieAskFile = nullptr;
  }
  RecorderScratch scratch;
};

TEST_F(MovieRecorderTest, FiveSecondsHold248PicturesAndTheSoundOfThoseFrames) {
  for (uint32_t codec : {kAviHandlerRaw, kAviHandlerPng}) {
    const std::string path = scratch.path(codec == kAviHandlerRaw ? "raw.avi" : "png.avi");
    SCOPED_TRACE(path);
    // A codec choice outlasts a single recording, so the PNG pass needs a fresh init for the
    // chooser to be asked again.
    movieRecorderInit();
    s_codecChoice = codec;
    s_chosenFile = path;
    ASSERT_TRUE(movieStart(nullptr, 50));
    EXPECT_TRUE(g_movieRecorder.bRecording);
    for (int32_t k = 0; k < 250; k += 1) {
      const Bytes frame = testFrame(k);
      movieAddFrame(frame.data(), static_cast<uint32_t>(frame.size()), testSamples(k).data(), kFrameSamples);
    }
    EXPECT_EQ(movieElapsedSeconds(), 4);  // 248 pictures: 4.96 s
    EXPECT_TRUE(movieStop());
    EXPECT_FALSE(g_movieRecorder.bRecording);
    if (!ffmpegAvailable()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    EXPECT_EQ(probe(path, "v", "codec_name"), codec == kAviHandlerRaw ? "rawvideo" : "png");
    EXPECT_EQ(probe(path, "v", "width,height"), "400\n300");
    EXPECT_EQ(probe(path, "v", "r_frame_rate"), "50/1");
    EXPECT_EQ(probe(path, "v", "nb_read_frames", true), "248");
    EXPECT_EQ(probe(path, "a", "codec_name,sample_rate,channels"), "pcm_s16le\n44100\n1");
    const Bytes pictures = decodeVideo(path);
    EXPECT_EQ(pictures.size(), 248u * kCaptureRgb24Bytes);
    // The first two frames are dropped: picture 0 is frame 2.
    expectPicture(pictures, 0, testFrame(2));
    expectPicture(pictures, 247, testFrame(249));
    // The sound of the two dropped frames is dropped with them: as long as the picture, and
    // its first sample is the first of frame 2.
    const Bytes sound = decodeAudio(path);
    ASSERT_EQ(sound.size(), 248u * kFrameSamples * 2);
    // The first sample, the last one of picture 0, one from the middle, and the last of the file.
    for (size_t i : {size_t{0}, size_t{881}, size_t{882 * 100 + 7}, size_t{248 * 882 - 1}}) {
      // Shifts the index by the two dropped frames: sample 0 gives n = 1764 and the fold (1764 +
      // 3528) >> 1 = 2646. For i = 881, n is 2645 and the odd sum 7935 loses its half: 3967.
      const int32_t n = static_cast<int32_t>((i + 2 * kFrameSamples) % 5000);
      EXPECT_EQ(static_cast<int16_t>(sound[i * 2] | (sound[i * 2 + 1] << 8)), (3 * n) >> 1) << i;
    }
  }
}

TEST_F(MovieRecorderTest, CodecIsAskedOnceAndACancelLeavesTheFileAlone) {
  const std::string path = scratch.path("keep.avi");
  writeBytes(path, {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'});
  s_chosenFile = path;
  s_codecAnswer = false;
  // The file is already named when the codec question is cancelled, so its old bytes survive only
  // if nothing opens it for writing before the codec is settled.
  EXPECT_FALSE(movieStart(nullptr, 50));
  EXPECT_FALSE(g_movieRecorder.bRecording);
  EXPECT_EQ(g_movieRecorder.writer, nullptr);
  EXPECT_EQ(readBytes(path), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  EXPECT_EQ(s_codecQuestions, 1);

  s_codecAnswer = true;
  ASSERT_TRUE(movieStart(nullptr, 50));
  // The cancelled question was not kept as an answer, so this start asked again.
  EXPECT_EQ(s_codecQuestions, 2);
  // Stopping without a single frame added still counts as success.
  EXPECT_TRUE(movieStop());
  ASSERT_TRUE(movieStart(nullptr, 50));
  EXPECT_EQ(s_codecQuestions, 2);  // the first choice holds for the run
  EXPECT_TRUE(movieStop());

  s_chosenFile.clear();  // the file question cancelled
  EXPECT_FALSE(movieStart(nullptr, 50));
  EXPECT_FALSE(g_movieRecorder.bRecording);
  // A folder that does not exist: no recording, no writer.
  s_chosenFile = scratch.path("missing/movie.avi");
  EXPECT_FALSE(movieStart(nullptr, 50));
  EXPECT_EQ(g_movieRecorder.writer, nullptr);
}

TEST_F(MovieRecorderTest, AnOversizedFrameIsNotCopiedAndThePreviousPictureRepeats) {
  const std::string path = scratch.path("repeat.avi");
  // With no chooser set, the codec is put straight into the recorder's options and the path is
  // passed in, so no question is involved.
  g_movieAskCodec = nullptr;
  g_movieRecorder.options.handler = kAviHandlerRaw;
  ASSERT_TRUE(movieStartFile(path.c_str(), 50, nullptr));
  // One byte more than a picture holds, the smallest size that must be refused.
  Bytes big(kCaptureRgb24Bytes + 1, 0x55);
  for (int32_t k = 0; k < 3; k += 1) {
    const Bytes frame = testFrame(k);
    movieAddFrame(frame.data(), static_cast<uint32_t>(frame.size()), nullptr, 0);
  }
  movieAddFrame(big.data(), static_cast<uint32_t>(big.size()), nullptr, 0);
  EXPECT_TRUE(movieStop());
  if (!ffmpegAvailable()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
  const Bytes pictures = decodeVideo(path);
  // Four frames went in and the first two are dropped. Frame 2 gives the first picture, and the
  // oversized one still takes its place in time as a repeat of frame 2.
  ASSERT_EQ(pictures.size(), 2u * kCaptureRgb24Bytes);
  expectPicture(pictures, 0, testFrame(2));
  expectPicture(pictures, 1, testFrame(2));
}

TEST(AviWriter, RecordingsPastTheRiffLimitContinueInOpenDmlLists) {
  RecorderScratch scratch;
  const std::string path = scratch.path("long.avi");
  // Mono 16-bit sound: 44100 samples of 2 bytes make the 88200 bytes a second.
  const AviAudioFormat audio = {1, 1, 44100, 88200, 2, 16, 0};
  AviWriter* writer = nullptr;
  ASSERT_EQ(aviCreate(path.c_str(), 20, &audio, &writer), kAviOk);
  // 2097152 bytes hold five pictures of 360000 bytes with their 1764 bytes of sound each, but not
  // a sixth.
  aviSetRiffLimit(writer, 2u << 20);  // about five raw frames per RIFF list
  std::vector<Bytes> frames;
  for (int32_t k = 0; k < 30; k += 1) {
    frames.push_back(testFrame(k));
    const AviDib dib = {kWidth, kHeight, frames.back().data(), kCaptureRgb24Bytes};
    ASSERT_EQ(aviAddVideoFrame(writer, &dib), kAviOk);
    // Each frame's samples all carry its number, so the sound shows which frame it belongs to.
    std::vector<int16_t> mono(kFrameSamples, static_cast<int16_t>(k));
    ASSERT_EQ(aviAddAudio(writer, mono.data(), kFrameSamples * 2), kAviOk);
  }
  EXPECT_EQ(aviVideoFrames(writer), 30);
  EXPECT_EQ(aviAudioSamples(writer), 30 * kFrameSamples);
  ASSERT_EQ(aviClose(writer), kAviOk);

  const Bytes file = readBytes(path);
  size_t extensions = 0;
  for (size_t at = 0; at + 8 <= file.size(); at += 1) {
    if (std::memcmp(file.data() + at, "RIFF", 4) == 0 && std::memcmp(file.data() + at + 8, "AVIX", 4) == 0) extensions += 1;
  }
  // Thirty frames at five a list make six lists: the first one and five AVIX continuations.
  EXPECT_GE(extensions, 5u);
  if (!ffmpegAvailable()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
  EXPECT_EQ(probe(path, "v", "nb_read_frames", true), "30");
  const Bytes pictures = decodeVideo(path);
  ASSERT_EQ(pictures.size(), 30u * kCaptureRgb24Bytes);
  // Spread over the recording so that pictures from the first list and from later ones are
  // compared.
  for (size_t n : {size_t{0}, size_t{6}, size_t{17}, size_t{29}}) expectPicture(pictures, n, frames[n]);
  const Bytes sound = decodeAudio(path);
  ASSERT_EQ(sound.size(), 30u * kFrameSamples * 2);
  // The low byte of the first sample of frame 29, whose value is 29.
  EXPECT_EQ(sound[29 * kFrameSamples * 2], 29);
}

TEST(AviWriter, ErrorsAreAnsweredAndStickOnceTheWriterFailed) {
  RecorderScratch scratch;
  // Starts as a non-null dummy, so the null check below proves that a failed aviCreate clears the
  // pointer itself.
  AviWriter* writer = reinterpret_cast<AviWriter*>(1);
  EXPECT_EQ(aviCreate(scratch.path("no/such/folder.avi").c_str(), 20, nullptr, &writer), kAviErrFileOpen);
  EXPECT_EQ(writer, nullptr);
  EXPECT_EQ(aviAddAudio(nullptr, "ab", 2), kAviErrBadHandle);
  EXPECT_EQ(aviClose(nullptr), kAviErrBadHandle);

  ASSERT_EQ(aviCreate(scratch.path("errors.avi").c_str(), 20, nullptr, &writer), kAviOk);
  EXPECT_EQ(aviAddAudio(writer, "ab", 2), kAviErrBadFormat);  // no audio format
  Bytes pixels(kCaptureRgb24Bytes);
  const AviDib dib = {kWidth, kHeight, pixels.data(), kCaptureRgb24Bytes};
  const AviDib shortDib = {kWidth, kHeight, pixels.data(), 1000};
  // A size that doesn't match the picture, 1000 bytes for 360000, is refused. Neither this refusal
  // nor the one for audio fails the writer: the calls after them still succeed.
  EXPECT_EQ(aviAddVideoFrame(writer, &shortDib), kAviErrBadParam);
  EXPECT_EQ(aviSetVideoCompression(writer, &dib, nullptr, nullptr, nullptr), kAviOk);
  // Compression can be set once per writer; the second call is refused, yet the file still closes
  // well.
  EXPECT_EQ(aviSetVideoCompression(writer, &dib, nullptr, nullptr, nullptr), kAviErrCompressor);
  ASSERT_EQ(aviClose(writer), kAviOk);

  const AviAudioFormat audio = {1, 1, 44100, 88200, 2, 16, 0};
  ASSERT_EQ(aviCreate(scratch.path("odd.avi").c_str(), 20, &audio, &writer), kAviOk);
  EXPECT_EQ(aviAddAudio(writer, "abc", 3), kAviErrBadParam);  // 1.5 samples
  AviCompressOptions options = {kAviHandlerPng};
  // The chooser declines, and unlike the refusals above this abort puts the writer into its failed
  // state.
  EXPECT_EQ(aviSetVideoCompression(writer, &dib, &options, [](void*, AviCompressOptions*) { return false; }, nullptr),
            kAviErrUserAbort);
  EXPECT_TRUE(aviFailed(writer));
  // The picture and the two bytes of sound are valid in themselves; the general error comes from
  // the earlier abort.
  EXPECT_EQ(aviAddVideoFrame(writer, &dib), kAviErrError);
  EXPECT_EQ(aviAddAudio(writer, "ab", 2), kAviErrError);
  aviClose(writer);
  // Closing a failed writer leaves no partial movie behind.
  EXPECT_FALSE(std::filesystem::exists(scratch.path("odd.avi")));
}

}  // namespace
