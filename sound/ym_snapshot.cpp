// The YM2149's snapshot chunk "SND!": the synthesiser's register copies R0-R13 and, from
// version 2 on, the register page (R0-R13 as the CPU wrote them, the select and port B), the
// synthesiser's running state (tone, noise and envelope phases, the noise shift register, held
// volumes, the running mean), the drive noise being played and the mixing chain's low-pass
// history, so that a restored machine sounds on exactly as the saved one. A version 1 body holds
// the register copies only: restoring them restarts the envelope from its first step, and the
// page reads back the restored copies.
#include "snapshot/snapshot_stream.h"
#include "sound/drive_noise.h"
#include "sound/sound_mix.h"
#include "sound/ym2149.h"
#include "sound/ym_page.h"

namespace {

constexpr uint32_t kSndChunkVersion = 2;
constexpr uint32_t kYmStateVersion = 1;
constexpr int kSynthRegisters = 14;
constexpr uint32_t kYmPortB = 15;
constexpr uint32_t kNoiseShiftBits = 0x1FFFF;

// Everything the synthesiser plays from besides its registers.
struct YmRunningState {
  uint32_t select;
  uint8_t portB;
  uint8_t pageRegisters[kSynthRegisters];
  uint32_t samplePhase;
  uint32_t tonePhase[3];
  uint32_t noisePhase, noiseShift, noiseOutput;
  uint32_t envelopePhase, envelopeSegment;
  int32_t pendingVolume[3];
  uint32_t volumeHoldActive;
  int32_t volumeHoldElapsed;
  uint32_t skipNextRender;
  RunningMean mean;
  uint32_t driveNoise;  // 0 silent, else 1 + the index in kDriveSounds
  uint32_t driveNoisePosition[5];
  int32_t lowPass[4];
};

DriveNoiseSample* const kDriveSounds[5] = {&g_driveSoundMotorLoop, &g_driveSoundMotorStart, &g_driveSoundHeadStep,
                                           &g_driveSoundLongSeek, &g_driveSoundMotorStop};

uint32_t driveNoiseIndex() {
  for (uint32_t i = 0; i < 5; ++i) {
    if (g_driveNoiseCurrent == kDriveSounds[i]) return i + 1;
  }
  return 0;
}

bool runningStateValid(const YmRunningState& s) {
  for (int32_t volume : s.pendingVolume) {
    if (volume < -1 || volume > 0xFF) return false;
  }
  if (s.volumeHoldElapsed < 0 || s.mean.index > 511 || s.driveNoise > 5) return false;
  for (uint32_t i = 0; i < 5; ++i) {
    if (s.driveNoisePosition[i] > kDriveSounds[i]->length) return false;
  }
  if (s.noiseOutput != 0 && s.noiseOutput != 0xFFFF) return false;
  return s.noiseShift <= kNoiseShiftBits && s.envelopeSegment <= 1 && s.volumeHoldActive <= 1 && s.skipNextRender <= 1;
}

void saveRunningState(SnapshotStream* stream) {
  const Ym2149& ym = g_ym;
  snapWriteU32(stream, g_ymSelect);
  snapWriteU32(stream, g_ymRegisters[kYmPortB]);
  snapWriteBytes(stream, g_ymRegisters, kSynthRegisters);
  snapWriteU32(stream, ym.samplePhase);
  for (uint32_t phase : ym.tonePhase) snapWriteU32(stream, phase);
  for (uint32_t value : {ym.noisePhase, ym.noiseShift, ym.noiseOutput, ym.envelopePhase, ym.envelopeSegment}) {
    snapWriteU32(stream, value);
  }
  for (int32_t volume : ym.pendingVolume) snapWriteU32(stream, static_cast<uint32_t>(volume));
  snapWriteU32(stream, ym.volumeHoldActive ? 1 : 0);
  snapWriteU32(stream, static_cast<uint32_t>(ym.volumeHoldElapsed));
  snapWriteU32(stream, ym.skipNextRender ? 1 : 0);
  for (uint32_t sample : g_ymRunningMean.ring) snapWriteU32(stream, sample);
  snapWriteU32(stream, g_ymRunningMean.index);
  snapWriteU32(stream, static_cast<uint32_t>(g_ymRunningMean.sum));
  snapWriteU32(stream, driveNoiseIndex());
  for (const DriveNoiseSample* sound : kDriveSounds) snapWriteU32(stream, sound->position);
  int32_t lowPass[4];
  soundLowPassHistory(lowPass);
  for (int32_t value : lowPass) snapWriteU32(stream, static_cast<uint32_t>(value));
}

bool readRunningState(SnapshotStream* stream, YmRunningState& s) {
  s.select = snapReadU32(stream) & 0xFF;
  s.portB = static_cast<uint8_t>(snapReadU32(stream));
  if (!snapReadBytes(stream, s.pageRegisters, sizeof s.pageRegisters)) return false;
  s.samplePhase = snapReadU32(stream);
  for (uint32_t& phase : s.tonePhase) phase = snapReadU32(stream);
  s.noisePhase = snapReadU32(stream);
  s.noiseShift = snapReadU32(stream);
  s.noiseOutput = snapReadU32(stream);
  s.envelopePhase = snapReadU32(stream);
  s.envelopeSegment = snapReadU32(stream);
  for (int32_t& volume : s.pendingVolume) volume = static_cast<int32_t>(snapReadU32(stream));
  s.volumeHoldActive = snapReadU32(stream);
  s.volumeHoldElapsed = static_cast<int32_t>(snapReadU32(stream));
  s.skipNextRender = snapReadU32(stream);
  for (uint32_t& sample : s.mean.ring) sample = snapReadU32(stream) & 0xFFFF;
  s.mean.index = snapReadU32(stream);
  s.mean.sum = static_cast<int32_t>(snapReadU32(stream));
  s.driveNoise = snapReadU32(stream);
  for (uint32_t& position : s.driveNoisePosition) position = snapReadU32(stream);
  for (int32_t& value : s.lowPass) value = static_cast<int32_t>(snapReadU32(stream));
  return runningStateValid(s);
}

// After the register copies were written: the page as the CPU left it, and the phases replace
// what the writes restarted.
void applyRunningState(const YmRunningState& s) {
  Ym2149& ym = g_ym;
  for (int r = 0; r < kSynthRegisters; ++r) g_ymRegisters[r] = s.pageRegisters[r];
  ym.samplePhase = s.samplePhase;
  for (int channel = 0; channel < 3; ++channel) {
    ym.tonePhase[channel] = s.tonePhase[channel];
    ym.pendingVolume[channel] = s.pendingVolume[channel];
  }
  ym.noisePhase = s.noisePhase;
  ym.noiseShift = s.noiseShift;
  ym.noiseOutput = s.noiseOutput;
  ym.envelopePhase = s.envelopePhase;
  ym.envelopeSegment = s.envelopeSegment;
  ym.volumeHoldActive = s.volumeHoldActive != 0;
  ym.volumeHoldElapsed = s.volumeHoldElapsed;
  ym.skipNextRender = s.skipNextRender != 0;
  // The sum is that of the ring, whatever the file says.
  g_ymRunningMean = s.mean;
  int32_t sum = 0;
  for (uint32_t sample : g_ymRunningMean.ring) sum += static_cast<int32_t>(sample);
  g_ymRunningMean.sum = sum;
  g_driveNoiseCurrent = s.driveNoise == 0 ? nullptr : kDriveSounds[s.driveNoise - 1];
  for (uint32_t i = 0; i < 5; ++i) kDriveSounds[i]->position = s.driveNoisePosition[i];
  soundSetLowPassHistory(s.lowPass);
  g_ymSelect = s.select;
  g_ymRegisters[kYmPortB] = s.portB;
}

}  // namespace

