// The keyboard controller firmware the program carries, built from keyboard/firmware/.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t kIkbdFirmwareImage[];
extern const size_t kIkbdFirmwareSize;
