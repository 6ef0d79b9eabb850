#pragma once
// Stand-in for the kit's music input until its converter is in the tree: CMF files only.
#include <cstdint>
#include <string>
#include <vector>

bool LoadMusic(const std::string& path, std::vector<uint8_t>& cmf, std::string& error,
               std::string& report);
