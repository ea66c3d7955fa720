// The outside readers the recorder tests check files with: Pillow (python3-pil) for BMP and
// GIF, sox for WAV, ffprobe and ffmpeg for AVI. Each is run as a program; a test skips with a
// message when its reader is missing.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct CommandResult {
  int exitCode = -1;
  std::string output;
};

inline CommandResult runCommand(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline bool programAvailable(const char* name) {
  return runCommand(std::string("command -v ") + name + " >/dev/null").exitCode == 0;
}

// Debian's own interpreter, where python3-pil installs Pillow.
constexpr const char* kSystemPython = "/usr/bin/python3";

inline bool pillowAvailable() {
  return runCommand(std::string(kSystemPython) + " -c 'import PIL'").exitCode == 0;
}

struct OutsideImage {
  bool ok = false;
  std::string format;
  int width = 0;
  int height = 0;
  std::string mode;
  Bytes rgb;  // rows from the top
  std::string output;
};

inline OutsideImage pillowRead(const std::string& path) {
  OutsideImage image;
  const std::string rgbPath = path + ".rgb";
  const CommandResult run = runCommand(std::string(kSystemPython) + " " + KALMO_SOURCE_DIR +
                                       "/tests/snapshot/read_image.py '" + path + "' '" + rgbPath + "'");
  image.output = run.output;
  if (run.exitCode != 0) return image;
  std::istringstream fields(run.output);
  fields >> image.format >> image.width >> image.height >> image.mode;
  image.rgb = readBytes(rgbPath);
  std::filesystem::remove(rgbPath);
  image.ok = !fields.fail();
  return image;
}

// A fresh folder that is the working directory while the object lives.
class RecorderScratch {
 public:
  RecorderScratch() {
    char pattern[] = "/tmp/kalmo-recorder-XXXXXX";
    path_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~RecorderScratch() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  std::string path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::filesystem::path previous_;
};
