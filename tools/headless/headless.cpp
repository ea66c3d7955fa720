// kalmo-headless: a front end without window, sound device or pacing, for tests, benchmarks
// and debugging. It loads a TOS image (and a cartridge) as the start-up does, cold-resets the
// machine, runs whole frames through the main loop's frame step and prints what was asked.
//
//   kalmo-headless --rom FILE [--cart FILE] [--machine st|ste] [--ram 512|1024|2048]
//                  [--frames N] [--peek ADDR[:SIZE]]... [--disk FILE] [--shot FILE.bmp|FILE.gif]
//                  [--wav FILE] [--music FILE.wav|FILE.ym [--music-wait]]
//                  [--movie FILE.avi [--movie-codec raw|png]] [--key FRAME:CODE]...
//                  [--mouse FRAME:DX,DY[,BUTTONS]]... [--joy FRAME:BYTE]... [--trace N]
//                  [--trace-always] [--load FILE] [--save FILE]
//
// Every frame end renders into a display of the headless platform, as on screen; --shot writes
// the last one (a .gif through the screen capture and its GIF writer, which needs a picture of
// 256 colours or fewer). --music records the whole run with the music recorder (the mixed sound
// as a WAV file, mono or stereo as the configuration's default, or the sound chip's registers
// as a YM6 file; --music-wait waits until the chip first plays). --movie records the whole run
// with the movie recorder (PNG-compressed frames unless --movie-codec raw). Scripted input
// reaches the keyboard processor through the host input bridge at the start of its frame
// (frames count from 0); keys and buttons stay down until released.
// --load restores a snapshot after the cold reset and the disk insertion, so the snapshot's
// state wins, and frame numbers count from the load; --save writes one after the last frame.
//
// Exit codes: 0 done, 1 CPU failure (the result, PC and the failure's name are printed), 2 bad
// arguments, an unreadable file, a refused snapshot (with its reason), or a snapshot or recording
// that cannot be written, 3 the disk image could not be written back (the reason is printed; the image file
// keeps its old contents).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/trace.h"
#include "floppy/disk.h"
#include "platform/host_file.h"
#include "snapshot/movie_recorder.h"
#include "snapshot/music_recorder.h"
#include "snapshot/screen_capture.h"
#include "sound/ym2149.h"
#include "keyboard/ikbd_input.h"
#include "machine/machine.h"
#include "snapshot/snapshot_stream.h"
#include "sound/sound_mix.h"
#include "sound/wav_writer.h"
#include "tools/headless/headless_machine.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCpuFailure = 1;
constexpr int kExitBadArguments = 2;
constexpr int kExitWriteBackFailed = 3;
constexpr double kCpuClockHz = 8021248.0;
constexpr unsigned long long kMaxFrames = 100000000;
// Each trace record holds a disassembly line and the registers (about 160 bytes).
constexpr unsigned long long kMaxTraceRecords = 1000000;

struct Peek {
  uint32_t address;
  uint32_t size;  // 1, 2 or 4 bytes
};

// One scripted input change, applied at the start of its frame.
enum class InputKind { Key, Mouse, Joystick };
struct InputEvent {
  long frame;
  InputKind kind;
  uint32_t value;   // key: ST scan code (bit 7 release); joystick: the ST byte; mouse: buttons
  int32_t dx = 0;   // mouse motion
  int32_t dy = 0;
  bool buttonsGiven = false;
};

struct HeadlessOptions {
  HeadlessMachineConfig machine;  // RAM size default 2 MB, as the configuration's
  long frames = 250;
  std::vector<Peek> peeks;
  std::string shotPath;
  std::string wavPath;
  std::string musicPath;
  bool musicWait = false;
  std::string moviePath;
  uint32_t movieHandler = kAviHandlerPng;
  bool movieCodecGiven = false;
  std::string loadPath;  // snapshot restored before the first frame
  std::string savePath;  // snapshot written after the last frame
  std::vector<InputEvent> input;  // in the order given
  uint32_t traceRecords = 0;
  bool traceAlways = false;
};

bool parseUnsigned(const char* text, unsigned long long limit, unsigned long long& value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 0);
  return errno == 0 && end != text && *end == '\0' && value <= limit && text[0] != '-';
}

