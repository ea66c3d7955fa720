// Music recorder: WAV files of the mixed output and YM6 register dumps.
#include "snapshot/music_recorder.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/osd.h"
#include "frontend/startup.h"
#include "snapshot/data_folder.h"
#include "sound/sound_mix.h"
#include "sound/wav_writer.h"
#include "sound/ym2149.h"

// Records the emulator's sound either as a WAV file, streamed to disk frame by frame, or as YM
// chip registers collected in memory and written as a YM6 file at the stop. A start returns a
// recorder, the caller hands it one block of samples per frame, the stop completes the file and
// the destroy releases the recorder. The state field steers all of this: waiting for the chip to
// sound, recording, or failed, which also marks a recorder that has been stopped. The start
// functions do not set this global pointer, but destroying the recorder it points to clears it.
MusicRecorder* g_musicRecorder = nullptr;

namespace {

constexpr int32_t kSampleRate = 44100;
constexpr uint32_t kWavHeaderBytes = kWavHeaderSize;
// The RIFF size field holds the data size + 36 in 32 bits.
constexpr uint32_t kWavMaxDataBytes = 0xFFFFFFFFu - 36u;
constexpr size_t kYmFrameBytes = 14;
// One step holds 262144 / 14 = 18724 whole register frames, a little over six minutes at 50 frames
// per second.
constexpr size_t kYmBufferStep = 0x40000;
// Sizes the mono buffer on the stack in writeWavSamples, so musicRecordFrame must keep rejecting
// larger blocks.
constexpr int32_t kMaxFrameSamples = 4096;
constexpr int32_t kSavedMessageMs = 2000;
constexpr int32_t kCanceledMessageMs = 1000;

// YM6 numbers are stored high byte first whatever the host's byte order: 2000000 (0x001E8480)
// becomes 00 1E 84 80.
void putU32BigEndian(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

void putU16BigEndian(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

bool writeAll(std::FILE* stream, const void* bytes, size_t count) {
  return std::fwrite(bytes, 1, count, stream) == count;
}

// A negative statusLine means no line is shown. Resetting it to -1 makes repeated calls harmless,
// so stop and destroy can both call this.
void closeStatusLine(MusicRecorder* recorder) {
  if (recorder->statusLine >= 0) osdHide(recorder->statusLine);
  recorder->statusLine = -1;
}

// The format must hold exactly one %s, which takes the path; a text longer than the buffer is cut.
void showMessage(const char* format, const std::string& path, int32_t durationMs) {
  char text[kOsdTextSize];
  std::snprintf(text, sizeof text, format, path.c_str());
  osdShow(text, durationMs, 0);
}

void showFailure(const MusicRecorder* recorder) {
  char text[kOsdTextSize];
  std::snprintf(text, sizeof text, "ERROR: Unable to write %s ! (%s)", recorder->path.c_str(), recorder->reason.c_str());
  osdShow(text, kSavedMessageMs, 0);
}

// A recorder whose file was refused: nothing is recorded, and the stop reports the reason.
void musicRefuse(MusicRecorder* recorder) {
  closeStatusLine(recorder);
  recorder->state = MusicFailed;
  showFailure(recorder);
}

// Enters the recording state, at once from musicStartPath or later from musicRecordFrame when a
// waiting YM recording hears the chip. Only a WAV recording opens its file here, and if that is
// refused the recorder ends up failed instead.
void musicBegin(MusicRecorder* recorder) {
  if (recorder->ym == nullptr) {
    if (!hostFileWriterOpen(recorder->wav, recorder->path.c_str(), recorder->reason)) {
      musicRefuse(recorder);
      return;
    }
    // Reserves the header's space, because the data size is known only at the stop, when finishWav
    // writes the real header over these zeros. A failed write here only sets the flag; the
    // recording still runs and the stop reports the failure.
    const uint8_t zeros[kWavHeaderBytes] = {};
    if (!writeAll(recorder->wav.stream, zeros, sizeof zeros)) recorder->wavWriteFailed = true;
  }
  closeStatusLine(recorder);
  recorder->statusLine = osdShow("", -1, kOsdFlagBlink);
  recorder->state = MusicRecording;
}

// True while the chip plays nothing: every tone and noise off, or every volume zero.
bool ymSilent(const uint8_t* registers) {
  // Bits 0-5 of R7 switch off the three tones and three noises when set; the two upper bits are
  // port directions and are masked out.
  if ((registers[7] & 0x3F) == 0x3F) return true;
  // The mask of 31 keeps bit 4, which hands the volume to the envelope. A channel with value 16
  // therefore counts as sounding although its fixed volume is 0.
  return (registers[8] & 31) == 0 && (registers[9] & 31) == 0 && (registers[10] & 31) == 0;
}

// One frame of registers; false when the frame buffer could not grow.
bool recordYmFrame(MusicRecorder* recorder, uint32_t shapeWritten) {
  recorder->frameCount += 1;
  recorder->used += kYmFrameBytes;
  if (recorder->used > recorder->capacity) {
    const size_t capacity = recorder->capacity + kYmBufferStep;
    // With no buffer yet, realloc acts as malloc. On failure the old block stays valid and owned
    // by frames, so the result is checked before the pointer is replaced, and musicDestroy still
    // frees the block.
    void* grown = std::realloc(recorder->frames, capacity);
    if (grown == nullptr) return false;
    recorder->frames = static_cast<uint8_t*>(grown);
    recorder->capacity = capacity;
  }
  // used already includes this frame, so its slot is the last 14 bytes: for the third frame used
  // is 42 and the slot starts at 28.
  uint8_t* frame = recorder->frames + recorder->used - kYmFrameBytes;
  std::memcpy(frame, recorder->frameRegisters, kYmFrameBytes);
  // 255 in R13: the frame does not restart the envelope.
  if (shapeWritten == 0) frame[13] = 255;
  return true;
}

void writeWavSamples(MusicRecorder* recorder, const int16_t* samples, int32_t n) {
  if (recorder->wav.stream == nullptr || recorder->wavWriteFailed) return;
  int16_t mono[kMaxFrameSamples];
  const void* bytes = samples;
  // n counts stereo pairs: 882 of them make 3528 bytes in stereo, or 1764 once mixed down to mono.
  uint32_t count = static_cast<uint32_t>(n) * (recorder->stereo ? 4 : 2);
  if (!recorder->stereo) {
    soundStereoToMono(samples, mono, n);
    bytes = mono;
  }
  // Compares with the room left instead of adding first, since the sum could wrap in 32 bits. A
  // block that does not fit is dropped whole and is not an error, so the file can still be
  // completed.
  if (count > kWavMaxDataBytes - recorder->wavDataBytes) return;  // the file is full
  if (!writeAll(recorder->wav.stream, bytes, count)) {
    recorder->wavWriteFailed = true;
    return;
  }
  recorder->wavDataBytes += count;
}

void showRecordingTime(MusicRecorder* recorder) {
  const int32_t seconds = static_cast<int32_t>(recorder->sampleCount / kSampleRate);
  // The text is rebuilt only when the second changes. lastSecond starts at -1, so the first frame
  // already shows 0:00.
  if (seconds == recorder->lastSecond) return;
  const char* format = recorder->ym != nullptr ? "Recording YM file. (%d:%02d)"
                       : recorder->stereo     ? "Recording Stereo WAV file. (%d:%02d)"
                                              : "Recording Mono WAV file. (%d:%02d)";
  char text[kOsdTextSize];
  std::snprintf(text, sizeof text, format, seconds / 60, seconds % 60);
  if (recorder->statusLine >= 0) osdSetText(recorder->statusLine, text);
  recorder->lastSecond = seconds;
}

// Completes the WAV file: it takes its name only when every byte was written.
bool finishWav(MusicRecorder* recorder) {
  if (recorder->wav.stream == nullptr) return false;
  uint8_t header[kWavHeaderBytes];
  // wavDataBytes counts only blocks that were written in full, so the header's size matches the
  // data behind it.
  wavBuildHeader(header, recorder->stereo ? 2 : 1, recorder->wavDataBytes);
  const bool written = !recorder->wavWriteFailed && std::fseek(recorder->wav.stream, 0, SEEK_SET) == 0 &&
                       writeAll(recorder->wav.stream, header, sizeof header) &&
                       std::fseek(recorder->wav.stream, 0, SEEK_END) == 0;
  if (!written) {
    recorder->reason = hostFileWriterFailure(recorder->wav);
    hostFileWriterDiscard(recorder->wav);
    return false;
  }
  return hostFileWriterCommit(recorder->wav, recorder->reason);
}

// The file's own name: a shared recording does not show the folders of its maker.
std::string baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

// The extension includes its dot; with ".ym" the first candidate is sound/song_000.ym under the
// data folder. The name is not reserved, only found free at this moment.
std::string musicFindFreeName(const char* extension) { return dataFolderFreeName("sound/song_", extension); }

// The terminating zero is written too, as it is what separates the strings in a YM6 file.
bool musicWriteString(std::FILE* stream, const char* text) { return writeAll(stream, text, std::strlen(text) + 1); }

bool musicWriteYm6(const char* path, const uint8_t* frames, uint32_t count, std::string* reason) {
  uint8_t header[34];
  std::memcpy(header, "YM6!TuMiRaX!", 12);
  putU32BigEndian(header + 12, count);
  putU32BigEndian(header + 16, 1);  // register data interleaved: one plane per register
  putU16BigEndian(header + 20, 0);  // no digidrums
  putU32BigEndian(header + 22, 2000000);
  putU16BigEndian(header + 26, 50);
  putU32BigEndian(header + 28, 0);  // loop frame
  putU16BigEndian(header + 32, 0);  // no additional data
  char comment[128];
  std::snprintf(comment, sizeof comment, "Generated with %s", kVersionText);
  const std::string name = baseName(path);
  const auto fill = [&](std::FILE* file) {
    bool written = writeAll(file, header, sizeof header) && musicWriteString(file, name.c_str()) &&
                   musicWriteString(file, "Unknown.") && musicWriteString(file, comment);
    std::vector<uint8_t> plane(count);
    for (size_t reg = 0; reg < 16 && written; reg += 1) {
      // Turns frame order into register order: R13 of frame 2 comes from byte 2 * 14 + 13 = 41.
      // Registers 14 and 15 are not recorded, so their planes are zeros. With a count of zero the
      // planes are empty and frames is never read.
      for (uint32_t frame = 0; frame < count; frame += 1) plane[frame] = reg < kYmFrameBytes ? frames[frame * kYmFrameBytes + reg] : 0;
      written = writeAll(file, plane.data(), plane.size());
    }
    return written && writeAll(file, "End!", 4);
  };
  std::string why;
  const bool written = hostFileWriteWith(path, fill, why);
  if (!written && reason != nullptr) *reason = why;
  return written;
}

MusicRecorder* musicStart(Ym2149* ym, bool stereo, bool waitForYm) {
  return musicStartPath(musicFindFreeName(ym != nullptr ? ".ym" : ".wav").c_str(), ym, stereo, waitForYm);
}

// Returns a recorder even when the file is refused; it is then in the failed state, ignores frames
// and still has to be destroyed. waitForYm has no effect on a WAV recording.
MusicRecorder* musicStartPath(const char* path, Ym2149* ym, bool stereo, bool waitForYm) {
  MusicRecorder* recorder = new MusicRecorder{};
  recorder->statusLine = -1;
  recorder->lastSecond = -1;
  recorder->waitForYm = waitForYm;
  recorder->stereo = stereo;
  recorder->ym = ym;
  recorder->path = path;
  // A YM file is written at the stop; its name is checked now, so a refused one is known at once.
  if (ym != nullptr && !hostFileWriterCheck(path, recorder->reason)) {
    musicRefuse(recorder);
    return recorder;
  }
  if (waitForYm && ym != nullptr) {
    ymGetRegisters(recorder->startRegisters, nullptr);  // clears the shape-written flag
    recorder->statusLine = osdShow("Waiting for YM Chip access...", -1, kOsdFlagBlink);
    recorder->state = MusicWaiting;
  } else {
    musicBegin(recorder);
  }
  return recorder;
}

void musicRecordFrame(MusicRecorder* recorder, const int16_t* samples, int32_t n) {
  if (recorder == nullptr || recorder->state == MusicFailed) return;
  // A block outside this range is skipped entirely, so a YM recording takes no registers for that
  // frame either.
  if (n < 0 || n > kMaxFrameSamples) return;
  if (recorder->ym != nullptr) {
    uint32_t shapeWritten = 0;
    ymGetRegisters(recorder->frameRegisters, &shapeWritten);
    if (recorder->state == MusicWaiting) {
      // Silent frames are left out while waiting. The first sounding frame falls through and is
      // recorded itself, so the start of the tune is kept.
      if (ymSilent(recorder->frameRegisters)) return;
      musicBegin(recorder);
    }
    if (!recordYmFrame(recorder, shapeWritten)) {
      closeStatusLine(recorder);
      recorder->capacity = 0;
      recorder->state = MusicFailed;
      osdShow("MEMORY ALLOC Error !!!", 2000, kOsdFlagBlink);
      return;
    }
  } else {
    writeWavSamples(recorder, samples, n);
  }
  showRecordingTime(recorder);
  // Added for YM recordings as well, since the displayed time is derived from samples in both
  // modes.
  recorder->sampleCount += static_cast<uint32_t>(n);
}

// Completes the file but does not free the recorder; musicDestroy must follow. A recording still
// waiting has collected nothing, so it is cancelled without a file.
MusicResult musicStop(MusicRecorder* recorder) {
  if (recorder == nullptr) return MusicResult::NothingMore;
  closeStatusLine(recorder);
  if (recorder->state == MusicWaiting) {
    osdShow("Recording canceled.", kCanceledMessageMs, 0);
    return MusicResult::Canceled;
  }
  // A refused file left a reason and is reported as failed again; running out of frame memory sets
  // none, so there is nothing more to report.
  if (recorder->state == MusicFailed) return recorder->reason.empty() ? MusicResult::NothingMore : MusicResult::Failed;
  bool saved = false;
  if (recorder->ym != nullptr) {
    saved = musicWriteYm6(recorder->path.c_str(), recorder->frames, recorder->frameCount, &recorder->reason);
    std::free(recorder->frames);
    recorder->frames = nullptr;
    recorder->capacity = 0;
    recorder->used = 0;
  } else {
    saved = finishWav(recorder);
  }
  recorder->state = MusicFailed;  // a second stop writes nothing
  if (!saved) {
    showFailure(recorder);
    return MusicResult::Failed;
  }
  showMessage("%s is saved.", recorder->path, kSavedMessageMs);
  return MusicResult::Saved;
}

// Destroying without a stop saves nothing: an unfinished WAV file is discarded and collected YM
// frames are freed unwritten.
void musicDestroy(MusicRecorder* recorder) {
  if (recorder == nullptr) return;
  closeStatusLine(recorder);
  hostFileWriterDiscard(recorder->wav);
  std::free(recorder->frames);
  if (g_musicRecorder == recorder) g_musicRecorder = nullptr;
  delete recorder;
}
