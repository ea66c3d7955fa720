// Front-end services that the emulated machine reads or calls: the configuration variables, the
// profiling timers and the overlay lines.
#pragma once

#include "frontend/config.h"
#include "frontend/osd.h"
