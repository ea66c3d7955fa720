// Floppy drive noise: five recorded drive sounds, started by the floppy controller and mixed
// into the frame's mono sound. A sound that ends is followed, sample-exactly, by its next one.
#pragma once

#include <cstdint>

// Signed 16-bit mono PCM at 44100 Hz.
struct DriveNoiseSample {
  const int16_t* data;
  uint32_t length;            // in samples
  uint32_t position;          // play position
  DriveNoiseSample* next;     // played when this one ends; null to stop
};

extern DriveNoiseSample g_driveSoundMotorLoop;   // motor running, loops on itself
extern DriveNoiseSample g_driveSoundMotorStart;  // motor spinning up, then the loop
extern DriveNoiseSample g_driveSoundHeadStep;    // a short head movement, then the loop
extern DriveNoiseSample g_driveSoundLongSeek;    // a movement of 6 tracks or more, then the loop
extern DriveNoiseSample g_driveSoundMotorStop;   // motor stopping, then silence
extern DriveNoiseSample* g_driveNoiseCurrent;    // the sound being played, null when silent

// Makes sound current from its beginning.
void driveNoisePlay(DriveNoiseSample* sound);
// Adds the current sound to n samples of a mono buffer.
void driveNoiseMix(int32_t* mono, int32_t n);
