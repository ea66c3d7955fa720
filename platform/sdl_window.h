// The SDL window behind a platform window, for code that draws into it with SDL itself (the
// front end's pages). Only with the SDL backend.
#pragma once

#include <SDL.h>

#include "platform/window.h"

SDL_Window* pfSdlWindow(PfWindow* window);
