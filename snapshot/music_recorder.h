// Music recorder: what the machine plays, into "sound/song_<nnn>.wav" (the mixed output as
// 16-bit 44100 Hz PCM, mono or stereo) or "sound/song_<nnn>.ym" (the YM2149 registers once per
// frame as a YM6 register dump at 50 frames per second). A YM recording may wait until the chip
// first makes a sound, so the file does not begin with silence.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/host_file.h"

struct Ym2149;

enum MusicState : int32_t {
  MusicWaiting = 0,    // for YM activity
  MusicRecording = 1,
  MusicFailed = 2,     // the frame buffer could not grow; frames are ignored
};

struct MusicRecorder {
  int32_t statusLine;  // overlay line of the status text, -1 none
  int32_t lastSecond;  // the recording time last shown, -1 at the start
  bool waitForYm;
  std::string path;
  int32_t state;       // MusicState
  uint32_t sampleCount;  // output samples since recording began
  HostFileWriter wav;    // the WAV file being written beside path; no stream in YM mode
  uint32_t wavDataBytes;  // sample bytes written (the RIFF sizes stop short of 4 GB)
  bool wavWriteFailed;
  std::string reason;    // why the file was refused or could not be written
  bool stereo;
  Ym2149* ym;            // the synthesiser recorded, none for a WAV recording
  uint32_t frameCount;   // YM frames recorded
  uint8_t startRegisters[14];
  uint8_t frameRegisters[14];
  uint8_t* frames;       // 14 bytes per frame, in frame order (malloc'd)
  size_t capacity;
  size_t used;
};
// Non-null while a music recording runs.
extern MusicRecorder* g_musicRecorder;

// What musicStop did with the file.
enum class MusicResult {
  Saved,
  Canceled,     // a YM recording that never saw the chip play: no file
  Failed,       // the file could not be created or written (the reason in the recorder)
  NothingMore,  // the recorder had failed while recording; the frames are lost
};

// Creates a recorder into the next free file name (YM mode when ym is given); it records from
// the next frame on. A file name the host file writer refuses (a folder, FIFO or device, a
// read-only file) gives a failed recorder at once (state MusicFailed, the reason in reason).
MusicRecorder* musicStart(Ym2149* ym, bool stereo, bool waitForYm);
// The same into the file path.
MusicRecorder* musicStartPath(const char* path, Ym2149* ym, bool stereo, bool waitForYm);
// Records one frame: n stereo 16-bit sample pairs of the frame's mix.
void musicRecordFrame(MusicRecorder* recorder, const int16_t* samples, int32_t n);
// Finishes the recording, writes the file and shows the outcome on an overlay line. The caller
// then deletes the recorder with musicDestroy.
MusicResult musicStop(MusicRecorder* recorder);
void musicDestroy(MusicRecorder* recorder);

// The first free "sound/song_<nnn><extension>".
std::string musicFindFreeName(const char* extension);
// Writes the YM6 file of count 14-byte frames; false (with the reason, when asked) when it
// cannot be created or written, the old file of that name then kept. The song name is the
// file's own name without its folders.
bool musicWriteYm6(const char* path, const uint8_t* frames, uint32_t count, std::string* reason = nullptr);
// The text's bytes with the terminating NUL; false when the write fails.
bool musicWriteString(std::FILE* stream, const char* text);
