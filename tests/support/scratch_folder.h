#pragma once
// A fresh temporary folder of the test's own, removed with its contents at destruction; by
// default the current directory while it lives.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

struct ScratchFolder {
  std::filesystem::path Path;
  std::filesystem::path Previous;

  explicit ScratchFolder(bool enter = true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qzx-test-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) Path = made;
    if (enter && !Path.empty()) {
      Previous = std::filesystem::current_path();
      std::filesystem::current_path(Path);
    }
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!Previous.empty()) std::filesystem::current_path(Previous, ec);
    if (!Path.empty()) std::filesystem::remove_all(Path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The path of a file in the folder.
  std::string At(const std::string& name) const { return (Path / name).string(); }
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
