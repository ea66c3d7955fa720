// The user's files on the host: every file the program reads (disk images, archives, ROMs,
// cartridges, configuration stores) is opened without blocking and only when it is a regular
// file; every file it rewrites is written so that a failure leaves the old file as it was.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Why a file cannot be read.
enum HostFileStatus : int32_t {
  HostFileOk = 0,
  HostFileNotFound,
  HostFileFolder,
  HostFileNotRegular,  // a FIFO, a device, a socket
  HostFileNoPermission,
  HostFileUnreadable,  // any other failure of the system
};

// Opening for reading
// Opens path for binary reading. A FIFO or device never blocks the call: anything but a regular
// file is refused. On failure, status (when given) says why.
std::FILE* hostFileOpenRead(const char* path, HostFileStatus* status);
// The same test without opening: HostFileOk for a regular file.
HostFileStatus hostFileCheckRegular(const char* path);
// "<path> was not found", "<path> is a folder", ... for a status other than HostFileOk.
std::string hostFileStatusText(const char* path, HostFileStatus status);

// Writing
// A file that may be rewritten: it exists, has a write bit in its mode, the process may write
// it and its file system is not mounted read-only. Mode bits count also for root, who may
// write anything.
bool hostFileWritable(const char* path);
// The same for a folder: a new file can be made in it.
bool hostFileFolderWritable(const char* folder);

// The identity of a file's contents as the file system shows it: a change by another program
// changes at least one field.
struct HostFileIdentity {
  bool valid = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modifiedNs = 0;
};
HostFileIdentity hostFileIdentity(const char* path);
HostFileIdentity hostFileIdentityOfOpen(std::FILE* file);
HostFileIdentity hostFileIdentityOf(const struct stat& info);
bool hostFileSameIdentity(const HostFileIdentity& a, const HostFileIdentity& b);

// Replaces the contents of path (the target of a symbolic link, never the link) with bytes.
// A file with one name is written to a new file beside it and renamed over it, with the old
// file's mode kept; a file with several hard links, or in a folder where no new file can be
// made, is written in place after its old contents were read, and those are put back when the
// write fails. False with the reason in reason when the file keeps its old contents (or, when
// even the restore failed, the reason says so).
bool hostFileReplace(const char* path, const void* bytes, size_t count, std::string& reason);
// Writes bytes to a new file at path, which must not exist yet (O_EXCL); false with the reason,
// and no file left, when that fails.
bool hostFileCreateNew(const char* path, const void* bytes, size_t count, std::string& reason);
// The final path of path with every symbolic link resolved (path itself when it does not
// exist, or its folder's resolved path and its own name when only the file is missing).
std::string hostFileResolve(const char* path);

// A size limit (RLIMIT_FSIZE) makes writes fail with an error instead of killing the process.
void hostFileIgnoreSizeLimitSignal();

// Every write to a file goes through this function (write(2) unless a test replaces it, to
// make a full disk where nothing real can).
extern ssize_t (*g_hostFileWrite)(int descriptor, const void* bytes, size_t count);
