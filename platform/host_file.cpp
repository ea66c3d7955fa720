#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

ssize_t (*g_hostFileWrite)(int descriptor, const void* bytes, size_t count) = ::write;

namespace {

HostFileStatus statusOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return HostFileNotFound;
    case EACCES:
    case EPERM: return HostFileNoPermission;
    case EISDIR: return HostFileFolder;
    default: return HostFileUnreadable;
  }
}

HostFileStatus statusOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return HostFileFolder;
  if (!S_ISREG(mode)) return HostFileNotRegular;
  return HostFileOk;
}

bool onReadOnlyMount(const char* path) {
  struct statvfs info;
  return statvfs(path, &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string errnoText(int error) { return std::strerror(error); }

bool writeAll(int descriptor, const void* bytes, size_t count, int& error) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t done = g_hostFileWrite(descriptor, at, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      error = done < 0 ? errno : ENOSPC;
      return false;
    }
    at += done;
    count -= static_cast<size_t>(done);
  }
  return true;
}

// A new file's whole contents, made durable, and the file closed (also on failure).
bool writeSyncClose(int descriptor, const void* bytes, size_t count, int& error) {
  bool written = writeAll(descriptor, bytes, count, error);
  if (written && fsync(descriptor) != 0) {
    error = errno;
    written = false;
  }
  if (close(descriptor) != 0 && written) {
    error = errno;
    written = false;
  }
  return written;
}

// Writes the whole of bytes at the start of descriptor, cuts the file there and makes it durable.
bool writeFromStart(int descriptor, const void* bytes, size_t count, int& error) {
  if (lseek(descriptor, 0, SEEK_SET) != 0) {
    error = errno;
    return false;
  }
  if (!writeAll(descriptor, bytes, count, error)) return false;
  if (ftruncate(descriptor, static_cast<off_t>(count)) != 0 || fsync(descriptor) != 0) {
    error = errno;
    return false;
  }
  return true;
}

bool readAll(int descriptor, std::vector<uint8_t>& contents) {
  struct stat info;
  if (fstat(descriptor, &info) != 0 || info.st_size < 0) return false;
  contents.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t got = pread(descriptor, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// In place: the old contents are read first and put back when the new ones cannot be written.
bool replaceInPlace(const std::string& target, const void* bytes, size_t count, std::string& reason) {
  const int descriptor = open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    reason = "cannot open " + target + " for writing: " + errnoText(errno);
    return false;
  }
  std::vector<uint8_t> old;
  if (!readAll(descriptor, old)) {
    reason = "cannot read " + target + " before writing it";
    close(descriptor);
    return false;
  }
  int error = 0;
  if (writeFromStart(descriptor, bytes, count, error)) {
    if (close(descriptor) == 0) return true;
    reason = "cannot close " + target + ": " + errnoText(errno);
    return false;
  }
  reason = "cannot write " + target + ": " + errnoText(error);
  int restoreError = 0;
  if (!writeFromStart(descriptor, old.data(), old.size(), restoreError)) {
    reason += "; its old contents could not be put back either (" + errnoText(restoreError) + ")";
  }
  close(descriptor);
  return false;
}

// Beside it: a new file in the same folder, renamed over the old one once every byte is out.
bool replaceByRename(const std::string& target, const struct stat& old, const void* bytes, size_t count,
                     std::string& reason) {
  std::string temporary = target + ".XXXXXX";
  const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    reason = "cannot make a new file beside " + target + ": " + errnoText(errno);
    return false;
  }
  fchmod(descriptor, old.st_mode & 07777);
  if (fchown(descriptor, old.st_uid, old.st_gid) != 0) {
    // Only the owner may give a file away; the user's own files keep their owner anyway.
  }
  int error = 0;
  bool written = writeSyncClose(descriptor, bytes, count, error);
  if (written && rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    written = false;
  }
  if (!written) {
    unlink(temporary.c_str());
    reason = "cannot write " + target + ": " + errnoText(error);
  }
  return written;
}

}  // namespace

