// The keyboard processor's snapshot chunk "ACIA": the HD6301 with its RAM and registers, the
// timer, the serial link, the two ACIAs, the mouse spreading and the host input block.
#include <cstring>

#include "keyboard/acia.h"
#include "keyboard/hd6301.h"
#include "keyboard/hd6301_io.h"
#include "keyboard/ikbd_input.h"
#include "snapshot/snapshot_stream.h"

namespace {

// Writes the keyboard processor's state as one fixed sequence of values and reads it back in the
// same order. Loading fills a staged copy and checks its ranges as it goes. Only a chunk that
// passes is copied to the running globals, so a refused one leaves the machine as it was. The
// sequence carries no names or tags, so saving and loading must be changed together; fields added
// later go at the end under a higher version.
constexpr uint32_t kAciaChunkVersion = 2;
constexpr uint32_t kImageBytes = 256;  // registers, key matrix and RAM at 0x0000-0x00FF
// Markers of the read-modify-write target; any other value is the RAM byte's address.
constexpr uint32_t kRmwSink = 0x31415900;
constexpr uint32_t kRmwB = 0x31415901;
constexpr uint32_t kRmwA = 0x31415902;
constexpr uint32_t kRmwUnset = 0x31415903;  // no read-modify-write instruction has run yet
// Times and countdowns count HD6301 cycles (the clock 1/32 of one); a frame is 639326 clock
// units. Anything outside these bounds is no state this machine reaches.
constexpr int32_t kClockLow = -kHd6301UnitsPerFrame;
// The clock may lie outside the current frame when a snapshot is taken, so one frame below and two
// above zero are accepted.
constexpr int32_t kClockHigh = 2 * kHd6301UnitsPerFrame;
// Below zero because a stopped countdown keeps its negative remainder: stepMidiTransmission
// returns without adding a byte time when the last byte is out.
constexpr int32_t kCountdownLow = -4096;
constexpr int32_t kCountdownHigh = 1 << 20;
constexpr int32_t kMouseMotionLimit = 1 << 24;

// Staging copy of the chunk. Its members are filled one by one from the stream, so their order and
// padding here have no effect on the file.
struct AciaSnapshot {
  uint8_t hostInput[kHostInputBlockBytes];
  int32_t hd6301Time;
  uint8_t image[kImageBytes];
  AciaRegisters kbdAcia, midiAcia;
  uint8_t aciaFlags;
  Hd6301State cpu;
  uint32_t frc;
  int32_t ocrCountdown;
  uint8_t linkFlags;
  int32_t aciaToSciCountdown, sciToAciaCountdown, wakeUpCountdown, sciByteTime, noiseCountdown, noisePeriod;
  int32_t kbdByteTime;
  uint8_t kbdTxState, kbdTxQueued, kbdTxShift;
  int32_t mousePhase[4];
  MouseAxis axes[4];
  int32_t mouseSpan[2];
  int16_t midiInputWord;
  int32_t midiTxCountdown, midiByteTime;
  uint8_t midiTxState, midiTxByte;
  uint8_t tcsrFlagsSeen, trcsrFlagsSeen, sciTxShift;
};

// The markers lie far above 0xFFFF, so a 16-bit address can never be mistaken for one. Only
// ramByte leaves the switch and returns its address.
uint32_t rmwTargetValue() {
  switch (g_hd6301.rmwTarget) {
    case RmwTarget::writeSink: return kRmwSink;
    case RmwTarget::accumulatorB: return kRmwB;
    case RmwTarget::accumulatorA: return kRmwA;
    case RmwTarget::none: return kRmwUnset;
    case RmwTarget::ramByte: break;
  }
  return g_hd6301.rmwAddress;
}

void writeAxis(SnapshotStream* stream, const MouseAxis& axis) {
  snapWriteU32(stream, static_cast<uint32_t>(axis.accumulator));
  snapWriteU32(stream, static_cast<uint32_t>(axis.period));
  snapWriteU32(stream, static_cast<uint32_t>(axis.remaining));
  snapWriteU32(stream, axis.direction);
}

// All four values are read before the check, so the stream stands after the axis even when it is
// refused. Any nonzero direction becomes 1.
bool readAxis(SnapshotStream* stream, MouseAxis& axis) {
  axis.accumulator = static_cast<int32_t>(snapReadU32(stream));
  axis.period = static_cast<int32_t>(snapReadU32(stream));
  axis.remaining = static_cast<int32_t>(snapReadU32(stream));
  axis.direction = snapReadU32(stream) != 0 ? 1 : 0;
  // The spreading steps while the accumulator reaches the period: both stay inside a frame.
  return axis.accumulator >= 0 && axis.accumulator <= kClockHigh && axis.period >= 0 && axis.period <= kClockHigh &&
         axis.remaining >= -kMouseMotionLimit && axis.remaining <= kMouseMotionLimit;
}

// Applied to stopped countdowns as well, since they are saved with whatever they last held.
bool countdown(int32_t value) { return value >= kCountdownLow && value <= kCountdownHigh; }
// Zero is refused: a finished byte adds this time to its countdown, and adding 0 would leave it
// negative, ending another byte at every step.
bool byteTime(int32_t value) { return value >= 1 && value <= kCountdownHigh; }

// Each value takes a 32-bit word in the file; only the low byte is kept, without an error for
// larger ones.
uint8_t u8(SnapshotStream* stream) { return static_cast<uint8_t>(snapReadU32(stream)); }
int32_t i32(SnapshotStream* stream) { return static_cast<int32_t>(snapReadU32(stream)); }

// Values 6-66 of the body, in file order.
bool readRunningState(SnapshotStream* stream, AciaSnapshot& s) {
  // Braces evaluate their items from left to right, so status, control and data are read in file
  // order. Ordinary function arguments would not promise that.
  s.kbdAcia = {u8(stream), u8(stream), u8(stream)};
  snapReadU32(stream);  // the spare byte
  s.midiAcia = {u8(stream), u8(stream), u8(stream)};
  s.aciaFlags = u8(stream);
  s.cpu.x = static_cast<uint16_t>(snapReadU32(stream));
  s.cpu.sp = static_cast<uint16_t>(snapReadU32(stream));
  s.cpu.pc = static_cast<uint16_t>(snapReadU32(stream));
  s.cpu.a = u8(stream);
  s.cpu.b = u8(stream);
  s.cpu.ccr = u8(stream);
  // Bit 7 is dropped so that no request without a source can enter the running state.
  s.cpu.pendingIrq = u8(stream) & 0x7F;  // seven interrupt sources
  s.cpu.writeSink = u8(stream);
  s.cpu.opcode = u8(stream);
  s.cpu.stepCycles = i32(stream);
  // Must be known before the target below is decoded, as it decides whether an address under 0x80
  // is acceptable.
  s.cpu.rmwIsRegister = snapReadU32(stream) != 0;
  s.cpu.rmwAddress = static_cast<uint16_t>(snapReadU32(stream));
  // Either a marker or an address. 0x9A selects RAM byte 0x9A; 0x10 passes only with rmwIsRegister
  // set, and 0x100 is refused.
  const uint32_t target = snapReadU32(stream);
  switch (target) {
    case kRmwSink: s.cpu.rmwTarget = RmwTarget::writeSink; break;
    case kRmwB: s.cpu.rmwTarget = RmwTarget::accumulatorB; break;
    case kRmwA: s.cpu.rmwTarget = RmwTarget::accumulatorA; break;
    case kRmwUnset: s.cpu.rmwTarget = RmwTarget::none; break;
    default:
      // A RAM byte 0x80-0xFF; the address comes with the target. After a read-modify-write of
      // an on-chip register (0x00-0x7F) the target is the one before and the address the
      // register's: the store goes to the register, and the next operand sets both again.
      if (target > 0xFF || (target < 0x80 && !s.cpu.rmwIsRegister)) return false;
      // The target value replaces the address read just before it, so the two cannot disagree.
      s.cpu.rmwTarget = RmwTarget::ramByte;
      s.cpu.rmwAddress = static_cast<uint16_t>(target);
      break;
  }
  s.frc = snapReadU32(stream);
  s.ocrCountdown = i32(stream);
  s.linkFlags = u8(stream);
  s.aciaToSciCountdown = i32(stream);
  s.sciToAciaCountdown = i32(stream);
  s.wakeUpCountdown = i32(stream);
  s.sciByteTime = i32(stream);
  s.noiseCountdown = i32(stream);
  s.noisePeriod = i32(stream);
  s.kbdByteTime = i32(stream);
  s.kbdTxState = u8(stream);
  s.kbdTxQueued = u8(stream);
  s.kbdTxShift = u8(stream);
  for (int32_t& phase : s.mousePhase) phase = i32(stream);
  // If the first axis is bad the second is not read and later values shift. That does no harm,
  // because the result is already false and the whole state is dropped.
  bool axesValid = readAxis(stream, s.axes[0]) && readAxis(stream, s.axes[1]);
  s.mouseSpan[0] = i32(stream);
  // The reads stand before axesValid so that they happen whatever the first pair gave; the old
  // result is then joined in.
  axesValid = readAxis(stream, s.axes[2]) && readAxis(stream, s.axes[3]) && axesValid;
  s.mouseSpan[1] = i32(stream);
  // The low 16 bits bring the sign back: 0xFFFFFFFF becomes -1, no MIDI input.
  s.midiInputWord = static_cast<int16_t>(snapReadU32(stream));
  s.midiTxCountdown = i32(stream);
  s.midiByteTime = i32(stream);
  s.midiTxState = u8(stream);
  s.midiTxByte = u8(stream);
  // A transmitter holds at most two bytes. A larger state would count down through bytes that were
  // never written, so it is cut to 2 instead of refusing the chunk.
  s.kbdTxState = s.kbdTxState > 2 ? 2 : s.kbdTxState;
  s.midiTxState = s.midiTxState > 2 ? 2 : s.midiTxState;
  // Checked once all values are in. The running code adds to and compares these numbers without
  // checks of its own, so this is where their ranges are ensured.
  return axesValid && s.cpu.stepCycles >= 0 && s.cpu.stepCycles <= 64 && s.frc <= 0xFFFF && s.ocrCountdown >= 0 &&
         s.ocrCountdown <= 0xFFFF && countdown(s.aciaToSciCountdown) && countdown(s.sciToAciaCountdown) &&
         countdown(s.wakeUpCountdown) && countdown(s.noiseCountdown) && countdown(s.midiTxCountdown) &&
         byteTime(s.sciByteTime) && byteTime(s.kbdByteTime) && byteTime(s.midiByteTime) && s.noisePeriod >= 0 &&
         s.noisePeriod <= kCountdownHigh && s.mouseSpan[0] >= 0 && s.mouseSpan[0] <= kClockHigh &&
         s.mouseSpan[1] >= 0 && s.mouseSpan[1] <= kClockHigh;
}

// Plain copies that cannot fail; the caller must have finished every check, since there is no way
// back from a half-applied state.
void applyState(const AciaSnapshot& s, bool hasVersion2Fields) {
  g_hostInput = hostInputFromBytes(s.hostInput);
  g_hd6301Time = s.hd6301Time;
  std::memcpy(g_hd6301Memory, s.image, kImageBytes);
  g_kbdAcia = s.kbdAcia;
  g_midiAcia = s.midiAcia;
  g_aciaFlags = s.aciaFlags;
  g_hd6301 = s.cpu;
  g_frc = s.frc;
  g_ocrCountdown = s.ocrCountdown;
  g_linkFlags = s.linkFlags;
  g_aciaToSciCountdown = s.aciaToSciCountdown;
  g_sciToAciaCountdown = s.sciToAciaCountdown;
  g_wakeUpCountdown = s.wakeUpCountdown;
  g_sciByteTime = s.sciByteTime;
  g_noiseCountdown = s.noiseCountdown;
  g_noisePeriod = s.noisePeriod;
  g_kbdByteTime = s.kbdByteTime;
  g_kbdTxState = s.kbdTxState;
  g_kbdTxQueued = s.kbdTxQueued;
  g_kbdTxShift = s.kbdTxShift;
  // Sizes come from the globals, so the staged arrays must keep the same element types and
  // lengths.
  std::memcpy(g_mousePhase, s.mousePhase, sizeof g_mousePhase);
  std::memcpy(g_mouseAxes, s.axes, sizeof g_mouseAxes);
  std::memcpy(g_mouseSpan, s.mouseSpan, sizeof g_mouseSpan);
  g_midiInputWord = s.midiInputWord;
  g_midiTxCountdown = s.midiTxCountdown;
  g_midiByteTime = s.midiByteTime;
  g_midiTxState = s.midiTxState;
  g_midiTxByte = s.midiTxByte;
  // A version 1 chunk has no values for these three, so they keep what they held before the load.
  if (hasVersion2Fields) {
    g_tcsrFlagsSeen = s.tcsrFlagsSeen;
    g_trcsrFlagsSeen = s.trcsrFlagsSeen;
    g_sciTxShift = s.sciTxShift;
  }
}

}  // namespace

