// Floppy drive noise: the five drive sounds and their player.
//
// The sounds are synthesised once at program start from simple models of a 3.5" drive: the
// spindle motor is a low rumble with one thump per revolution (300 rpm), the head stepper a
// damped mechanical click, a long seek a train of such clicks. Each sound is then scaled so that
// its negative and positive peaks sit at the levels of recordings of a real drive, relative to
// the YM2149 mix, whose output spans roughly -32768..32767.
#include "sound/drive_noise.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr uint32_t kMotorLoopLength = 43252;
constexpr uint32_t kMotorStartLength = 17420;
constexpr uint32_t kHeadStepLength = 2211;
constexpr uint32_t kLongSeekLength = 13539;
constexpr uint32_t kMotorStopLength = 13182;
constexpr double kSampleRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

int16_t s_motorLoopPcm[kMotorLoopLength];
int16_t s_motorStartPcm[kMotorStartLength];
int16_t s_headStepPcm[kHeadStepLength];
int16_t s_longSeekPcm[kLongSeekLength];
int16_t s_motorStopPcm[kMotorStopLength];

// A fixed pseudo-random sequence, so the sounds are the same on every run.
struct NoiseSource {
  uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

// Scales the negative and the positive half separately onto the peak levels, exactly.
void driveNoiseStore(const double* wave, uint32_t length, int16_t low, int16_t high, int16_t* out) {
  double minimum = 0.0;
  double maximum = 0.0;
  for (uint32_t i = 0; i < length; i++) {
    if (wave[i] < minimum) minimum = wave[i];
    if (wave[i] > maximum) maximum = wave[i];
  }
  for (uint32_t i = 0; i < length; i++) {
    double v = wave[i];
    double scaled = v < 0.0 ? (minimum < 0.0 ? v / minimum * low : 0.0) : (maximum > 0.0 ? v / maximum * high : 0.0);
    long rounded = std::lround(scaled);
    if (rounded < low) rounded = low;
    if (rounded > high) rounded = high;
    out[i] = static_cast<int16_t>(rounded);
  }
}

// The running spindle: harmonics of the motor hum that complete whole cycles over the loop, so
// that it loops without a click, low-passed noise, and a thump each revolution.
double motorRumble(uint32_t i, uint32_t length, double lowPassed) {
  double t = static_cast<double>(i) / length;
  double hum = 0.6 * std::sin(2 * kPi * 49 * t) + 0.3 * std::sin(2 * kPi * 98 * t + 0.5) +
               0.15 * std::sin(2 * kPi * 245 * t + 1.3);
  double revolution = std::fmod(t * 5.0, 1.0);
  double thump = revolution < 0.02 ? std::sin(kPi * revolution / 0.02) * 0.9 : 0.0;
  return hum + lowPassed * 1.5 + thump;
}

// A damped click of the stepper and head carriage.
double stepClick(double seconds) {
  if (seconds < 0.0) return 0.0;
  double decay = std::exp(-seconds * 180.0);
  return decay * (std::sin(2 * kPi * 1450.0 * seconds) + 0.6 * std::sin(2 * kPi * 620.0 * seconds + 0.7));
}

void buildMotorLoop(double* wave) {
  NoiseSource noise{0x1234567u};
  double lowPassed = 0.0;
  for (uint32_t i = 0; i < kMotorLoopLength; i++) {
    lowPassed += (noise.next() - lowPassed) * 0.05;
    wave[i] = motorRumble(i, kMotorLoopLength, lowPassed);
  }
  driveNoiseStore(wave, kMotorLoopLength, -1930, 1592, s_motorLoopPcm);
}

void buildMotorStart(double* wave) {
  NoiseSource noise{0x2345678u};
  double lowPassed = 0.0;
  for (uint32_t i = 0; i < kMotorStartLength; i++) {
    double seconds = i / kSampleRate;
    lowPassed += (noise.next() - lowPassed) * 0.08;
    // The motor engages with a loud knock, then spins up: the hum rises in pitch and level.
    double knock = std::exp(-seconds * 60.0) * std::sin(2 * kPi * 180.0 * seconds) * 20.0 +
                   std::exp(-seconds * 120.0) * noise.next() * 6.0;
    double speed = 1.0 - std::exp(-seconds * 8.0);
    double hum = speed * (std::sin(2 * kPi * 49.0 * speed * seconds) + lowPassed * 1.5);
    wave[i] = knock + hum;
  }
  driveNoiseStore(wave, kMotorStartLength, -30829, 31668, s_motorStartPcm);
}

void buildHeadStep(double* wave) {
  NoiseSource noise{0x3456789u};
  for (uint32_t i = 0; i < kHeadStepLength; i++) {
    double seconds = i / kSampleRate;
    wave[i] = stepClick(seconds) + std::exp(-seconds * 400.0) * noise.next() * 0.4;
  }
  driveNoiseStore(wave, kHeadStepLength, -12672, 13251, s_headStepPcm);
}

void buildLongSeek(double* wave) {
  NoiseSource noise{0x456789Au};
  // A train of step pulses 6 ms apart for about 0.24 s, the head settling at the end.
  constexpr double kStepInterval = 0.006;
  constexpr int kSteps = 40;
  for (uint32_t i = 0; i < kLongSeekLength; i++) {
    double seconds = i / kSampleRate;
    double sum = 0.0;
    for (int step = 0; step < kSteps; step++) sum += stepClick(seconds - step * kStepInterval) * 0.5;
    sum += stepClick(seconds - kSteps * kStepInterval) * 1.2;  // the settling knock
    wave[i] = sum + noise.next() * 0.05;
  }
  driveNoiseStore(wave, kLongSeekLength, -14722, 17343, s_longSeekPcm);
}

void buildMotorStop(double* wave) {
  NoiseSource noise{0x56789ABu};
  double lowPassed = 0.0;
  double phase = 0.0;
  for (uint32_t i = 0; i < kMotorStopLength; i++) {
    double seconds = i / kSampleRate;
    lowPassed += (noise.next() - lowPassed) * 0.05;
    // The spindle runs down: pitch and level fall to nothing by the end.
    double speed = std::exp(-seconds * 6.0) * (1.0 - static_cast<double>(i) / kMotorStopLength);
    phase += 2 * kPi * 49.0 * speed / kSampleRate;
    wave[i] = speed * (std::sin(phase) + 0.3 * std::sin(2 * phase) + lowPassed * 1.5);
  }
  driveNoiseStore(wave, kMotorStopLength, -2287, 2261, s_motorStopPcm);
}

struct DriveNoiseStaticInit {
  DriveNoiseStaticInit() {
    static double wave[kMotorLoopLength];
    buildMotorLoop(wave);
    buildMotorStart(wave);
    buildHeadStep(wave);
    buildLongSeek(wave);
    buildMotorStop(wave);
  }
};

DriveNoiseStaticInit s_driveNoiseStaticInit;

}  // namespace

