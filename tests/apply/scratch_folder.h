#pragma once
// A fresh temporary folder that a test works in as its current directory, removed after.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

struct ScratchFolder {
  std::filesystem::path Path;
  std::filesystem::path Previous;

  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qzx-apply-XXXXXX").string();
    Path = mkdtemp(pattern.data());
    Previous = std::filesystem::current_path();
    std::filesystem::current_path(Path);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(Previous);
    std::filesystem::remove_all(Path);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string Read(const std::string& name) const {
    std::ifstream in(Path / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path / name, std::ios::binary) << bytes;
  }
  // The names in the folder, sorted, to see that nothing was left behind.
  std::string Names() const {
    std::set<std::string> sorted;
    for (const auto& e : std::filesystem::directory_iterator(Path)) {
      sorted.insert(e.path().filename().string());
    }
    std::string names;
    for (const std::string& n : sorted) names += (names.empty() ? "" : " ") + n;
    return names;
  }
};