bool optionRom(HeadlessOptions& options, const char* value) {
  options.machine.romPath = value;
  return true;
}

bool optionCartridge(HeadlessOptions& options, const char* value) {
  options.machine.cartridgePath = value;
  return true;
}

bool optionMachine(HeadlessOptions& options, const char* value) {
  if (std::strcmp(value, "st") == 0) options.machine.machineType = 0;
  else if (std::strcmp(value, "ste") == 0) options.machine.machineType = 1;
  else return false;
  return true;
}

bool optionRam(HeadlessOptions& options, const char* value) {
  if (std::strcmp(value, "512") == 0) options.machine.ramSizeIndex = 0;
  else if (std::strcmp(value, "1024") == 0) options.machine.ramSizeIndex = 1;
  else if (std::strcmp(value, "2048") == 0) options.machine.ramSizeIndex = 2;
  else return false;
  return true;
}

bool parseSigned(const char* text, long long limit, int32_t& value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < -limit || parsed > limit) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

// Splits "FRAME:REST" at its first colon; answers the frame and the rest.
bool splitFrame(const char* value, long& frame, std::string& rest) {
  const std::string text = value;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  unsigned long long parsed = 0;
  if (!parseUnsigned(text.substr(0, colon).c_str(), kMaxFrames, parsed)) return false;
  frame = static_cast<long>(parsed);
  rest = text.substr(colon + 1);
  return true;
}

bool optionDisk(HeadlessOptions& options, const char* value) {
  options.machine.diskPath = value;
  return true;
}

bool optionShot(HeadlessOptions& options, const char* value) {
  options.shotPath = value;
  return true;
}

bool optionWav(HeadlessOptions& options, const char* value) {
  options.wavPath = value;
  return true;
}

bool hasExtension(const std::string& path, const char* extension) {
  const size_t length = std::strlen(extension);
  return path.size() > length && strcasecmp(path.c_str() + path.size() - length, extension) == 0;
}

bool optionMusic(HeadlessOptions& options, const char* value) {
  options.musicPath = value;
  return hasExtension(options.musicPath, ".wav") || hasExtension(options.musicPath, ".ym");
}

bool optionMusicWait(HeadlessOptions& options, const char*) {
  options.musicWait = true;
  return true;
}

bool optionMovie(HeadlessOptions& options, const char* value) {
  options.moviePath = value;
  return !options.moviePath.empty();
}

bool optionMovieCodec(HeadlessOptions& options, const char* value) {
  options.movieCodecGiven = true;
  if (std::strcmp(value, "raw") == 0) options.movieHandler = kAviHandlerRaw;
  else if (std::strcmp(value, "png") == 0) options.movieHandler = kAviHandlerPng;
  else return false;
  return true;
}

// A snapshot file name: an empty one names no file.
bool optionLoad(HeadlessOptions& options, const char* value) {
  options.loadPath = value;
  return !options.loadPath.empty();
}

bool optionSave(HeadlessOptions& options, const char* value) {
  options.savePath = value;
  return !options.savePath.empty();
}

