// The HD6301's idle skip: recording one period of the firmware's polling loop and replaying it.
//
// A period is recorded from a jump (JMP extended, with which the firmware's loops close) to the
// next jump to the same place that finds the whole state as it was at the start, with every
// step in between free of events (the free-running counter, the output compare countdown and
// the serial countdowns only counted down), of accesses bound to time and of outside changes.
// Such a period repeats for as long as it starts from the same state, because each step depends
// only on that state. Every jump to the anchor inside it is a place to start from, and what the
// period reads from there on is known, so a later start needs to match only in the registers,
// the peripherals and the page-0 bytes it reads before it writes them (the output compare value
// and the firmware's 10 ms clock bytes, for two, change between periods without mattering to
// the loop).
#include "keyboard/hd6301_idle.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "keyboard/acia.h"
#include "keyboard/hd6301.h"
#include "keyboard/hd6301_io.h"
#include "keyboard/ikbd_input.h"

bool g_hd6301IdleSkip = true;
uint32_t g_hd6301TimedAccesses = 0;
bool g_hd6301IdleNotingReads = false;
uint64_t g_hd6301IdleStepsReplayed = 0;

namespace {

constexpr uint8_t kOpJmpExtended = 0x7E;
constexpr int32_t kMaxSteps = 8192;
constexpr int32_t kMaxDiffs = 16384;
constexpr int32_t kMaxDiffsPerStep = 12;
constexpr int32_t kMaxArrivals = 16;
constexpr int32_t kMaxAccesses = 32768;
constexpr int kCountdowns = 5;

struct IdleRegisters {
  uint8_t a, b, ccr, pendingIrq, opcode, pad0;
  uint16_t x, sp, pc;
};

// Everything besides the registers and page 0 that a step may read or change.
struct IdleOther {
  uint8_t peripherals[8];
  int32_t byteTimes[3];
  int32_t noisePeriod;
  AciaRegisters acias[2];
  uint8_t kbdTx[3];
  uint8_t midiTx[2];
  int16_t midiInput;
  HostInputBlock hostInput;
  int32_t mousePhase[4];
};

struct IdleState {
  IdleRegisters regs;
  uint8_t page0[0x100];  // registers, key matrix, internal RAM
  IdleOther other;
};

struct IdleStep {
  IdleRegisters regs;  // after the step
  uint16_t cycles;
  uint16_t diffCount;
  int32_t firstDiff;
};

struct IdleDiff {
  uint8_t address;
  uint8_t value;
};

// A page-0 access of a step: the address, and whether it wrote.
struct IdleAccess {
  uint8_t address;
  uint8_t write;
};

// A place to start the period from: a jump to the anchor, the state there, and the page-0 bytes
// the period reads from there on before writing them.
struct IdleEntry {
  int32_t step;  // the step that follows
  IdleState state;
  uint8_t liveIn[0x100];
};

struct IdlePeriod {
  bool valid;
  uint16_t anchor;
  int32_t stepCount;
  int32_t diffCount;
  int32_t accessCount;
  int32_t entryCount;
  IdleEntry entries[kMaxArrivals];
  IdleStep steps[kMaxSteps];
  IdleDiff diffs[kMaxDiffs];
  IdleAccess accesses[kMaxAccesses];
  int32_t firstAccess[kMaxSteps + 1];  // accesses of step i: firstAccess[i] up to firstAccess[i + 1]
  int32_t endCycles[kMaxSteps];        // cycles from the period's start to the end of step i
};

// The period replayed, and the one being recorded (they trade places when a recording ends
// well).
IdlePeriod s_periods[2];
IdlePeriod* s_period = &s_periods[0];
IdlePeriod* s_recorded = &s_periods[1];

// Recording.
bool s_recording = false;
// Jumps elsewhere since the last jump to the replayed period's anchor.
int32_t s_jumpsElsewhere = 0;
constexpr int32_t kMaxJumpsElsewhere = 64;
// Jumps to the anchor in a row that found no entry to start from: after a few, the loop is
// recorded anew (the first passes after an event often leave registers that the next pass
// sets again).
int32_t s_missedEntries = 0;
constexpr int32_t kMaxMissedEntries = 32;
uint32_t s_recordTimedAccesses = 0;
bool s_accessesOverflowed = false;
uint8_t s_previousPage0[0x100];  // page 0 after the previous step

// Replay: the next step of the period.
bool s_replaying = false;
int32_t s_replayStep = 0;

// The state at the end of the last run, while a recording or a replay spans runs.
IdleState s_runEndState;

// The time-bound values before the step being looked at.
struct IdleClock {
  uint32_t frc;
  int32_t ocr;
  int32_t countdowns[kCountdowns];
};
IdleClock s_clockBefore;

int32_t* const kCountdownValues[kCountdowns] = {&g_midiTxCountdown, &g_aciaToSciCountdown, &g_sciToAciaCountdown,
                                                &g_wakeUpCountdown, &g_noiseCountdown};
const uint8_t kCountdownFlags[kCountdowns] = {kLinkMidiTx, kLinkAciaToSci, kLinkSciToAcia, kLinkWakeUp, kLinkNoise};

int32_t* countdown(int index) { return kCountdownValues[index]; }

// Whether serialLinkStep counts countdown `index` down at every step.
bool countdownRuns(int index) {
  return (g_aciaFlags & kAciaSerialActivity) != 0 && (g_linkFlags & kCountdownFlags[index]) != 0;
}

IdleClock captureClock() {
  IdleClock clock = {g_frc, g_ocrCountdown, {}};
  for (int i = 0; i < kCountdowns; ++i) clock.countdowns[i] = *countdown(i);
  return clock;
}

// True when a step of `cycles` only counted the time-bound values down.
bool clockAdvancedWithoutEvent(const IdleClock& before, int32_t cycles) {
  if (g_frc != before.frc + static_cast<uint32_t>(cycles) || g_ocrCountdown != before.ocr - cycles) return false;
  for (int i = 0; i < kCountdowns; ++i) {
    if (*countdown(i) != before.countdowns[i] - (countdownRuns(i) ? cycles : 0)) return false;
  }
  return true;
}

// The cycles that may pass from now before a timer or serial event.
int64_t cyclesBeforeEvents() {
  int64_t room = std::min<int64_t>(0xFFFF - static_cast<int64_t>(g_frc), g_ocrCountdown);
  for (int i = 0; i < kCountdowns; ++i) {
    if (countdownRuns(i)) room = std::min<int64_t>(room, *countdown(i));
  }
  return room;
}

// The time-bound values after `cycles` without an event.
void advanceClock(int32_t cycles) {
  g_frc += static_cast<uint32_t>(cycles);
  g_ocrCountdown -= cycles;
  for (int i = 0; i < kCountdowns; ++i) {
    if (countdownRuns(i)) *countdown(i) -= cycles;
  }
}

IdleRegisters captureRegisters() {
  const Hd6301State& s = g_hd6301;
  return {s.a, s.b, s.ccr, s.pendingIrq, s.opcode, 0, s.x, s.sp, s.pc};
}

void restoreRegisters(const IdleRegisters& regs) {
  Hd6301State& s = g_hd6301;
  s.a = regs.a;
  s.b = regs.b;
  s.ccr = regs.ccr;
  s.pendingIrq = regs.pendingIrq;
  s.opcode = regs.opcode;
  s.x = regs.x;
  s.sp = regs.sp;
  s.pc = regs.pc;
}

void captureOther(IdleOther& other) {
  std::memset(&other, 0, sizeof other);
  const uint8_t peripherals[8] = {g_tcsrFlagsSeen, g_trcsrFlagsSeen, g_sciTxShift, g_linkFlags, g_aciaFlags, 0, 0, 0};
  std::memcpy(other.peripherals, peripherals, sizeof peripherals);
  other.byteTimes[0] = g_sciByteTime;
  other.byteTimes[1] = g_kbdByteTime;
  other.byteTimes[2] = g_midiByteTime;
  other.noisePeriod = g_noisePeriod;
  other.acias[0] = g_kbdAcia;
  other.acias[1] = g_midiAcia;
  other.kbdTx[0] = g_kbdTxState;
  other.kbdTx[1] = g_kbdTxShift;
  other.kbdTx[2] = g_kbdTxQueued;
  other.midiTx[0] = g_midiTxState;
  other.midiTx[1] = g_midiTxByte;
  other.midiInput = g_midiInputWord;
  std::memcpy(&other.hostInput, &g_hostInput, sizeof g_hostInput);
  std::memcpy(other.mousePhase, g_mousePhase, sizeof other.mousePhase);
}

void captureState(IdleState& state) {
  std::memset(&state, 0, sizeof state);
  state.regs = captureRegisters();
  std::memcpy(state.page0, g_hd6301Memory, sizeof state.page0);
  captureOther(state.other);
}

bool sameState(const IdleState& a, const IdleState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void stopRecording() {
  s_recording = false;
  g_hd6301IdleNotingReads = false;
}

void startRecording() {
  IdlePeriod& period = *s_recorded;
  period.valid = false;
  period.anchor = g_hd6301.pc;
  period.stepCount = 0;
  period.diffCount = 0;
  period.accessCount = 0;
  period.firstAccess[0] = 0;
  period.entryCount = 1;
  period.entries[0].step = 0;
  captureState(period.entries[0].state);
  s_accessesOverflowed = false;
  std::memcpy(s_previousPage0, g_hd6301Memory, sizeof s_previousPage0);
  s_recordTimedAccesses = g_hd6301TimedAccesses;
  s_clockBefore = captureClock();
  s_recording = true;
  g_hd6301IdleNotingReads = true;
}

// A start at the period's anchor with the state one of its entries needs: the same registers
// and peripherals, and the same values in the page-0 bytes it reads before writing them.
// Answers the step to go on with, or -1.
int32_t periodEntryHere() {
  const IdlePeriod& period = *s_period;
  if (!period.valid || g_hd6301.pc != period.anchor) return -1;
  const IdleRegisters regs = captureRegisters();
  IdleOther other;
  bool otherCaptured = false;
  for (int32_t k = 0; k < period.entryCount; ++k) {
    const IdleEntry& entry = period.entries[k];
    if (std::memcmp(&regs, &entry.state.regs, sizeof regs) != 0) continue;
    if (!otherCaptured) {
      captureOther(other);
      otherCaptured = true;
    }
    if (std::memcmp(&other, &entry.state.other, sizeof other) != 0) continue;
    bool same = true;
    for (int address = 0; address < 0x100 && same; ++address) {
      same = !entry.liveIn[address] || g_hd6301Memory[address] == entry.state.page0[address];
    }
    if (same) return entry.step;
  }
  return -1;
}

// The page-0 bytes a read of address depends on: the byte itself, and for a port's data the
// key matrix and every port's latch and direction.
void markRead(uint8_t liveIn[0x100], const uint8_t written[0x100], uint8_t address) {
  const bool portData = address == 0x02 || address == 0x03 || address == 0x06 || address == 0x07;
  if (!portData) {
    if (!written[address]) liveIn[address] = 1;
    return;
  }
  for (int port = 0; port < 8; ++port) {
    if (!written[port]) liveIn[port] = 1;
  }
  for (int column = 0x30; column <= 0x40; ++column) {
    if (!written[column]) liveIn[column] = 1;
  }
}

// What each entry reads before writing, over one whole period from it.
void computeLiveIn(IdlePeriod& period) {
  for (int32_t k = 0; k < period.entryCount; ++k) {
    IdleEntry& entry = period.entries[k];
    std::memset(entry.liveIn, 0, sizeof entry.liveIn);
    uint8_t written[0x100] = {};
    for (int32_t n = 0; n < period.stepCount; ++n) {
      const int32_t step = (entry.step + n) % period.stepCount;
      for (int32_t i = period.firstAccess[step]; i < period.firstAccess[step + 1]; ++i) {
        const IdleAccess& access = period.accesses[i];
        if (access.write) written[access.address] = 1;
        else markRead(entry.liveIn, written, access.address);
      }
    }
  }
}

// Records the step just interpreted; false when the recording cannot go on.
bool recordStep(int32_t cycles) {
  IdlePeriod& period = *s_recorded;
  if (cycles <= 0 || cycles > 0xFFFF || period.stepCount >= kMaxSteps) return false;
  if (g_hd6301TimedAccesses != s_recordTimedAccesses || g_hd6301.pc < 0x100) return false;
  if (!clockAdvancedWithoutEvent(s_clockBefore, cycles)) return false;
  IdleOther other;
  captureOther(other);
  if (std::memcmp(&other, &period.entries[0].state.other, sizeof other) != 0) return false;
  if (s_accessesOverflowed) return false;
  IdleStep& step = period.steps[period.stepCount];
  step.regs = captureRegisters();
  step.cycles = static_cast<uint16_t>(cycles);
  step.firstDiff = period.diffCount;
  step.diffCount = 0;
  for (int address = 0; address < 0x100; ++address) {
    const uint8_t value = g_hd6301Memory[address];
    if (value == s_previousPage0[address]) continue;
    if (step.diffCount >= kMaxDiffsPerStep || period.diffCount >= kMaxDiffs) return false;
    period.diffs[period.diffCount++] = {static_cast<uint8_t>(address), value};
    ++step.diffCount;
    s_previousPage0[address] = value;
  }
  ++period.stepCount;
  period.firstAccess[period.stepCount] = period.accessCount;
  return true;
}

// A jump back to the anchor: the period is complete when the whole state is as it began; until
// then each such jump is one more place to start from.
void recordArrival() {
  IdlePeriod& period = *s_recorded;
  IdleState state;
  captureState(state);
  if (sameState(state, period.entries[0].state)) {
    stopRecording();
    computeLiveIn(period);
    int32_t cycles = 0;
    for (int32_t i = 0; i < period.stepCount; ++i) period.endCycles[i] = cycles += period.steps[i].cycles;
    period.valid = true;
    std::swap(s_period, s_recorded);
    s_jumpsElsewhere = 0;
    s_replaying = true;
    s_replayStep = 0;
    s_missedEntries = 0;
    return;
  }
  if (period.entryCount >= kMaxArrivals) {
    startRecording();
    return;
  }
  IdleEntry& entry = period.entries[period.entryCount++];
  entry.step = period.stepCount;
  std::memcpy(&entry.state, &state, sizeof state);
}

void noteAccess(uint16_t address, bool write) {
  IdlePeriod& period = *s_recorded;
  if (address >= 0x100) return;
  if (period.accessCount >= kMaxAccesses) {
    s_accessesOverflowed = true;
    return;
  }
  period.accesses[period.accessCount++] = {static_cast<uint8_t>(address), static_cast<uint8_t>(write ? 1 : 0)};
}

}  // namespace

void ikbdForgetIdle() {
  stopRecording();
  s_period->valid = false;
  s_replaying = false;
}

void hd6301IdleNoteRead(uint16_t address) { noteAccess(address, false); }

void hd6301IdleNoteWrite(uint16_t address) { noteAccess(address, true); }

void hd6301IdleRunStart(bool mouseMoving) {
  if (!s_recording && !s_replaying) return;
  IdleState state;
  captureState(state);
  if (mouseMoving || !g_hd6301IdleSkip || !sameState(state, s_runEndState)) {
    stopRecording();
    s_replaying = false;
    return;
  }
  s_clockBefore = captureClock();
}

bool hd6301IdleReplaying() { return s_replaying; }

// Replays the steps from the current one on, in runs to the period's end: the steps up to the
// first whose end reaches the target, or up to the last that ends before the next event. The
// step ends of a run are found by search in the cumulative cycles, and the bytes the steps
// leave changed lie side by side in step order.
bool hd6301IdleReplayTo(int32_t target) {
  const IdlePeriod& period = *s_period;
  const int64_t room = cyclesBeforeEvents();
  // Cycles that bring the clock to the target: a step that starts before it runs.
  const int64_t need = (static_cast<int64_t>(target) - g_hd6301Time + 31) / 32;
  int64_t done = 0;
  bool reached = false;
  const IdleStep* last = nullptr;
  int32_t index = s_replayStep;
  for (;;) {
    const int32_t base = index == 0 ? 0 : period.endCycles[index - 1];
    const int32_t* first = period.endCycles + index;
    const int32_t* end = period.endCycles + period.stepCount;
    // The first step whose end reaches the target, and the first that would pass the event.
    const int32_t* reach = std::lower_bound(first, end, static_cast<int32_t>(std::min<int64_t>(need - done + base, INT32_MAX)));
    const int32_t* over = std::upper_bound(first, end, static_cast<int32_t>(std::min<int64_t>(room - done + base, INT32_MAX)));
    const int32_t* stop = end;
    if (reach < end && reach < over) {
      stop = reach + 1;
      reached = true;
    } else if (over < end) {
      stop = over;
    }
    const int32_t count = static_cast<int32_t>(stop - first);
    if (count > 0) {
      const IdleStep& lastStep = period.steps[index + count - 1];
      for (int32_t i = period.steps[index].firstDiff; i < lastStep.firstDiff + lastStep.diffCount; ++i) {
        g_hd6301Memory[period.diffs[i].address] = period.diffs[i].value;
      }
      last = &lastStep;
      done += period.endCycles[index + count - 1] - base;
      g_hd6301IdleStepsReplayed += static_cast<uint32_t>(count);
      index += count;
      if (index == period.stepCount) index = 0;
    }
    if (reached || stop != end || count == 0) break;
  }
  g_hd6301Time += static_cast<int32_t>(done) * 32;
  advanceClock(static_cast<int32_t>(done));
  if (last != nullptr) restoreRegisters(last->regs);
  s_replayStep = index;
  if (!reached) s_replaying = false;
  return reached;
}

void hd6301IdleAfterStep(int32_t cycles, bool mouseMoving) {
  const bool allowed = g_hd6301IdleSkip && !mouseMoving;
  if (s_recording) {
    if (allowed && recordStep(cycles)) s_clockBefore = captureClock();
    else stopRecording();
  }
  if (g_hd6301.opcode != kOpJmpExtended || !allowed) return;
  if (s_recording) {
    if (g_hd6301.pc == s_recorded->anchor) recordArrival();
  } else if (s_period->valid && g_hd6301.pc == s_period->anchor) {
    s_jumpsElsewhere = 0;
    const int32_t step = periodEntryHere();
    if (step >= 0) {
      s_replaying = true;
      s_replayStep = step;
      s_missedEntries = 0;
    } else if (++s_missedEntries > kMaxMissedEntries) {
      s_missedEntries = 0;
      startRecording();
    }
  } else if (!s_period->valid || ++s_jumpsElsewhere > kMaxJumpsElsewhere) {
    startRecording();
  }
}

void hd6301IdleRunEnd() {
  if (s_recording || s_replaying) captureState(s_runEndState);
}