std::FILE* hostFileOpenRead(const char* path, HostFileStatus* status) {
  HostFileStatus result = HostFileOk;
  std::FILE* file = nullptr;
  const int descriptor = path == nullptr ? -1 : open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    result = path == nullptr ? HostFileNotFound : statusOfErrno(errno);
  } else {
    struct stat info;
    result = fstat(descriptor, &info) != 0 ? HostFileUnreadable : statusOfMode(info.st_mode);
    // Reads of a regular file block as usual from here on.
    if (result == HostFileOk && fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
      result = HostFileUnreadable;
    }
    if (result == HostFileOk) file = fdopen(descriptor, "rb");
    if (file == nullptr) {
      if (result == HostFileOk) result = HostFileUnreadable;
      close(descriptor);
    }
  }
  if (status != nullptr) *status = result;
  return file;
}

HostFileStatus hostFileCheckRegular(const char* path) {
  struct stat info;
  if (path == nullptr) return HostFileNotFound;
  if (stat(path, &info) != 0) return statusOfErrno(errno);
  return statusOfMode(info.st_mode);
}

std::string hostFileStatusText(const char* path, HostFileStatus status) {
  const std::string name = path != nullptr ? path : "";
  switch (status) {
    case HostFileOk: return name + " can be read";
    case HostFileNotFound: return name + " was not found";
    case HostFileFolder: return name + " is a folder, not a file";
    case HostFileNotRegular: return name + " is not a regular file";
    case HostFileNoPermission: return name + " may not be read (no permission)";
    case HostFileUnreadable: break;
  }
  return name + " cannot be read";
}

bool hostFileWritable(const char* path) {
  struct stat info;
  return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) != 0 &&
         access(path, W_OK) == 0 && !onReadOnlyMount(path);
}

bool hostFileFolderWritable(const char* folder) {
  struct stat info;
  return folder != nullptr && stat(folder, &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 0222) != 0 &&
         access(folder, W_OK | X_OK) == 0 && !onReadOnlyMount(folder);
}

HostFileIdentity hostFileIdentity(const char* path) {
  struct stat info;
  if (path == nullptr || stat(path, &info) != 0) return HostFileIdentity{};
  return hostFileIdentityOf(info);
}

HostFileIdentity hostFileIdentityOfOpen(std::FILE* file) {
  struct stat info;
  if (file == nullptr || fstat(fileno(file), &info) != 0) return HostFileIdentity{};
  return hostFileIdentityOf(info);
}

HostFileIdentity hostFileIdentityOf(const struct stat& info) {
  HostFileIdentity identity;
  identity.valid = true;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return identity;
}

bool hostFileSameIdentity(const HostFileIdentity& a, const HostFileIdentity& b) {
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedNs == b.modifiedNs;
}

std::string hostFileResolve(const char* path) {
  if (path == nullptr) return std::string();
  char resolved[PATH_MAX];
  if (realpath(path, resolved) != nullptr) return resolved;
  // A file not there yet: its folder resolved, its own name as given.
  const std::string text(path);
  const size_t slash = text.rfind('/');
  if (realpath(folderOf(text).c_str(), resolved) == nullptr) return text;
  const std::string base = std::string(resolved);
  return (base == "/" ? base : base + "/") + (slash == std::string::npos ? text : text.substr(slash + 1));
}

bool hostFileReplace(const char* path, const void* bytes, size_t count, std::string& reason) {
  hostFileIgnoreSizeLimitSignal();
  const std::string target = hostFileResolve(path);
  struct stat old;
  if (stat(target.c_str(), &old) != 0) {
    if (errno != ENOENT) {
      reason = "cannot look at " + target + ": " + errnoText(errno);
      return false;
    }
    return hostFileCreateNew(target.c_str(), bytes, count, reason);
  }
  if (!S_ISREG(old.st_mode)) {
    reason = hostFileStatusText(target.c_str(), statusOfMode(old.st_mode));
    return false;
  }
  if (!hostFileWritable(target.c_str())) {
    reason = target + " is read-only";
    return false;
  }
  if (old.st_nlink > 1 || !hostFileFolderWritable(folderOf(target).c_str())) {
    return replaceInPlace(target, bytes, count, reason);
  }
  return replaceByRename(target, old, bytes, count, reason);
}

bool hostFileCreateNew(const char* path, const void* bytes, size_t count, std::string& reason) {
  hostFileIgnoreSizeLimitSignal();
  const int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
  if (descriptor < 0) {
    reason = std::string("cannot create ") + path + ": " + errnoText(errno);
    return false;
  }
  int error = 0;
  bool written = writeSyncClose(descriptor, bytes, count, error);
  if (!written) {
    unlink(path);
    reason = std::string("cannot write ") + path + ": " + errnoText(error);
  }
  return written;
}

void hostFileIgnoreSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }
