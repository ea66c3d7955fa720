// AVI writer: a RIFF AVI file with one video stream of 24-bit bottom-up frames (stored
// uncompressed or as PNG pictures) and an optional PCM audio stream, interleaved as they are
// added, with the AVI 1.0 index. A file that grows past 1 GB continues in OpenDML extension
// RIFF lists, each with its own standard index, found through the super index of each stream,
// so long recordings stay readable.
//
// Every call answers 0 or one of the error codes below; after any failure the writer is marked
// failed and every later call answers kAviErrError until aviClose.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kAviOk = 0;
constexpr int32_t kAviErrError = -1;       // the writer failed before
constexpr int32_t kAviErrBadHandle = -2;   // no writer
constexpr int32_t kAviErrBadParam = -3;    // a missing or unusable argument
constexpr int32_t kAviErrBadFormat = -4;   // audio without a format
constexpr int32_t kAviErrCompressor = -5;  // the compression is set already
constexpr int32_t kAviErrUserAbort = -6;   // the codec choice was cancelled
constexpr int32_t kAviErrFileOpen = -7;    // the file cannot be created
constexpr int32_t kAviErrFileWrite = -8;   // a write to the file failed
constexpr int32_t kAviErrMemory = -9;      // a frame could not be compressed

constexpr uint32_t aviFourCc(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}
// The video handlers: uncompressed frames, and frames compressed as PNG pictures.
constexpr uint32_t kAviHandlerRaw = aviFourCc("DIB ");
constexpr uint32_t kAviHandlerPng = aviFourCc("MPNG");

// The audio format (the 18 bytes of a WAVEFORMATEX); channels 0 means no audio.
struct AviAudioFormat {
  uint16_t formatTag;  // 1 PCM
  uint16_t channels;
  uint32_t samplesPerSecond;
  uint32_t bytesPerSecond;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
};

// A device-independent bitmap: 24-bit rows from the bottom up, blue, green, red.
struct AviDib {
  int32_t width;
  int32_t height;
  const uint8_t* pixels;
  uint32_t imageSize;  // width x height x 3 with rows padded to 4 bytes
};

struct AviCompressOptions {
  uint32_t handler;  // kAviHandlerRaw or kAviHandlerPng; 0 counts as raw
};
// Asks the user for the compression (the codec choice); false when cancelled.
using AviCodecChooser = bool (*)(void* owner, AviCompressOptions* options);

struct AviWriter;

// Prepares a writer for path (the file is written through the host file writer beside path
// from when the first stream's format is set, and takes the name only at aviClose, so a
// cancelled codec choice or a failed recording leaves an existing file untouched); audio null
// means no audio. The frame rate is 1000 / framePeriod per second. kAviErrFileOpen and no
// writer when the path cannot be written (a folder, FIFO or device, a read-only file), with
// the reason in reason when given.
int32_t aviCreate(const char* path, uint32_t framePeriod, const AviAudioFormat* audio, AviWriter** writer,
                  std::string* reason = nullptr);
// Completes the headers and indexes, gives the file its name and frees the writer; after any
// failure the file is dropped instead, with the reason in reason when given.
int32_t aviClose(AviWriter* writer, std::string* reason = nullptr);
// Sets the video compression (from options, or raw when null). With a chooser it first asks
// for it: cancelling marks the writer failed and answers kAviErrUserAbort.
int32_t aviSetVideoCompression(AviWriter* writer, const AviDib* dib, AviCompressOptions* options, AviCodecChooser chooser,
                               void* owner);
// Writes one frame as a key frame (raw compression unless set before).
int32_t aviAddVideoFrame(AviWriter* writer, const AviDib* dib);
// Writes size bytes of audio samples (a whole number of samples).
int32_t aviAddAudio(AviWriter* writer, const void* bytes, uint32_t size);

// What the writer has written: video frames and audio samples so far; whether it failed.
int32_t aviVideoFrames(const AviWriter* writer);
int32_t aviAudioSamples(const AviWriter* writer);
bool aviFailed(const AviWriter* writer);
// The size at which a RIFF list is closed and the next one begun (1 GB; tests lower it).
void aviSetRiffLimit(AviWriter* writer, uint64_t bytes);
