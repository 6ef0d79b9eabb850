#pragma once
// A frame as an 8-bit RGB PNG of the frame's own size. The encoder is our own and the same on
// every host (native or WebAssembly), so one picture always gives the same bytes: rows
// unfiltered, one deflate block of fixed Huffman codes, matches found by a bounded hash chain.
#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"

std::vector<uint8_t> EncodePng(const Frame& frame);
bool WritePng(const Frame& frame, const std::string& path, std::string& error);
