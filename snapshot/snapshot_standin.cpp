// Stand-in for the recorders and the screen capture while they are not built: nothing records
// and nothing is grabbed. The real snapshot, capture and recorder code replaces this file.
#include "snapshot/snapshot.h"

MusicRecorder* g_musicRecorder = nullptr;
MovieRecorder g_movieRecorder = {false};

void musicRecordFrame(MusicRecorder*, const int16_t*, int32_t) {}

bool movieWantsFrame() { return false; }

void movieAddFrame(const uint8_t*, uint32_t, const int16_t*, int32_t) {}

bool screenCaptureGrab() { return false; }

void screenCaptureToRgb24(uint8_t*) {}
