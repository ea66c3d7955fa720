// The whole machine saved in the middle of a frame of the free TOS desktop and restored runs on
// to the same frames as the run that was never interrupted: the same RAM at every frame end and
// the same pictures from the first whole frame after the load on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "host/display.h"
#include "keyboard/ikbd_input.h"
#include "machine/machine.h"
#include "machine/mfp.h"
#include "snapshot/snapshot_stream.h"
#include "tools/headless/headless_machine.h"

namespace {

// The free TOS lives outside the repository: ../shared/tos, or the folder in KALMO_TOS_DIR.
std::string findTos() {
  const char* folder = std::getenv("KALMO_TOS_DIR");
  const std::string path = (folder != nullptr ? std::string(folder) : std::string(KALMO_SOURCE_DIR) + "/../shared/tos") +
                           "/etos192uk.img";
  return std::filesystem::exists(path) ? path : "";
}

uint64_t hashBytes(const uint8_t* bytes, size_t count) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

uint64_t pictureHash() {
  int32_t pitch = 0;
  const uint16_t* pixels = d3dLockFrameReadOnly(&pitch);
  if (pixels == nullptr) return 0;
  uint64_t hash = 0;
  for (int32_t line = 0; line < kHeadlessFrameLines; ++line) {
    const auto* row = reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(line) * 2 * pitch;
    hash = hash * 31 + hashBytes(row, kHeadlessFrameWidth * 2);
  }
  d3dUnlockFrame();
  return hash;
}

// The host mouse moves a little in some frames, as a user would move it (still while booting).
void hostInput(int frame, bool moving) {
  static uint8_t keys[256] = {};
  static uint32_t map[256] = {};
  IkbdHostFrame poll = {};
  poll.keyState = keys;
  poll.prevKeyState = keys;
  poll.scanCodeMap = map;
  if (moving) {
    poll.mouseDx = (frame % 7 < 3) ? ((frame / 7) % 2 == 0 ? 6 : -4) : 0;
    poll.mouseDy = (frame % 5 == 1) ? 4 : 0;
  }
  ikbdApplyHostInput(poll);
}

// Runs the frame on from where the scheduler stands until the Odometer passes stopAt (the
// machine is then between slices) or the frame ends; true at the frame end.
bool runUntil(int32_t stopAt) {
  for (;;) {
    if (g_cpu.Odometer >= stopAt) return false;
    const int32_t cycles = schedNextEvent();
    if (cycles == kSchedFrameDone) return true;
    if (cycles != 0) {
      EXPECT_EQ(cpuExecute(cycles), kCpuResultNormal);
    }
    mfpUpdateTimers(g_cpu.Odometer);
  }
}

struct FrameRecord {
  uint64_t ram;
  uint64_t picture;
};

std::vector<FrameRecord> runOn(int frames) {
  std::vector<FrameRecord> records;
  runUntil(0x7FFFFFFF);  // the rest of the interrupted frame
  records.push_back({hashBytes(g_ramBase, g_ramSize), pictureHash()});
  for (int frame = 0; frame < frames; ++frame) {
    hostInput(frame, true);
    EXPECT_EQ(machineRunFrame(), kCpuResultNormal);
    records.push_back({hashBytes(g_ramBase, g_ramSize), pictureHash()});
  }
  return records;
}

}  // namespace

TEST(SnapshotMidFrame, RestoredMachineRunsOnToTheSameFrames) {
  const std::string tos = findTos();
  if (tos.empty()) GTEST_SKIP() << "no free TOS in ../shared/tos (or KALMO_TOS_DIR)";
  std::string error;
  ASSERT_TRUE(headlessStartDisplay(error)) << error;
  HeadlessMachineConfig config;
  config.romPath = tos;
  ASSERT_EQ(headlessStartMachine(config, error), HeadlessStart::Ready) << error;
  // The desktop is up after about 1200 frames.
  for (int frame = 0; frame < 1200; ++frame) {
    hostInput(frame, false);
    ASSERT_EQ(machineRunFrame(), kCpuResultNormal);
  }
  ASSERT_FALSE(runUntil(70000));
  std::vector<uint8_t> snapshot;
  ASSERT_TRUE(snapshotSaveToBytes(snapshot)) << g_snapshotError;
  const std::vector<FrameRecord> uninterrupted = runOn(40);

  ASSERT_TRUE(snapshotLoadFromBytes(snapshot)) << g_snapshotError;
  const std::vector<FrameRecord> restored = runOn(40);
  ASSERT_EQ(restored.size(), uninterrupted.size());
  for (size_t frame = 0; frame < restored.size(); ++frame) {
    EXPECT_EQ(restored[frame].ram, uninterrupted[frame].ram) << "RAM after frame " << frame;
    if (frame > 0) {
      EXPECT_EQ(restored[frame].picture, uninterrupted[frame].picture) << "picture of frame " << frame;
    }
  }
  // The picture changed during the run, so the comparison saw the mouse move.
  EXPECT_NE(uninterrupted.front().picture, uninterrupted.back().picture);
  headlessStopMachine();
  headlessStopDisplay();
}
