// Movie recorder over the platform's AVI writer.
#include "snapshot/movie_recorder.h"

#include <algorithm>
#include <cstring>

#include "snapshot/screen_capture.h"
#include "sound/sound_mix.h"

// Built with the codec preset: PNG-compressed frames.
MovieRecorder g_movieRecorder = {false, false, false, 0, 50, nullptr, AviCompressOptions{kAviHandlerPng}, {}, {}};
MovieFileChooser g_movieAskFile = nullptr;
AviCodecChooser g_movieAskCodec = nullptr;

namespace {

constexpr int32_t kMovieWidth = 400;
constexpr int32_t kMovieHeight = 300;
constexpr int32_t kMaxFrameSamples = 4096;
constexpr int32_t kMovieSampleRate = 44100;
// The first two frames after the start are not written, neither picture nor sound.
constexpr int32_t kDroppedFrames = 2;

AviDib movieDib() { return AviDib{kMovieWidth, kMovieHeight, g_movieRecorder.bits.data(), kCaptureRgb24Bytes}; }

const AviAudioFormat kMovieAudio = {1, 1, kMovieSampleRate, kMovieSampleRate * 2, 2, 16, 0};

// False (with the reason) when the file could not be completed.
bool closeWriter() {
  bool closed = true;
  if (g_movieRecorder.writer != nullptr) closed = aviClose(g_movieRecorder.writer, &g_movieRecorder.reason) == kAviOk;
  g_movieRecorder.writer = nullptr;
  return closed;
}

}  // namespace

void movieRecorderInit() {
  g_movieRecorder.bRecording = false;
  g_movieRecorder.codecChosen = false;
  g_movieRecorder.dibReady = false;
  g_movieRecorder.frameCounter = 0;
  g_movieRecorder.fps = 50;
  g_movieRecorder.writer = nullptr;
  g_movieRecorder.options = AviCompressOptions{kAviHandlerPng};
  g_movieRecorder.bits.clear();
}

void movieRecorderDestroy() {
  if (g_movieRecorder.bRecording) movieStop();
  closeWriter();
  g_movieRecorder.bits.clear();
  g_movieRecorder.bits.shrink_to_fit();
  g_movieRecorder.dibReady = false;
}

bool movieStartFile(const char* path, int32_t fps, void* owner) {
  if (g_movieRecorder.bRecording || fps <= 0 || fps > 1000) return g_movieRecorder.bRecording;
  if (!g_movieRecorder.dibReady) {
    g_movieRecorder.bits.assign(kCaptureRgb24Bytes, 0);
    g_movieRecorder.dibReady = true;
  }
  g_movieRecorder.fps = fps;
  g_movieRecorder.reason.clear();
  if (aviCreate(path, static_cast<uint32_t>(1000 / fps), &kMovieAudio, &g_movieRecorder.writer, &g_movieRecorder.reason) !=
      kAviOk) {
    return false;
  }
  const AviDib dib = movieDib();
  // The file is created only once the codec is settled, so a cancelled choice leaves an
  // existing file as it was; the writer is then closed and freed.
  const AviCodecChooser chooser = g_movieRecorder.codecChosen ? nullptr : g_movieAskCodec;
  if (aviSetVideoCompression(g_movieRecorder.writer, &dib, &g_movieRecorder.options, chooser, owner) != kAviOk) {
    closeWriter();
    return false;
  }
  g_movieRecorder.codecChosen = true;
  g_movieRecorder.bRecording = true;
  g_movieRecorder.frameCounter = -kDroppedFrames;
  return true;
}

bool movieStart(void* owner, int32_t fps) {
  if (g_movieRecorder.bRecording) return true;
  std::string path;
  if (g_movieAskFile == nullptr || !g_movieAskFile(owner, &path)) return false;
  return movieStartFile(path.c_str(), fps, owner);
}

bool movieStop() {
  g_movieRecorder.reason.clear();
  const bool written = closeWriter();
  g_movieRecorder.bRecording = false;
  return written;
}

bool movieWantsFrame() { return true; }

void movieAddFrame(const uint8_t* frame, uint32_t frameBytes, const int16_t* samples, int32_t count) {
  if (!g_movieRecorder.bRecording || !g_movieRecorder.dibReady) return;
  const bool written = g_movieRecorder.frameCounter >= 0;
  if (written) {
    // A larger buffer is not copied: the previous picture is written again.
    if (frame != nullptr && frameBytes <= kCaptureRgb24Bytes) std::memcpy(g_movieRecorder.bits.data(), frame, frameBytes);
    const AviDib dib = movieDib();
    aviAddVideoFrame(g_movieRecorder.writer, &dib);
  }
  g_movieRecorder.frameCounter += 1;
  if (!written) return;
  // Every written picture has its frame of sound: a frame handed in without usable samples
  // gets one frame of silence, so the sound track keeps the length of the picture.
  int16_t mono[kMaxFrameSamples] = {};
  const bool usable = samples != nullptr && count > 0 && count <= kMaxFrameSamples;
  if (usable) soundStereoToMono(samples, mono, count);
  const int32_t length = usable ? count : std::min(kMovieSampleRate / g_movieRecorder.fps, kMaxFrameSamples);
  aviAddAudio(g_movieRecorder.writer, mono, static_cast<uint32_t>(length) * 2);
}

int32_t movieElapsedSeconds() {
  if (g_movieRecorder.fps <= 0 || g_movieRecorder.frameCounter <= 0) return 0;
  return g_movieRecorder.frameCounter / g_movieRecorder.fps;
}
