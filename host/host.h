// Host devices as the emulated machine's frame end and the front end see them: the display, the
// sound output and the input devices.
#pragma once

#include "host/display.h"
#include "host/input.h"
#include "host/sound_output.h"
