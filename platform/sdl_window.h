// The SDL window behind a platform window, for code that draws into it with SDL itself (the
// front end's pages). Only with the SDL backend.
#pragma once

#include <SDL.h>

#include "platform/window.h"

SDL_Window* pfSdlWindow(PfWindow* window);

// The page of a window: the client size it was made with, which the dialogs are laid out in. In a
// window the page is the client area as it stands (false); in full screen it is shown scaled to
// fit the screen with its own aspect and centred (true, with where it lies in onScreen).
bool pfSdlPageScaled(SDL_Window* window, int* pageWidth, int* pageHeight, SDL_Rect* onScreen);