bool ymSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kYmStateVersion);
  // The synthesiser's own register copies, which the load writes back into it. Between frames
  // they equal the register page, except for held volumes and in the frame after a reset,
  // whose writes the synthesiser discards. The recorder's shape-written mark is left for the
  // music recorder.
  uint8_t registers[kSynthRegisters];
  for (int r = 0; r < kSynthRegisters; ++r) registers[r] = static_cast<uint8_t>(g_ym.reg[r]);
  snapWriteBytes(stream, registers, sizeof registers);
  return true;
}

bool ymLoadState(SnapshotStream* stream) {
  snapReadU32(stream);  // the register block has one layout
  uint8_t registers[kSynthRegisters];
  if (!snapReadBytes(stream, registers, sizeof registers)) return false;
  if (snapStaging(stream)) return true;
  for (int r = 0; r < kSynthRegisters; ++r) {
    ymWriteRegister(static_cast<uint32_t>(r), registers[r]);
    // The page image is not stored: it reads back the restored registers, not what the machine
    // before the load held.
    g_ymRegisters[r] = registers[r];
  }
  return true;
}

bool sndSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kSndChunkVersion);
  if (!ymSaveState(stream)) return false;
  saveRunningState(stream);
  return true;
}

bool sndLoadState(SnapshotStream* stream) {
  const uint32_t version = snapReadU32(stream);
  if (!snapVersionKnown(stream, version, kSndChunkVersion)) return false;
  if (!ymLoadState(stream)) return false;
  if (version < 2) return true;
  static YmRunningState staged;  // the running mean's ring makes it large for the stack
  staged = YmRunningState{};
  if (!readRunningState(stream, staged)) return false;
  if (!snapStaging(stream)) applyRunningState(staged);
  return true;
}