DriveNoiseSample g_driveSoundMotorLoop = {s_motorLoopPcm, kMotorLoopLength, 0, &g_driveSoundMotorLoop};
DriveNoiseSample g_driveSoundMotorStart = {s_motorStartPcm, kMotorStartLength, 0, &g_driveSoundMotorLoop};
DriveNoiseSample g_driveSoundHeadStep = {s_headStepPcm, kHeadStepLength, 0, &g_driveSoundMotorLoop};
DriveNoiseSample g_driveSoundLongSeek = {s_longSeekPcm, kLongSeekLength, 0, &g_driveSoundMotorLoop};
DriveNoiseSample g_driveSoundMotorStop = {s_motorStopPcm, kMotorStopLength, 0, nullptr};
DriveNoiseSample* g_driveNoiseCurrent;

void driveNoisePlay(DriveNoiseSample* sound) {
  g_driveNoiseCurrent = sound;
  if (sound != nullptr) sound->position = 0;
}

void driveNoiseMix(int32_t* mono, int32_t n) {
  if (g_driveNoiseCurrent == nullptr || n < 1) return;
  uint32_t remaining = static_cast<uint32_t>(n);
  // A chain of sounds without any samples (which would loop for ever) ends in silence.
  int emptySounds = 0;
  while (remaining > 0) {
    DriveNoiseSample* sound = g_driveNoiseCurrent;
    uint32_t available = sound->position < sound->length ? sound->length - sound->position : 0;
    uint32_t count = available < remaining ? available : remaining;
    for (uint32_t i = 0; i < count; i++) mono[i] += sound->data[sound->position + i];
    mono += count;
    sound->position += count;
    remaining -= count;
    if (sound->position >= sound->length) {
      emptySounds = count == 0 ? emptySounds + 1 : 0;
      sound->position = 0;
      g_driveNoiseCurrent = emptySounds > 5 ? nullptr : sound->next;
      if (g_driveNoiseCurrent == nullptr) return;
    }
  }
}
