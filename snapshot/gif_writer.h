// GIF87a writer: one 8-bit indexed image with a 256-entry global colour table, no extensions,
// LZW-compressed pixels.
//
// The LZW coder keeps every dictionary string in full in a 16 KB string pool and finds strings
// through a 5003-slot hash table with linear probing. It extends strings up to 96 pixels and
// clears its dictionary early when the codes near 4093, the hash table nears two thirds full or
// the pool nears its end. The output is an ordinary GIF that any decoder reads.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes the whole file (width x height pixel bytes, rows from the top) to the open stream;
// palette is 256 entries of red, green, blue, or null for the grey ramp i, i, i. Answers 1, or
// 0 with no stream or when a write fails. The caller closes the stream.
int32_t gifWrite(std::FILE* stream, uint16_t width, uint16_t height, const uint8_t* pixels, const uint8_t* palette);
// Appends one code to the data sub-blocks of the encoding in progress (the end code also writes
// the last sub-block).
void gifEmitCode(uint16_t code, std::FILE* stream);
