#pragma once
// Writes a frame as an 8-bit RGB PNG of the frame's own size.
#include <string>

#include "frame.h"

bool WritePng(const Frame& frame, const std::string& path, std::string& error);
