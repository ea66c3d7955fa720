// The face the dialogs are drawn in: a proportional face from a Debian font package, at the size
// whose average letter width is the dialog font's (6 pixels, so that a horizontal dialog unit is
// a quarter of it), or ImGui's built-in face when no such file is installed.
#pragma once

struct ImFont;
struct ImFontAtlas;

constexpr float kDlgFontAverageWidth = 6.0f;

// The first installed face file of the ones the program knows, null when none is installed.
const char* dlgFontFile();
// The pixel size at which the face file's average letter width is kDlgFontAverageWidth; 0 when
// the file cannot be read as a face.
float dlgFontSizeFor(const char* file);
// Adds the dialog face to the atlas and answers it (the built-in face when no file serves).
ImFont* dlgFontAdd(ImFontAtlas* atlas);

// The fixed-pitch face of texts painted in character cells (dlgPaintFixedText): Liberation Mono
// (or DejaVu Sans Mono) at the size whose advance is kDlgFixedCharWidth, or null when neither is
// installed (the dialog face then stands in, one character per cell).
ImFont* dlgFixedFontAdd(ImFontAtlas* atlas);