// --key FRAME:CODE, the scan code in hexadecimal ("39", "0xB9").
bool optionKey(HeadlessOptions& options, const char* value) {
  InputEvent event{0, InputKind::Key, 0};
  std::string rest;
  if (!splitFrame(value, event.frame, rest) || rest.empty() || rest[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long code = std::strtoull(rest.c_str(), &end, 16);
  // Scan code 0 (and its release 0x80) names no key.
  if (errno != 0 || *end != '\0' || code > 0xFF || (code & 0x7F) == 0) return false;
  event.value = static_cast<uint32_t>(code);
  options.input.push_back(event);
  return true;
}

// --mouse FRAME:DX,DY[,BUTTONS], buttons bit 0 left and bit 1 right.
bool optionMouse(HeadlessOptions& options, const char* value) {
  InputEvent event{0, InputKind::Mouse, 0};
  std::string rest;
  if (!splitFrame(value, event.frame, rest)) return false;
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t comma = rest.find(','); comma != std::string::npos; comma = rest.find(',', start)) {
    fields.push_back(rest.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(rest.substr(start));
  if (fields.size() != 2 && fields.size() != 3) return false;
  constexpr long long kMaxMotion = 10000;  // host mouse steps in one frame
  if (!parseSigned(fields[0].c_str(), kMaxMotion, event.dx) || !parseSigned(fields[1].c_str(), kMaxMotion, event.dy)) {
    return false;
  }
  if (fields.size() == 3) {
    unsigned long long buttons = 0;
    if (!parseUnsigned(fields[2].c_str(), 3, buttons)) return false;
    event.value = static_cast<uint32_t>(buttons);
    event.buttonsGiven = true;
  }
  options.input.push_back(event);
  return true;
}

// --joy FRAME:BYTE: up 1, down 2, left 4, right 8, fire 0x80 (decimal, or hexadecimal with 0x).
bool optionJoystick(HeadlessOptions& options, const char* value) {
  InputEvent event{0, InputKind::Joystick, 0};
  std::string rest;
  unsigned long long byte = 0;
  if (!splitFrame(value, event.frame, rest) || !parseUnsigned(rest.c_str(), 0xFF, byte)) return false;
  if ((byte & 0x70) != 0) return false;  // bits 4-6 are no joystick line
  event.value = static_cast<uint32_t>(byte);
  options.input.push_back(event);
  return true;
}

bool optionTrace(HeadlessOptions& options, const char* value) {
  unsigned long long records = 0;
  if (!parseUnsigned(value, kMaxTraceRecords, records) || records == 0) return false;
  options.traceRecords = static_cast<uint32_t>(records);
  return true;
}

bool optionTraceAlways(HeadlessOptions& options, const char*) {
  options.traceAlways = true;
  return true;
}

bool optionFrames(HeadlessOptions& options, const char* value) {
  unsigned long long frames = 0;
  if (!parseUnsigned(value, kMaxFrames, frames)) return false;
  options.frames = static_cast<long>(frames);
  return true;
}

bool optionPeek(HeadlessOptions& options, const char* value) {
  std::string text = value;
  Peek peek{0, 4};
  const size_t colon = text.find(':');
  if (colon != std::string::npos) {
    unsigned long long size = 0;
    if (!parseUnsigned(text.c_str() + colon + 1, 4, size) || (size != 1 && size != 2 && size != 4)) return false;
    peek.size = static_cast<uint32_t>(size);
    text.resize(colon);
  }
  unsigned long long address = 0;
  if (!parseUnsigned(text.c_str(), 0xFFFFFF, address)) return false;
  peek.address = static_cast<uint32_t>(address);
  if (peek.size > 1 && (peek.address & 1) != 0) return false;
  if (peek.address + peek.size - 1 > 0xFFFFFF) return false;
  options.peeks.push_back(peek);
  return true;
}

// The options: one row each (later options add a row and an action). An option without a
// value has a null valueName; its action receives a null value.
struct HeadlessOption {
  const char* name;
  const char* valueName;
  bool (*apply)(HeadlessOptions& options, const char* value);
};

const HeadlessOption kOptions[] = {
    {"--rom", "FILE", optionRom},
    {"--cart", "FILE", optionCartridge},
    {"--machine", "st|ste", optionMachine},
    {"--ram", "512|1024|2048", optionRam},
    {"--frames", "N", optionFrames},
    {"--peek", "ADDR[:SIZE]", optionPeek},
    {"--disk", "FILE", optionDisk},
    {"--shot", "FILE.bmp|FILE.gif", optionShot},
    {"--wav", "FILE", optionWav},
    {"--music", "FILE.wav|FILE.ym", optionMusic},
    {"--music-wait", nullptr, optionMusicWait},
    {"--movie", "FILE.avi", optionMovie},
    {"--movie-codec", "raw|png", optionMovieCodec},
    {"--key", "FRAME:CODE", optionKey},
    {"--mouse", "FRAME:DX,DY[,BUTTONS]", optionMouse},
    {"--joy", "FRAME:BYTE", optionJoystick},
    {"--trace", "N", optionTrace},
    {"--trace-always", nullptr, optionTraceAlways},
    {"--load", "FILE", optionLoad},
    {"--save", "FILE", optionSave},
};

void printUsage() {
  std::fprintf(stderr, "usage: kalmo-headless");
  for (const HeadlessOption& option : kOptions) {
    if (option.valueName != nullptr) std::fprintf(stderr, " [%s %s]", option.name, option.valueName);
    else std::fprintf(stderr, " [%s]", option.name);
  }
  std::fprintf(stderr, "\n(--rom is required; --peek, --key, --mouse and --joy may be repeated;\n"
                       " --trace-always needs --trace)\n");
}

bool parseArguments(int argc, char** argv, HeadlessOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const HeadlessOption* found = nullptr;
    for (const HeadlessOption& option : kOptions) {
      if (std::strcmp(argv[i], option.name) == 0) found = &option;
    }
    if (found == nullptr) {
      std::fprintf(stderr, "kalmo-headless: unknown option %s\n", argv[i]);
      return false;
    }
    const char* value = nullptr;
    if (found->valueName != nullptr) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kalmo-headless: %s needs %s\n", found->name, found->valueName);
        return false;
      }
      value = argv[++i];
    }
    if (!found->apply(options, value)) {
      std::fprintf(stderr, "kalmo-headless: bad value for %s: %s\n", found->name, value != nullptr ? value : "");
      return false;
    }
  }
  if (options.machine.romPath.empty()) {
    std::fprintf(stderr, "kalmo-headless: --rom is required\n");
    return false;
  }
  if (options.traceAlways && options.traceRecords == 0) {
    std::fprintf(stderr, "kalmo-headless: --trace-always needs --trace N\n");
    return false;
  }
  if (options.musicWait && options.musicPath.empty()) {
    std::fprintf(stderr, "kalmo-headless: --music-wait needs --music FILE\n");
    return false;
  }
  if (options.movieCodecGiven && options.moviePath.empty()) {
    std::fprintf(stderr, "kalmo-headless: --movie-codec needs --movie FILE\n");
    return false;
  }
  // Events of one frame keep the order they were given in.
  std::stable_sort(options.input.begin(), options.input.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
  return true;
}

uint32_t peekValue(const Peek& peek) {
  const uint32_t word = cpuDebugReadWord(peek.address & ~1u) & 0xFFFF;
  switch (peek.size) {
    case 1:
      return (peek.address & 1) != 0 ? word & 0xFF : word >> 8;
    case 2:
      return word;
    default:
      return (word << 16) | (cpuDebugReadWord(peek.address + 2) & 0xFFFF);
  }
}

// The host state the script builds up, handed to the host input bridge at every frame start
// as a host poll would be: keys and buttons stay down until released, the joystick byte holds
// until changed, motion counts for its own frame only.
struct ScriptedHost {
  uint8_t keys[256] = {};       // indexed by ST scan code, bit 7 = down
  uint8_t previousKeys[256] = {};
  uint32_t scanCodeMap[256] = {};
  uint8_t joystick = 0;
  uint32_t buttons = 0;
  size_t nextEvent = 0;
};

void scriptedHostInit(ScriptedHost& host) {
  for (uint32_t code = 1; code < 0x80; ++code) host.scanCodeMap[code] = code;
}

void scriptedHostApply(ScriptedHost& host, const std::vector<InputEvent>& events, long frame) {
  std::memcpy(host.previousKeys, host.keys, sizeof host.keys);
  const uint32_t previousButtons = host.buttons;
  int32_t dx = 0;
  int32_t dy = 0;
  for (; host.nextEvent < events.size() && events[host.nextEvent].frame == frame; ++host.nextEvent) {
    const InputEvent& event = events[host.nextEvent];
    switch (event.kind) {
      case InputKind::Key:
        host.keys[event.value & 0x7F] = (event.value & 0x80) != 0 ? 0 : 0x80;
        break;
      case InputKind::Mouse:
        dx += event.dx;
        dy += event.dy;
        if (event.buttonsGiven) host.buttons = event.value;
        break;
      case InputKind::Joystick:
        host.joystick = static_cast<uint8_t>(event.value);
        break;
    }
  }
  IkbdHostFrame poll = {};
  poll.keyState = host.keys;
  poll.prevKeyState = host.previousKeys;
  poll.scanCodeMap = host.scanCodeMap;
  poll.arrowForJoystick = false;
  poll.hostJoystick = host.joystick;
  poll.mouseDx = dx;
  poll.mouseDy = dy;
  poll.mouseLeft = (host.buttons & 1) != 0;
  poll.mouseRight = (host.buttons & 2) != 0;
  poll.mouseLeftChanged = ((host.buttons ^ previousButtons) & 1) != 0;
  ikbdApplyHostInput(poll);
}

// The last frame as a GIF through the screen capture.
bool writeGifShot(const char* path, std::string& reason) {
  screenCaptureGrab();
  if (!g_screenCapture.hasIndexed) {
    reason = "the picture has " + std::to_string(g_screenCapture.colourCount) + " colours, a GIF holds 256";
    return false;
  }
  return hostFileWriteWith(path, screenshotWriteGif, reason);
}

// The last frame as a BMP or GIF; false with the reason, the old file of that name kept.
bool writeShot(const std::string& path, std::string& reason) {
  return hasExtension(path, ".gif") ? writeGifShot(path.c_str(), reason) : headlessWriteShot(path.c_str(), &reason);
}

// The recorders of the whole run: false with a message when one cannot start.
bool startRecorders(const HeadlessOptions& options) {
  if (!options.musicPath.empty()) {
    Ym2149* ym = hasExtension(options.musicPath, ".ym") ? &g_ym : nullptr;
    g_musicRecorder = musicStartPath(options.musicPath.c_str(), ym, bSoundStereo != 0, options.musicWait);
    if (g_musicRecorder->state == MusicFailed) {
      std::fprintf(stderr, "kalmo-headless: cannot create %s: %s\n", options.musicPath.c_str(),
                   g_musicRecorder->reason.c_str());
      musicDestroy(g_musicRecorder);
      return false;
    }
  }
  if (!options.moviePath.empty()) {
    g_movieAskCodec = nullptr;
    g_movieRecorder.options.handler = options.movieHandler;
    if (!movieStartFile(options.moviePath.c_str(), 50, nullptr)) {
      std::fprintf(stderr, "kalmo-headless: cannot create %s: %s\n", options.moviePath.c_str(),
                   g_movieRecorder.reason.c_str());
      return false;
    }
  }
  return true;
}

// Ends the recordings; false with a message when a file could not be written.
bool stopRecorders(const HeadlessOptions& options) {
  bool written = true;
  if (g_musicRecorder != nullptr) {
    const MusicResult result = musicStop(g_musicRecorder);
    if (result == MusicResult::Canceled) {
      std::printf("music: the sound chip never played, %s not written\n", options.musicPath.c_str());
    } else if (result != MusicResult::Saved) {
      std::fprintf(stderr, "kalmo-headless: cannot write %s: %s\n", options.musicPath.c_str(),
                   g_musicRecorder->reason.c_str());
      written = false;
    }
    musicDestroy(g_musicRecorder);
  }
  if (g_movieRecorder.bRecording) {
    const int32_t frames = aviVideoFrames(g_movieRecorder.writer);
    if (!movieStop()) {
      std::fprintf(stderr, "kalmo-headless: cannot write %s: %s\n", options.moviePath.c_str(),
                   g_movieRecorder.reason.c_str());
      written = false;
    } else {
      std::printf("movie: %d frames\n", frames);
    }
  }
  return written;
}

// The run after start-up: frames, outputs and the report. Answers the exit code.
int runFrames(const HeadlessOptions& options) {
  WavWriter wav = {};
  if (!options.wavPath.empty() && !wavWriterOpen(wav, options.wavPath.c_str())) {
    std::fprintf(stderr, "kalmo-headless: cannot create %s: %s\n", options.wavPath.c_str(), wav.reason.c_str());
    return kExitBadArguments;
  }
  if (!startRecorders(options)) {
    hostFileWriterDiscard(wav.output);
    stopRecorders(options);
    return kExitBadArguments;
  }
  traceSetCapacity(options.traceRecords);
  ScriptedHost host;
  scriptedHostInit(host);

  const auto hostStart = std::chrono::steady_clock::now();
  long frames = 0;
  int exitCode = kExitOk;
  for (; frames < options.frames; ++frames) {
    scriptedHostApply(host, options.input, frames);
    g_soundSampleCount = 0;
    const uint32_t result = options.traceRecords > 0 ? headlessRunFrame(traceExecute) : machineRunFrame();
    headlessFrameShown();
    if (!options.wavPath.empty() && g_soundSampleCount > 0) {
      wavWriterAppend(wav, g_soundOutput, g_soundSampleCount);
    }
    if (result != kCpuResultNormal) {
      std::printf("cpu failure result=0x%08" PRIX32 " pc=0x%08" PRIX32 " frame=%ld: %s\n", result, g_cpu.PC, frames,
                  cpuFailureText(result).c_str());
      exitCode = kExitCpuFailure;
      break;
    }
  }
  const double hostSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart).count();

  if (options.traceRecords > 0 && (exitCode == kExitCpuFailure || options.traceAlways)) {
    std::printf("trace: last %" PRIu32 " instructions, oldest first\n", traceCount());
    tracePrint(stdout, options.traceRecords);
  }
  if (!stopRecorders(options) && exitCode == kExitOk) exitCode = kExitBadArguments;
  std::string reason;
  if (!options.shotPath.empty() && !writeShot(options.shotPath, reason)) {
    std::fprintf(stderr, "kalmo-headless: cannot write %s: %s\n", options.shotPath.c_str(), reason.c_str());
    if (exitCode == kExitOk) exitCode = kExitBadArguments;
  }
  if (!options.wavPath.empty() && !wavWriterClose(wav)) {
    std::fprintf(stderr, "kalmo-headless: cannot write %s: %s\n", options.wavPath.c_str(), wav.reason.c_str());
    if (exitCode == kExitOk) exitCode = kExitBadArguments;
  }
  // The snapshot's thumbnail is the last frame, grabbed as F12 grabs it before a save.
  if (!options.savePath.empty() && exitCode == kExitOk) screenCaptureGrab();
  if (!options.savePath.empty() && exitCode == kExitOk && !snapshotFile(options.savePath.c_str(), false)) {
    std::fprintf(stderr, "kalmo-headless: %s\n", g_snapshotError);
    exitCode = kExitBadArguments;
  }

  for (const Peek& peek : options.peeks) {
    std::printf("peek 0x%06" PRIX32 "=0x%0*" PRIX32 "\n", peek.address, static_cast<int>(peek.size * 2), peekValue(peek));
  }
  const double emulatedSeconds = static_cast<double>(frames) * kFrameCycles / kCpuClockHz;
  const double speed = hostSeconds > 0 ? emulatedSeconds / hostSeconds : 0.0;
  std::printf("frames=%ld emulated_s=%.3f host_s=%.3f speed=%.2fx\n", frames, emulatedSeconds, hostSeconds, speed);
  return exitCode;
}

