// The keyboard mode record carried by the keyboard snapshot chunk.
#pragma once

#include <cstdint>

struct IkbdModeRecord {
    uint32_t mouseMode;
    uint32_t yOrigin;
    uint32_t mouseEnabled;
    uint32_t mouseButtonAction;
    uint32_t absoluteMaxY;
    uint32_t absoluteMaxX;
    uint32_t keycodeDeltaY;
    uint32_t keycodeDeltaX;
    uint32_t thresholdY;
    uint32_t thresholdX;
    uint32_t scaleY;
    uint32_t scaleX;
    uint32_t absolutePositionY;
    uint32_t absolutePositionX;
    uint32_t joystickMode;
    uint32_t joystickEnabled;
    uint32_t reserved;
};

extern IkbdModeRecord g_ikbdMode;

// Snapshot chunk "KEYB": the 17 fields in order.
struct SnapshotStream;
bool ikbdSaveState(SnapshotStream* stream);
bool ikbdLoadState(SnapshotStream* stream);
