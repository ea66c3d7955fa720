// Sound output set-up and its errors, the ring writes and the pacing wait.
#include <algorithm>
#include <numeric>
#include <vector>

#include "host_test_support.h"

namespace {

std::vector<int16_t> frameSamples(uint32_t bytes, int16_t first) {
  std::vector<int16_t> samples(bytes / 2);
  std::iota(samples.begin(), samples.end(), first);
  return samples;
}

class SoundTest : public HostTest {
 protected:
  void start() {
    ASSERT_TRUE(soundInit(window));
    ASSERT_EQ(g_bSoundReady, 1);
    soundRestart();
  }
  // Places the play cursor and the write offset.
  void place(uint32_t cursor, uint32_t writeOffset) {
    ASSERT_TRUE(pfRingSetCursor(cursor));
    g_soundWriteOffset = writeOffset;
  }
};

TEST_F(SoundTest, SetUpErrorsLeaveTheEmulatorWithoutSound) {
  struct Case {
    void (*arrange)();
    const char* text;
  };
  const Case cases[] = {
      {[] { g_pfHeadless.audioOpenResult = kPfAudioNoDevice; }, "Unable to open the sound device."},
      {[] { g_pfHeadless.audioOpenResult = kPfAudioCooperationRefused; }, "Unable to take the sound device for the program."},
      {[] { g_pfHeadless.audioOpenResult = kPfAudioNoPrimary; }, "Unable to create primary audio buffer."},
      {[] { g_pfHeadless.audioOpenResult = kPfAudioFormatRefused; }, "Unable to set primary audio buffer format."},
      {[] { g_pfHeadless.failRingCreate = true; }, "Unable to create secondary audio buffer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    pfHeadlessReset();
    c.arrange();
    EXPECT_TRUE(soundInit(window));
    EXPECT_EQ(g_bSoundReady, 0);
    EXPECT_FALSE(g_pfHeadless.audioOpen);
    ASSERT_EQ(g_pfHeadless.messages.size(), 1u);
    EXPECT_EQ(g_pfHeadless.messages[0].caption, "Audio Error");
    EXPECT_EQ(g_pfHeadless.messages[0].text, c.text);
    // No sound from here on: frames are paced by the clock instead (a frame of 882 samples
    // waits its 20 ms).
    soundRestart();
    EXPECT_EQ(g_bSoundPlaying, 0);
    const std::vector<int16_t> samples = frameSamples(3528, 1);
    soundWrite(samples.data(), 3528, true);
    EXPECT_EQ(g_soundWriteOffset, 0u);
    EXPECT_EQ(soundSamplesPlayed(), 882);
    EXPECT_EQ(g_pfHeadless.sleeps, std::vector<uint32_t>{20});
    soundStop();
  }
  EXPECT_STREQ(soundErrorText(5), "");
}

TEST_F(SoundTest, SetUpPlaysSilenceInTheSampleFormat) {
  bSoundStickyFocus = 1;
  ASSERT_TRUE(soundInit(window));
  EXPECT_EQ(g_pfHeadless.audioFormat.sampleRate, 44100u);
  EXPECT_EQ(g_pfHeadless.audioFormat.channels, 2u);
  EXPECT_EQ(g_pfHeadless.audioFormat.bitsPerSample, 16u);
  EXPECT_TRUE(g_pfHeadless.audioKeepsPlayingInBackground);
  EXPECT_TRUE(g_pfHeadless.ringPlaying);
  EXPECT_EQ(g_bSoundPlaying, 0);  // no pacing until the first restart
  EXPECT_EQ(pfHeadlessRing(), std::vector<uint8_t>(kSoundRingBytes, 0));
}

TEST_F(SoundTest, WriteWrapsAroundTheRing) {
  start();
  place(8000, 15000);
  const std::vector<int16_t> samples = frameSamples(3528, 100);
  soundWrite(samples.data(), 3528, true);
  EXPECT_EQ(g_soundWriteOffset, 2144u);
  const std::vector<uint8_t> ring = pfHeadlessRing();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(samples.data());
  EXPECT_TRUE(std::equal(bytes, bytes + 1384, ring.begin() + 15000));
  EXPECT_TRUE(std::equal(bytes + 1384, bytes + 3528, ring.begin()));
  EXPECT_EQ(ring[2144], 0);
}

TEST_F(SoundTest, PacingWaitsForMoreRoomThanNeeded) {
  struct Case {
    const char* name;
    uint32_t cursor;
    uint32_t writeOffset;
    std::vector<uint32_t> sleeps;  // asked for before enough room came
  };
  const Case cases[] = {
      {"right after a restart", 0, 0, {}},
      {"3528 bytes ahead", 0, 3528, {}},
      {"100 samples free, 782 missing", 400, 0, {8}},
      {"one sample free, 882 missing", 1004, 1000, {10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soundShutdown();
    pfHeadlessReset();
    g_pfHeadless.audioFollowsClock = false;
    start();
    place(c.cursor, c.writeOffset);
    // The device plays a frame's worth during each sleep.
    g_pfHeadless.onSleep = [](uint32_t) { pfHeadlessPlay(16384 - 3528); };
    const std::vector<int16_t> samples = frameSamples(3528, 1);
    soundWrite(samples.data(), 3528, true);
    EXPECT_EQ(g_pfHeadless.sleeps, c.sleeps);
    EXPECT_EQ(g_soundWriteOffset, (c.writeOffset + 3528) % kSoundRingBytes);
  }
}

TEST_F(SoundTest, ExactlyFullRingIsNotTakenAsEmpty) {
  start();
  // Free space exactly the frame: writing it would bring the write offset onto the play cursor,
  // which would then read as a whole free ring. The writer waits for one more sample; with less
  // than 10 ms missing it polls again at once.
  place(3528, 0);
  g_pfHeadless.onPlayCursor = [] {
    if (g_pfHeadless.playCursorQueries > 3) pfHeadlessPlay(4);
  };
  const std::vector<int16_t> samples = frameSamples(3528, 1);
  soundWrite(samples.data(), 3528, true);
  EXPECT_EQ(g_pfHeadless.playCursorQueries, 4u);
  EXPECT_TRUE(g_pfHeadless.sleeps.empty());
  EXPECT_EQ(g_soundWriteOffset, 3528u);
  g_pfHeadless.onPlayCursor = nullptr;
  uint32_t cursor = 0;
  ASSERT_TRUE(pfRingPlayCursor(&cursor));
  EXPECT_EQ(cursor, 3532u);  // the write offset stays behind the cursor
}

TEST_F(SoundTest, NonWaitingModes) {
  struct Case {
    const char* name;
    bool wait;
    bool playing;
    bool cursorFails;
  };
  const Case cases[] = {
      {"wait not asked", false, true, false},
      {"not playing", true, false, false},
      {"play position unknown", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soundShutdown();
    pfHeadlessReset();
    g_pfHeadless.audioFollowsClock = false;
    start();
    place(100, 0);  // nearly full
    if (!c.playing) soundStop();
    g_pfHeadless.failPlayCursor = c.cursorFails;
    const std::vector<int16_t> samples = frameSamples(3528, 1);
    soundWrite(samples.data(), 3528, c.wait);
    EXPECT_TRUE(g_pfHeadless.sleeps.empty());
    EXPECT_EQ(g_soundWriteOffset, 3528u);
  }
}

TEST_F(SoundTest, LostRingIsRestoredOrTheFrameDropped) {
  start();
  const std::vector<int16_t> samples = frameSamples(3528, 1);
  g_pfHeadless.ringLockLosses = 1;
  const uint32_t plays = g_pfHeadless.ringPlays;
  soundWrite(samples.data(), 3528, false);
  EXPECT_EQ(g_soundWriteOffset, 3528u);
  EXPECT_EQ(g_pfHeadless.ringRestores, 1u);
  EXPECT_EQ(g_pfHeadless.ringPlays, plays + 1);

  g_pfHeadless.ringLockLosses = 1000;  // stays lost: bounded, the samples are dropped
  soundWrite(samples.data(), 3528, false);
  EXPECT_EQ(g_soundWriteOffset, 3528u);
  EXPECT_GT(g_pfHeadless.ringLockLosses, 990);

  g_pfHeadless.ringLockLosses = 0;
  g_pfHeadless.ringLockFailures = 1;  // any other failure drops the frame at once
  const uint32_t restores = g_pfHeadless.ringRestores;
  soundWrite(samples.data(), 3528, false);
  EXPECT_EQ(g_soundWriteOffset, 3528u);
  EXPECT_EQ(g_pfHeadless.ringRestores, restores);
}

TEST_F(SoundTest, PacedWritesRunAtTheDeviceRate) {
  // The headless device plays 44.1 samples a millisecond of its fake clock.
  g_pfHeadless.audioFollowsClock = true;
  start();
  const std::vector<int16_t> samples = frameSamples(3528, 1);
  constexpr uint32_t kFrames = 50;
  for (uint32_t f = 0; f < kFrames; ++f) soundWrite(samples.data(), 3528, true);
  // The first query takes a millisecond, so the device has already played past the write offset
  // of the empty ring, which then reads as nearly full: the writer waits about one lap (93 ms)
  // and from then on keeps the ring full, each frame waiting for the 882 samples it writes.
  // Together about (50 x 882 - 3528 + 4096) / 44.1 = 1013 ms, less the samples still queued.
  const uint32_t waited = g_pfHeadless.clockMs;
  EXPECT_GE(waited, 960u);
  EXPECT_LE(waited, 1040u);
  uint32_t cursor = 0;
  g_pfHeadless.audioFollowsClock = false;
  ASSERT_TRUE(pfRingPlayCursor(&cursor));
  // Full: the write offset stands just behind the cursor.
  EXPECT_LT((cursor - g_soundWriteOffset + kSoundRingBytes) % kSoundRingBytes, 3528u);
  for (uint32_t ms : g_pfHeadless.sleeps) EXPECT_GE(ms, 5u);
}

TEST_F(SoundTest, SamplesPlayedCountsTheCursorAdvance) {
  start();
  EXPECT_EQ(soundSamplesPlayed(), 0);  // right after a restart
  pfHeadlessPlay(3528);
  EXPECT_EQ(soundSamplesPlayed(), 882);
  ASSERT_TRUE(pfRingSetCursor(16000));
  soundSamplesPlayed();
  ASSERT_TRUE(pfRingSetCursor(400));
  EXPECT_EQ(soundSamplesPlayed(), 196);
  g_pfHeadless.failPlayCursor = true;
  EXPECT_EQ(soundSamplesPlayed(), 0);
  g_pfHeadless.failPlayCursor = false;
  EXPECT_EQ(soundSamplesPlayed(), 0);  // no cursor to count from after a failed query
  pfHeadlessPlay(40);
  EXPECT_EQ(soundSamplesPlayed(), 10);
}

TEST_F(SoundTest, StopFreezesAndRestartRewinds) {
  start();
  const std::vector<int16_t> samples = frameSamples(3528, 1);
  soundWrite(samples.data(), 3528, true);
  pfHeadlessPlay(1000);
  soundStop();
  EXPECT_EQ(g_bSoundPlaying, 0);
  pfHeadlessPlay(1000);  // stopped: the cursor stays
  uint32_t cursor = 0;
  ASSERT_TRUE(pfRingPlayCursor(&cursor));
  EXPECT_EQ(cursor, 1000u);
  soundRestart();
  EXPECT_EQ(g_bSoundPlaying, 1);
  EXPECT_EQ(g_soundWriteOffset, 0u);
  ASSERT_TRUE(pfRingPlayCursor(&cursor));
  EXPECT_EQ(cursor, 0u);
  EXPECT_EQ(pfHeadlessRing(), std::vector<uint8_t>(kSoundRingBytes, 0));
}

TEST_F(SoundTest, WithoutSoundFramesArePacedByTheClock) {
  struct Case {
    const char* name;
    uint32_t samples;  // a frame's
    bool wait;         // false: right Ctrl, FullSpeed or ForceVBLSync lift the pacing
    uint32_t workMs;   // the fake time each frame's emulation takes
    uint32_t expectedMs;
  };
  const Case cases[] = {
      {"50 Hz", 882, true, 0, 2000},
      {"60 Hz", 735, true, 0, 1667},
      {"50 Hz, 7 ms of work a frame", 882, true, 7, 2000},
      {"unpaced", 882, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soundShutdown();
    pfHeadlessReset();
    g_pfHeadless.audioOpenResult = kPfAudioNoDevice;
    ASSERT_TRUE(soundInit(window));
    ASSERT_EQ(g_bSoundReady, 0);
    soundRestart();
    const std::vector<int16_t> samples = frameSamples(c.samples * 4, 1);
    for (int32_t frame = 0; frame < 100; ++frame) {
      g_pfHeadless.clockMs += c.workMs;
      soundWrite(samples.data(), c.samples * 4, c.wait);
    }
    // Within one frame of the machine's 100 frames.
    const uint32_t elapsed = g_pfHeadless.clockMs - (c.wait ? 0 : 100 * c.workMs);
    EXPECT_NEAR(static_cast<double>(elapsed), static_cast<double>(std::max(c.expectedMs, 100 * c.workMs)), c.samples / 44.1);
    if (!c.wait) {
      EXPECT_TRUE(g_pfHeadless.sleeps.empty());
    }
    // Outside the running states nothing is paced.
    soundStop();
    g_pfHeadless.sleeps.clear();
    soundWrite(samples.data(), c.samples * 4, true);
    EXPECT_TRUE(g_pfHeadless.sleeps.empty());
  }
}

TEST_F(SoundTest, FallingBehindIsNotMadeUpByRunningFast) {
  g_pfHeadless.audioOpenResult = kPfAudioNoDevice;
  ASSERT_TRUE(soundInit(window));
  soundRestart();
  const std::vector<int16_t> samples = frameSamples(3528, 1);
  soundWrite(samples.data(), 3528, true);
  g_pfHeadless.clockMs += 1000;  // the host stood still for a second
  g_pfHeadless.sleeps.clear();
  for (int32_t frame = 0; frame < 10; ++frame) soundWrite(samples.data(), 3528, true);
  // The first frame after the pause starts afresh; the others are paced again.
  EXPECT_EQ(g_pfHeadless.sleeps, std::vector<uint32_t>(9, 20));
}

TEST_F(SoundTest, StalledRingIsTakenAsLostAfterABoundedWait) {
  start();
  place(400, 0);  // 100 samples free: a frame of 882 waits for room
  const std::vector<int16_t> samples = frameSamples(3528, 1);
  // The device stopped without an error: the play position never moves again.
  soundWrite(samples.data(), 3528, true);
  EXPECT_EQ(g_bSoundStalled, 1);
  const uint32_t waited = g_pfHeadless.clockMs;
  EXPECT_GE(waited, 250u);
  EXPECT_LE(waited, 300u);
  // From then on the frames are paced by the clock, and their samples still go into the ring.
  EXPECT_EQ(g_soundWriteOffset, 3528u);
  g_pfHeadless.sleeps.clear();
  for (int32_t frame = 0; frame < 10; ++frame) soundWrite(samples.data(), 3528, true);
  EXPECT_NEAR(static_cast<double>(g_pfHeadless.clockMs - waited), 200.0, 20.0);
  for (uint32_t ms : g_pfHeadless.sleeps) EXPECT_LE(ms, 20u);
  // A ring that plays again paces again.
  pfHeadlessPlay(4);
  g_pfHeadless.onSleep = [](uint32_t) { pfHeadlessPlay(3528); };
  soundWrite(samples.data(), 3528, true);
  EXPECT_EQ(g_bSoundStalled, 0);
  // A restart forgets the stall.
  g_bSoundStalled = 1;
  soundRestart();
  EXPECT_EQ(g_bSoundStalled, 0);
}

}  // namespace
