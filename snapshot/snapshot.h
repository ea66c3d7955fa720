// Recorders and screen capture as the frame end drives them.
#pragma once

#include <cstdint>

// Music recorder: non-null while a music recording runs.
struct MusicRecorder;
extern MusicRecorder* g_musicRecorder;
void musicRecordFrame(MusicRecorder* recorder, const int16_t* samples, int32_t count);

// Movie recorder.
struct MovieRecorder {
  bool bRecording;
};
extern MovieRecorder g_movieRecorder;
bool movieWantsFrame();
void movieAddFrame(const uint8_t* frame, uint32_t frameBytes, const int16_t* samples, int32_t count);

// Screen capture: grab the shown frame; convert it to 400 x 300 24-bit rows (360000 bytes).
bool screenCaptureGrab();
void screenCaptureToRgb24(uint8_t* destination);
