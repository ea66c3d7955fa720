// What a movie recording adds to each emulated frame (the screen grab with its conversions, the
// 24-bit frame and the AVI frame, uncompressed or PNG-compressed), and a GIF screenshot. The
// picture is a 16-colour screen of 16-pixel blocks with some noise, like a busy ST screen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/avi_writer.h"
#include "tools/headless/headless_machine.h"
#include "snapshot/screen_capture.h"

namespace {

// Times the steps of a movie recording and the writing of a GIF on one test picture, which
// displayReady draws into the headless display. The movie benchmarks share movieFrame, which
// grabs, converts and adds that picture in each iteration. s_ready outlives a single benchmark, so
// later ones reuse the started display and its picture.
bool s_ready = false;

bool displayReady() {
  if (s_ready) return true;
  std::string error;
  if (!headlessStartDisplay(error)) return false;
  s_ready = true;
  int32_t pitch = 0;
  uint16_t* pixels = d3dLockFrameForWrite(&pitch);
  if (pixels == nullptr) return false;
  uint32_t seed = 7;
  for (int32_t line = 0; line < 300; line += 1) {
    for (int32_t x = 0; x < 800; x += 1) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t colour = ((x / 32 + line / 16) + ((seed >> 28) == 0 ? 1 : 0)) % 16;
      // Puts the four colour bits at the top of each 5-6-5 component, so colour 15 becomes 0xF79E.
      // The pitch is counted in pixels here, not bytes.
      pixels[static_cast<ptrdiff_t>(line) * pitch + x] = static_cast<uint16_t>((colour << 12) | (colour << 7) | (colour << 1));
    }
  }
  d3dUnlockFrame();
  return true;
}

void movieFrame(benchmark::State& state, uint32_t handler) {
  if (!displayReady()) {
    state.SkipWithError("no headless display");
    return;
  }
  const char* path = handler == kAviHandlerPng ? "/tmp/kalmo_bench_png.avi" : "/tmp/kalmo_bench_raw.avi";
  AviWriter* writer = nullptr;
  if (aviCreate(path, 20, nullptr, &writer) != kAviOk) {
    state.SkipWithError("cannot create the AVI file");
    return;
  }
  std::vector<uint8_t> frame(kCaptureRgb24Bytes);
  // The record points into frame, so each conversion below changes what the next aviAddVideoFrame
  // receives.
  const AviDib dib = {400, 300, frame.data(), kCaptureRgb24Bytes};
  AviCompressOptions options = {handler};
  aviSetVideoCompression(writer, &dib, &options, nullptr, nullptr);
  for (auto _ : state) {
    screenCaptureGrab();
    screenCaptureToRgb24(frame.data());
    benchmark::DoNotOptimize(aviAddVideoFrame(writer, &dib));
  }
  aviClose(writer);
  std::remove(path);
}

void BM_MovieFrameRaw(benchmark::State& state) { movieFrame(state, kAviHandlerRaw); }
void BM_MovieFramePng(benchmark::State& state) { movieFrame(state, kAviHandlerPng); }

void BM_GifScreenshot(benchmark::State& state) {
  if (!displayReady()) {
    state.SkipWithError("no headless display");
    return;
  }
  // Grabbed once outside the loop, so the grab is not part of the measured time.
  screenCaptureGrab();
  for (auto _ : state) {
    std::FILE* file = std::tmpfile();
    benchmark::DoNotOptimize(screenshotWriteGif(file));
    std::fclose(file);
  }
}

}  // namespace

BENCHMARK(BM_MovieFrameRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovieFramePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifScreenshot)->Unit(benchmark::kMillisecond);