// Each value goes out as a 32-bit word, except the host block and the memory image. The order is
// the one aciaLoadState and readRunningState expect.
bool aciaSaveState(SnapshotStream* stream) {
  snapWriteU32(stream, kAciaChunkVersion);
  // The block's length goes before it, so a loader with a longer block can still take this one.
  snapWriteU32(stream, kHostInputBlockBytes);
  uint8_t hostInput[kHostInputBlockBytes];
  hostInputToBytes(g_hostInput, hostInput);
  snapWriteBytes(stream, hostInput, sizeof hostInput);
  snapWriteU32(stream, static_cast<uint32_t>(g_hd6301Time));
  snapWriteCompressed(stream, g_hd6301Memory, kImageBytes);
  // The 0 is the spare byte that the reader skips; without it all later values would shift by one.
  for (uint8_t value : {g_kbdAcia.status, g_kbdAcia.control, g_kbdAcia.receiveData, uint8_t{0}, g_midiAcia.status,
                        g_midiAcia.control, g_midiAcia.receiveData, g_aciaFlags}) {
    snapWriteU32(stream, value);
  }
  const Hd6301State& cpu = g_hd6301;
  // The target value goes last, after the register flag and address that its decoding relies on.
  for (uint32_t value : {uint32_t{cpu.x}, uint32_t{cpu.sp}, uint32_t{cpu.pc}, uint32_t{cpu.a}, uint32_t{cpu.b},
                         uint32_t{cpu.ccr}, uint32_t{cpu.pendingIrq}, uint32_t{cpu.writeSink}, uint32_t{cpu.opcode},
                         static_cast<uint32_t>(cpu.stepCycles), uint32_t{cpu.rmwIsRegister ? 1u : 0u},
                         uint32_t{cpu.rmwAddress}, rmwTargetValue()}) {
    snapWriteU32(stream, value);
  }
  for (int32_t value : {static_cast<int32_t>(g_frc), g_ocrCountdown, int32_t{g_linkFlags}, g_aciaToSciCountdown,
                        g_sciToAciaCountdown, g_wakeUpCountdown, g_sciByteTime, g_noiseCountdown, g_noisePeriod,
                        g_kbdByteTime, int32_t{g_kbdTxState}, int32_t{g_kbdTxQueued}, int32_t{g_kbdTxShift},
                        g_mousePhase[0], g_mousePhase[1], g_mousePhase[2], g_mousePhase[3]}) {
    snapWriteU32(stream, static_cast<uint32_t>(value));
  }
  writeAxis(stream, g_mouseAxes[0]);
  writeAxis(stream, g_mouseAxes[1]);
  // Each span follows its own pair of axes, not both at the end.
  snapWriteU32(stream, static_cast<uint32_t>(g_mouseSpan[0]));
  writeAxis(stream, g_mouseAxes[2]);
  writeAxis(stream, g_mouseAxes[3]);
  snapWriteU32(stream, static_cast<uint32_t>(g_mouseSpan[1]));
  // Widened with its sign, so -1 is stored as 0xFFFFFFFF.
  snapWriteU32(stream, static_cast<uint32_t>(static_cast<int32_t>(g_midiInputWord)));
  // The last three values exist since version 2; a version 1 chunk ends after g_midiTxByte.
  for (int32_t value : {g_midiTxCountdown, g_midiByteTime, int32_t{g_midiTxState}, int32_t{g_midiTxByte},
                        int32_t{g_tcsrFlagsSeen}, int32_t{g_trcsrFlagsSeen}, int32_t{g_sciTxShift}}) {
    snapWriteU32(stream, static_cast<uint32_t>(value));
  }
  return true;
}