void reportWriteBack(const char* text, bool) { std::fprintf(stderr, "kalmo-headless: %s\n", text); }

}  // namespace

int main(int argc, char** argv) {
  hostFileIgnoreSizeLimitSignal();
  g_diskWriteBackReport = reportWriteBack;
  HeadlessOptions options;
  if (!parseArguments(argc, argv, options)) {
    printUsage();
    return kExitBadArguments;
  }
  std::string error;
  if (!headlessStartDisplay(error)) {
    std::fprintf(stderr, "kalmo-headless: %s\n", error.c_str());
    return kExitBadArguments;
  }
  const HeadlessStart started = headlessStartMachine(options.machine, error);
  if (started != HeadlessStart::Ready) {
    std::fprintf(stderr, "kalmo-headless: %s\n", error.c_str());
    headlessStopMachine();
    headlessStopDisplay();
    return started == HeadlessStart::CpuFailure ? kExitCpuFailure : kExitBadArguments;
  }
  if (!options.loadPath.empty() && !snapshotFile(options.loadPath.c_str(), true)) {
    std::fprintf(stderr, "kalmo-headless: snapshot %s refused: %s\n", options.loadPath.c_str(), g_snapshotError);
    headlessStopMachine();
    headlessStopDisplay();
    return kExitBadArguments;
  }
  if (!options.loadPath.empty() && g_snapshotNote[0] != 0) std::fprintf(stderr, "kalmo-headless: %s\n", g_snapshotNote);
  int exitCode = runFrames(options);
  headlessStopMachine();
  headlessStopDisplay();
  if (g_diskWriteBackFailures > 0 && exitCode == kExitOk) exitCode = kExitWriteBackFailed;
  return exitCode;
}
