// The calling interface of the STX floppy library: the block given to its one export
// "pastiInit", the callbacks it may call, and the function table it answers with. Every value
// is 32 bits wide except the fields that hold addresses, which are pointer-sized.
#pragma once

#include <cstdint>

// One register access or periodic update.
struct PastiIoRequest {
  uint32_t address;         // 0xFF86xx
  uint32_t data;            // the value written, or the value read
  uint32_t programCounter;  // the CPU's program counter
  uint32_t cycles;          // the caller's monotonic CPU cycle count
  uint32_t result;
  uint32_t irqLine;         // after the call: non-zero while the interrupt line is asserted
};

// An image to insert: the whole STX file, left in the caller's memory.
struct PastiImageRequest {
  uint32_t kind;          // 2
  uint32_t format;        // 3
  const char* extension;  // ".stx"
  const uint8_t* bytes;   // null to empty the drive
  uint32_t size;
  uint32_t bufferSize;    // the same size
  uint32_t reserved[5];
};

// The library's own state, saved and restored by the caller.
struct PastiStateBlock {
  uint8_t* buffer;
  uint32_t size;
  uint32_t cycles;
};

// The drive as it stands: u32 motor on at offset 0; at offset 4 the controller's status
// register (u32); byte 12 the selected side, byte 13 the track the head is on, byte 14 non-zero
// while drive A is selected, byte 15 non-zero while a command runs.
struct PastiStatusBlock {
  uint8_t bytes[32];
};
constexpr int32_t kPastiStatusMotorOn = 0;
constexpr int32_t kPastiStatusRegister = 4;
constexpr int32_t kPastiStatusSide = 12;
constexpr int32_t kPastiStatusHeadTrack = 13;
constexpr int32_t kPastiStatusDriveSelected = 14;
constexpr int32_t kPastiStatusBusy = 15;

// A DMA transfer into emulated memory: byteCount bytes in disk order for ST address stAddress.
struct PastiDmaRequest {
  uint32_t notRead;
  uint32_t byteCount;
  const uint8_t* bytes;
  uint32_t stAddress;
};

using PastiDmaFunction = uint32_t (*)(PastiDmaRequest* request);  // answers 1
using PastiLineFunction = void (*)(uint32_t on);

struct PastiCallbackTable {
  PastiDmaFunction dmaTransfer;    // 0
  PastiLineFunction motorChanged;  // 1: the motor turned on (non-zero) or off
  PastiLineFunction irqChanged;    // 2: the interrupt line asserted (non-zero) or released
  void* none3;                     // 3
  PastiLineFunction idle4;         // 4 and 5 do nothing
  PastiLineFunction idle5;
  void* none6;                     // 6
};

// Modes of the update call (slot 0).
constexpr uint32_t kPastiUpdate = 0;
constexpr uint32_t kPastiRegisterRead = 1;
constexpr uint32_t kPastiRegisterWrite = 2;
// The image call's action (its second argument).
constexpr uint32_t kPastiEject = 0;
constexpr uint32_t kPastiInsert = 1;
// The reset call's kind.
constexpr uint32_t kPastiHardwareReset = 1;

struct PastiFunctionTable {
  uint32_t (*io)(uint32_t mode, PastiIoRequest* request);                 // 0
  void (*portA)(uint32_t value, uint32_t cycles);                         // 1: YM2149 port A
  void* slot2;
  void* slot3;
  void (*reset)(uint32_t kind);                                           // 4
  // 5: why the last image call refused its image (a NUL-terminated text); may be null.
  const char* (*refusal)();
  // 6: drive (0 = A), action (kPastiInsert or kPastiEject), write-protected, 0, the image.
  uint32_t (*image)(uint32_t drive, uint32_t action, uint32_t protect, uint32_t reserved,
                    PastiImageRequest* request);
  void* slot7;
  void* slot8;
  void* slot9;
  void* slot10;
  uint32_t (*saveState)(PastiStateBlock* block);  // 11: null buffer and size 0 ask for the size
  uint32_t (*loadState)(PastiStateBlock* block);  // 12: writes the restored cycle count back
  void* slot13;
  void* slot14;
  uint32_t (*status)(PastiStatusBlock* block);    // 15
};

struct PastiInitBlock {
  uint32_t size;                         // sizeof(PastiInitBlock)
  uint32_t interfaceVersion;             // 3
  uint32_t callerKind;                   // 2
  const PastiCallbackTable* callbacks;
  uint32_t drives;                       // 1
  uint32_t flags;                        // 0
  const PastiFunctionTable* functions;   // written by pastiInit
};

// The export "pastiInit": non-zero when the library is ready and functions is set.
using PastiInitFunction = uint32_t (*)(PastiInitBlock* block);
constexpr uint32_t kPastiInterfaceVersion = 3;
constexpr uint32_t kPastiCallerKind = 2;
