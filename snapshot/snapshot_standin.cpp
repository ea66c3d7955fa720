// Stand-in for the recorders and the screen capture while they are not built: nothing records,
// a grab is only noted, the thumbnail is black and no screenshot file is written. The real
// capture and recorder code replaces this file.
#include "snapshot/snapshot.h"

#include <cstring>

MusicRecorder* g_musicRecorder = nullptr;
MovieRecorder g_movieRecorder = {false};

namespace {
bool s_bHasGrab = false;
}

void musicRecordFrame(MusicRecorder*, const int16_t*, int32_t) {}

bool movieWantsFrame() { return false; }

void movieAddFrame(const uint8_t*, uint32_t, const int16_t*, int32_t) {}

void movieStop() { g_movieRecorder.bRecording = false; }

bool screenCaptureGrab() {
  s_bHasGrab = true;
  return true;
}

bool screenCaptureHasGrab() { return s_bHasGrab; }

void screenCaptureToRgb24(uint8_t*) {}

void screenCaptureThumbnail(uint8_t* destination) { std::memset(destination, 0, kSnapshotPreviewBytes); }

bool screenshotSave(const char** fileName, bool) {
  if (fileName != nullptr) *fileName = "";
  return false;
}
