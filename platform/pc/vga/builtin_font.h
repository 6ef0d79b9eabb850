#pragma once
// The VGA ROM's 8x16 character set, converted at build time from the host's CP437 console font.
#include <array>
#include <cstdint>

extern const std::array<uint8_t, 256 * 16> BuiltinFont;
