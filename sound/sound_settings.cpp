// The configuration's sound settings at their default values. They belong with the other
// configuration variables of the front end and move there when its configuration store lands.
#include "sound/sound_mix.h"

int32_t YMSound = 1;
int32_t DiskSound = 1;
int32_t FastDisk = 0;
int32_t bDACSound = 1;
int32_t bLowPass = 1;
int32_t bSoundStereo = 0;
