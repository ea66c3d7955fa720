// The user's files on the host: every file the program reads (disk images, archives, ROMs,
// cartridges, configuration stores) is opened without blocking and only when it is a regular
// file; every file it rewrites is written so that a failure leaves the old file as it was.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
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

// The one writer of every file the program makes or replaces (recordings, screenshots,
// snapshots, the configuration). The target (path, or the target of a symbolic link at path,
// which stays a link) must be a regular file the process may write, or not exist yet; a
// folder, FIFO or device is refused at once without being opened, so nothing ever waits. The
// bytes go to a new file beside the target (".NAME.XXXXXX" in the same folder), which is
// renamed over the target only when all of it is written and made durable; on any failure
// (full disk, size limit, I/O error) the new file is removed, the old file stays as it was and
// the reason carries the system's own words.
struct HostFileSink;
struct HostFileWriter {
  std::FILE* stream = nullptr;  // write, seek and tell through it; every write goes through g_hostFileWrite
  std::string target;           // the file that is replaced when done
  std::string temporary;        // the file being written
  HostFileSink* sink = nullptr;  // owned by stream
  bool createOnly = false;       // the commit never replaces a file that is there by then
};
// Refuses what cannot be written as above, with the reason; false with the writer unopened.
bool hostFileWriterOpen(HostFileWriter& writer, const char* path, std::string& reason);
// Flushes, makes durable and renames the new file over the target; false with the reason (the
// new file removed, the old one kept). The writer is closed either way.
bool hostFileWriterCommit(HostFileWriter& writer, std::string& reason);
// Drops what was written: the new file is removed and the target stays as it was.
void hostFileWriterDiscard(HostFileWriter& writer);
// A whole file through the writer: fill writes its contents into the stream and answers false
// when they could not be made; the file then keeps its old contents. False with the reason.
bool hostFileWriteWith(const char* path, const std::function<bool(std::FILE*)>& fill, std::string& reason);
// "cannot write TARGET: <the system's reason>" for the first failed write, or for a stream in
// error; "cannot write TARGET" when nothing failed.
std::string hostFileWriterFailure(const HostFileWriter& writer);
// Whether path could be written by the writer, without making any file.
bool hostFileWriterCheck(const char* path, std::string& reason);

// Replaces the contents of path with bytes through the writer. A file with several hard links,
// or in a folder where no new file can be made, is written in place after its old contents
// were read, and those are put back when the write fails. False with the reason in reason when
// the file keeps its old contents (or, when even the restore failed, the reason says so).
bool hostFileReplace(const char* path, const void* bytes, size_t count, std::string& reason);
// Writes bytes through the writer to a new file at path, which must not exist when the file
// is complete (it is never replaced); false with the reason, and no file left, when that fails.
bool hostFileCreateNew(const char* path, const void* bytes, size_t count, std::string& reason);
// The final path of path with every symbolic link resolved (path itself when it does not
// exist, or its folder's resolved path and its own name when only the file is missing).
std::string hostFileResolve(const char* path);

// A size limit (RLIMIT_FSIZE) makes writes fail with an error instead of killing the process.
void hostFileIgnoreSizeLimitSignal();

// Every write to a file goes through this function (write(2) unless a test replaces it, to
// make a full disk where nothing real can).
extern ssize_t (*g_hostFileWrite)(int descriptor, const void* bytes, size_t count);
