// kalmo-headless: a front end without window, sound device or pacing, for tests, benchmarks
// and debugging. It loads a TOS image (and a cartridge) as the start-up does, cold-resets the
// machine, runs whole frames through the main loop's frame step and prints what was asked.
//
//   kalmo-headless --rom FILE [--cart FILE] [--machine st|ste] [--ram 512|1024|2048]
//                  [--frames N] [--peek ADDR[:SIZE]]...
//
// Exit codes: 0 done, 1 CPU failure (the result and PC are printed), 2 bad arguments or an
// unreadable file.
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "tools/headless/headless_machine.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitCpuFailure = 1;
constexpr int kExitBadArguments = 2;
constexpr double kCpuClockHz = 8021248.0;

struct Peek {
  uint32_t address;
  uint32_t size;  // 1, 2 or 4 bytes
};

struct HeadlessOptions {
  HeadlessMachineConfig machine;  // RAM size default 2 MB, as the configuration's
  long frames = 250;
  std::vector<Peek> peeks;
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

bool optionFrames(HeadlessOptions& options, const char* value) {
  unsigned long long frames = 0;
  if (!parseUnsigned(value, 100000000, frames)) return false;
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
};

void printUsage() {
  std::fprintf(stderr, "usage: kalmo-headless");
  for (const HeadlessOption& option : kOptions) {
    if (option.valueName != nullptr) std::fprintf(stderr, " [%s %s]", option.name, option.valueName);
    else std::fprintf(stderr, " [%s]", option.name);
  }
  std::fprintf(stderr, "\n(--rom is required; --peek may be repeated)\n");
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

}  // namespace

int main(int argc, char** argv) {
  HeadlessOptions options;
  if (!parseArguments(argc, argv, options)) {
    printUsage();
    return kExitBadArguments;
  }
  std::string error;
  const HeadlessStart started = headlessStartMachine(options.machine, error);
  if (started != HeadlessStart::Ready) {
    std::fprintf(stderr, "kalmo-headless: %s\n", error.c_str());
    return started == HeadlessStart::CpuFailure ? kExitCpuFailure : kExitBadArguments;
  }

  const auto hostStart = std::chrono::steady_clock::now();
  long frames = 0;
  int exitCode = kExitOk;
  for (; frames < options.frames; ++frames) {
    const uint32_t result = machineRunFrame();
    if (result != kCpuResultNormal) {
      std::printf("cpu failure result=0x%08" PRIX32 " pc=0x%08" PRIX32 " frame=%ld\n", result, g_cpu.PC, frames);
      exitCode = kExitCpuFailure;
      break;
    }
  }
  const double hostSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart).count();

  for (const Peek& peek : options.peeks) {
    std::printf("peek 0x%06" PRIX32 "=0x%0*" PRIX32 "\n", peek.address, static_cast<int>(peek.size * 2), peekValue(peek));
  }
  const double emulatedSeconds = static_cast<double>(frames) * kFrameCycles / kCpuClockHz;
  const double speed = hostSeconds > 0 ? emulatedSeconds / hostSeconds : 0.0;
  std::printf("frames=%ld emulated_s=%.3f host_s=%.3f speed=%.2fx\n", frames, emulatedSeconds, hostSeconds, speed);
  headlessStopMachine();
  return exitCode;
}
