#pragma once
// The renderer's picture of the delivered intro's logo as it waits for Enter (apart from the
// X test, whose Xlib names clash with the PC's).
#include <cstdint>
#include <vector>

std::vector<uint32_t> IntroLogoFrame();
