#pragma once
// A frame as an 8-bit RGB PNG of the frame's own size. The encoder is our own and the same on
// every host (native or WebAssembly), so one picture always gives the same bytes: rows
// unfiltered, one deflate block of fixed Huffman codes, matches found by a bounded hash chain.
#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"

// The PNG file's bytes, made in memory so that a failed write never costs what was there.
bool EncodePng(const Frame& frame, std::vector<uint8_t>& png, std::string& error);
// Writes the file by the rules of every output (output_file.h).
bool WritePng(const Frame& frame, const std::string& path, std::string& error);
