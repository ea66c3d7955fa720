// The dialog face (see dialog_font.h).
#include "platform/dialog/dialog_font.h"

#include <cfloat>
#include <cstdio>

#include "imgui.h"
#include "platform/dialog/dialog.h"

namespace {

// Liberation Sans (fonts-liberation2) has the widths of the face the pages were laid out in;
// DejaVu Sans (fonts-dejavu-core) is close to it.
constexpr const char* kFaceFiles[] = {
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
// Tried in this order by dlgFixedFontAdd. A file that opens but cannot be measured is passed over
// for the next, whereas dlgFontFile settles on the first that opens.
constexpr const char* kFixedFaceFiles[] = {
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
};
// 52 letters: dlgFontSizeFor divides their total width by 52, so the string and that divisor
// change together.
constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr float kProbeSize = 20.0f;
constexpr float kBuiltInSize = 13.0f;

// Opening the file first keeps a missing one away from AddFontFromFileTTF, which asserts when it
// cannot load its file.
bool readable(const char* file) {
  FILE* stream = std::fopen(file, "rb");
  if (stream == nullptr) return false;
  std::fclose(stream);
  return true;
}

}  // namespace

const char* dlgFontFile() {
  for (const char* file : kFaceFiles) {
    if (readable(file)) return file;
  }
  return nullptr;
}

float dlgFontSizeFor(const char* file) {
  if (file == nullptr || !readable(file)) return 0.0f;
  ImFontAtlas probe;
  ImFont* font = probe.AddFontFromFileTTF(file, kProbeSize);
  // AddFontFromFileTTF only queues the face; its letter widths exist once the atlas is built. The
  // probe atlas is local, so the measuring adds nothing to the caller's.
  if (font == nullptr || !probe.Build()) return 0.0f;
  const float average = font->CalcTextSizeA(kProbeSize, FLT_MAX, 0.0f, kLetters).x / 52.0f;
  // Width grows in proportion to size: letters 520 pixels wide at size 20 average 10, which gives
  // 20 * 6 / 10 = 12.
  return average > 0.0f ? kProbeSize * kDlgFontAverageWidth / average : 0.0f;
}

ImFont* dlgFontAdd(ImFontAtlas* atlas) {
  const char* file = dlgFontFile();
  // A null file gives size 0, which leads to the built-in face below.
  const float size = dlgFontSizeFor(file);
  if (size > 0.0f) {
    ImFontConfig config;
    config.OversampleH = 2;
    config.PixelSnapH = true;
    if (ImFont* font = atlas->AddFontFromFileTTF(file, size, &config)) return font;
  }
  ImFontConfig builtIn;
  builtIn.SizePixels = kBuiltInSize;
  return atlas->AddFontDefault(&builtIn);
}

ImFont* dlgFixedFontAdd(ImFontAtlas* atlas) {
  for (const char* file : kFixedFaceFiles) {
    if (!readable(file)) continue;
    ImFontAtlas probe;
    ImFont* measured = probe.AddFontFromFileTTF(file, kProbeSize);
    if (measured == nullptr || !probe.Build()) continue;
    // In a fixed-pitch face one character's advance stands for the others, so "0" is enough to
    // measure.
    const float advance = measured->CalcTextSizeA(kProbeSize, FLT_MAX, 0.0f, "0").x;
    if (advance <= 0.0f) continue;
    ImFontConfig config;
    config.OversampleH = 2;
    config.PixelSnapH = true;
    if (ImFont* font = atlas->AddFontFromFileTTF(file, kProbeSize * kDlgFixedCharWidth / advance, &config)) return font;
  }
  return nullptr;
}
