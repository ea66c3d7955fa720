// Movie recorder: the machine's picture and sound into an AVI file, one 400 x 300 24-bit frame
// and 882 mono 16-bit samples at 44100 Hz per emulated frame, at 50 frames per second. The
// frame end hands in every frame while it records; the video is stored as the codec chosen
// once per run (uncompressed or PNG-compressed frames).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/avi_writer.h"

struct MovieRecorder {
  bool bRecording;
  bool codecChosen;   // the compression was chosen (asked once per run)
  bool dibReady;      // the frame bitmap exists
  int32_t frameCounter;  // frames handed in since the start, from -2
  int32_t fps;
  AviWriter* writer;     // none when not recording
  AviCompressOptions options;  // kept between recordings
  std::vector<uint8_t> bits;   // the 400 x 300 24-bit frame bitmap
  std::string reason;          // why the last start or stop failed to make the file
};
extern MovieRecorder g_movieRecorder;

// What the recorder asks the user, set by the front end: the file to write (false when
// cancelled) and the codec (see AviCodecChooser). Without a file chooser no movie starts from
// movieStart; without a codec chooser the preset options are used.
using MovieFileChooser = bool (*)(void* owner, std::string* path);
extern MovieFileChooser g_movieAskFile;
extern AviCodecChooser g_movieAskCodec;

void movieRecorderInit();
void movieRecorderDestroy();
// Asks for the file, then (the first time) for the codec, and starts; answers bRecording.
bool movieStart(void* owner, int32_t fps);
// Starts recording into path without the file question; false with the reason in
// g_movieRecorder.reason when the file is refused (a folder, FIFO or device, a read-only file).
bool movieStartFile(const char* path, int32_t fps, void* owner);
// Ends the recording; false (with the reason) when the file could not be written completely,
// and the file of that name then stays as it was.
bool movieStop();
bool movieWantsFrame();
// One frame: the 24-bit picture (used when frameBytes <= 360000) and n stereo sample pairs.
// The first two frames after the start are dropped, their sound with them, so the sound track
// holds exactly the frames of the picture.
void movieAddFrame(const uint8_t* frame, uint32_t frameBytes, const int16_t* samples, int32_t count);
// The recording time in seconds (frames handed in / fps).
int32_t movieElapsedSeconds();
