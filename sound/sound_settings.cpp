// The configuration's sound settings (keys of the same names) at their default values. They live
// with the sound chain that reads them, so the emulated machine links without the front end; the
// front end's configuration store loads and saves them with the other keys.
#include "sound/sound_mix.h"

int32_t YMSound = 1;
int32_t DiskSound = 1;
int32_t FastDisk = 0;
int32_t bDACSound = 1;
int32_t bLowPass = 1;
int32_t bSoundStereo = 0;
