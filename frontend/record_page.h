// The record page (menu page 3): the ten snapshot slots with a preview of the selected slot's
// picture, screenshots, the movie recorder and the music recorder. All of its work runs in its
// procedure while the machine stands still; recordings started here go on while it runs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialog/dialog.h"

enum RecordControl : int32_t {
  RecordSaveScreenshot = 1165,
  RecordBmp = 1166,
  RecordGif = 1167,
  RecordLoadSlot = 1168,
  RecordPreview = 1169,
  RecordOverwriteSlot = 1170,
  RecordSoundButton = 1171,
  RecordMovieButton = 1172,
  RecordWav = 1173,
  RecordYm = 1174,
  RecordEraseSlot = 1175,
  RecordPreviewCaption = 1180,
  RecordUnusedText = 1181,
  RecordSoundStatus = 1182,
  RecordWaitYm = 1183,
  RecordFirstSlot = 1202,  // "Slot 1" ... "Slot 10": 1202-1211
  RecordMovieStatus = 1212,
};

// The page's choices, kept for the whole run (only g_currentSlot is in the configuration).
extern int32_t g_bScreenshotGif;   // 1: GIF screenshots, 0: BMP
extern int32_t g_bRecordWav;       // 1: WAV music, 0: YM
extern int32_t g_bWaitYmWrite;     // a YM recording waits for the chip
extern int32_t g_bSoundRecording;  // a music recording was started here

extern const DlgTemplate g_recordPageTemplate;
intptr_t recordPageProc(DlgWindow* page, uint32_t message, uint64_t wParam, int64_t lParam);
// The two recorder buttons and their status texts.
void recordUpdateStatus(DlgWindow* page);
// Paints the preview button with a 400 x 300 RGB555 bottom-up picture (black when null).
void recordDrawPreview(DlgWindow* page, const DlgRect& rect, const uint16_t* picture);

// The movie recorder's questions as modal dialogs of the page: the file to write (an existing
// file only after the user agreed to replace it) and the video compression. The file box opens
// where the session's last movie was saved, at first in recordMovieFolder(), the data folder's
// movie/ (made when the first movie is saved there).
struct AviCompressOptions;
std::string recordMovieFolder();
bool recordAskMovieFile(void* owner, std::string* path);
bool recordAskMovieCodec(void* owner, AviCompressOptions* options);
