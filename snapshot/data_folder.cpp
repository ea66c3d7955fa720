// The folder of the program's own files (see data_folder.h).
#include "snapshot/data_folder.h"

#include <sys/stat.h>

namespace {

std::string s_dataFolder;

bool pathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

void dataFolderSet(const char* folder) { s_dataFolder = folder != nullptr ? folder : ""; }

const std::string& dataFolder() { return s_dataFolder; }

std::string dataFolderPath(const std::string& relative, bool create) {
  const std::string path = s_dataFolder.empty() ? relative : s_dataFolder + "/" + relative;
  if (create) {
    // An existing folder is fine; one that cannot be made shows when the file is written.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      mkdir(path.substr(0, slash).c_str(), 0755);
    }
  }
  return path;
}

std::string dataFolderFreeName(const std::string& prefix, const std::string& extension) {
  const std::string base = dataFolderPath(prefix, true);
  for (uint64_t n = 0;; n += 1) {
    std::string number = std::to_string(n);
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    std::string name = base + number + extension;
    if (!pathExists(name)) return name;
  }
}