bool aciaLoadState(SnapshotStream* stream) {
  // One static copy is shared by all calls, so it is cleared first: otherwise values from an
  // earlier load could show through where this chunk gives none.
  static AciaSnapshot staged;
  staged = AciaSnapshot{};
  const uint32_t version = snapReadU32(stream);
  if (!snapVersionKnown(stream, version, kAciaChunkVersion)) return false;
  const uint32_t hostBytes = snapReadU32(stream);
  // Tested before the read, because a longer block would run past the end of the staged array.
  if (hostBytes > kHostInputBlockBytes) return false;
  // A shorter block fills the start of the 28 bytes; the rest stays 0.
  if (!snapReadBytes(stream, staged.hostInput, hostBytes)) return false;
  staged.hd6301Time = static_cast<int32_t>(snapReadU32(stream));
  if (staged.hd6301Time < kClockLow || staged.hd6301Time > kClockHigh) return false;
  uint32_t rawSize = 0;
  // The unpacked size must be exactly 256; a shorter image would leave registers or RAM at 0.
  if (!snapReadCompressed(stream, staged.image, kImageBytes, &rawSize) || rawSize != kImageBytes) return false;
  if (!readRunningState(stream, staged)) return false;
  const bool hasVersion2Fields = version >= 2;
  if (hasVersion2Fields) {
    staged.tcsrFlagsSeen = u8(stream);
    staged.trcsrFlagsSeen = u8(stream);
    staged.sciTxShift = u8(stream);
  }
  // While the stream is staging, the chunk is only checked and true means it would load. Otherwise
  // this is the first point where a global changes.
  if (!snapStaging(stream)) applyState(staged, hasVersion2Fields);
  return true;
}
