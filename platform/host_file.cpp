/*
 * Opens only regular files for reading, and replaces files so that a failed write leaves the old
 * contents where possible. The usual path resolves the name, vets the target, fills a temporary
 * file in the same folder through a stdio stream, syncs it and renames it onto the target. A
 * HostFileWriter carries this from open to commit, and the sink behind its stream keeps the first
 * write error, which stdio alone would not preserve. After a successful open, either commit or
 * discard must follow, or the descriptor and the temporary file stay behind. hostFileReplace
 * rewrites the file in place instead when a rename would split hard links or the folder takes no
 * new files.
 */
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

// All file contents are written through this pointer, so a substitute can produce short writes or
// errors. It must set errno as write does.
ssize_t (*g_hostFileWrite)(int descriptor, const void* bytes, size_t count) = ::write;

namespace {

HostFileStatus statusOfErrno(int error) {
  switch (error) {
    case ENOENT:
    // ENOTDIR means that a part of the path is a file and not a folder, so nothing can exist under
    // that name.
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
  // When statvfs itself fails the mount counts as writable, and the later open or rename decides.
  return statvfs(path, &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // Examples: "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string errnoText(int error) { return std::strerror(error); }

bool writeAll(int descriptor, const void* bytes, size_t count, int& error) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    // A write may take only part of the bytes. If 4 of 10 are taken, the next round offers the
    // remaining 6.
    const ssize_t done = g_hostFileWrite(descriptor, at, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      // A result of 0 sets no errno, so it is reported as a full disk; trying again could loop for
      // ever.
      error = done < 0 ? errno : ENOSPC;
      return false;
    }
    at += done;
    count -= static_cast<size_t>(done);
  }
  return true;
}

// Writes the whole of bytes at the start of descriptor, cuts the file there and makes it durable.
bool writeFromStart(int descriptor, const void* bytes, size_t count, int& error) {
  // The rewind matters for the second call from replaceInPlace, which starts wherever the failed
  // write stopped.
  if (lseek(descriptor, 0, SEEK_SET) != 0) {
    error = errno;
    return false;
  }
  if (!writeAll(descriptor, bytes, count, error)) return false;
  // Cutting after the write removes the tail of a longer old file: 60 bytes written over 100 leave
  // 60.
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
    // pread leaves the descriptor's offset alone. End of file before the expected size means that
    // the file shrank, and the read fails instead of passing on a partial copy.
    const ssize_t got = pread(descriptor, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// In place: the old contents are read first and put back when the new ones cannot be written.
bool replaceInPlace(const std::string& target, const void* bytes, size_t count, std::string& reason) {
  // Opened without O_TRUNC, because the old contents still have to be read.
  const int descriptor = open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    reason = "cannot open " + target + " for writing: " + errnoText(errno);
    return false;
  }
  std::vector<uint8_t> old;
  // Without a complete copy of the old contents nothing is written, as there would be nothing to
  // put back.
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
  // The original error stays first in reason; a failed restore is added to it.
  if (!writeFromStart(descriptor, old.data(), old.size(), restoreError)) {
    reason += "; its old contents could not be put back either (" + errnoText(restoreError) + ")";
  }
  close(descriptor);
  return false;
}

}  // namespace

std::FILE* hostFileOpenRead(const char* path, HostFileStatus* status) {
  HostFileStatus result = HostFileOk;
  std::FILE* file = nullptr;
  // O_NONBLOCK keeps the open from hanging on a pipe that has no writer. The type is then checked
  // on the descriptor, so it is the type of the very file that was opened.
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
    // From here the stream owns the descriptor, and the caller's fclose closes both.
    if (result == HostFileOk) file = fdopen(descriptor, "rb");
    if (file == nullptr) {
      // No stream although the status is still fine means that fdopen failed; the other failures
      // keep their own status.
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
  // Nothing is opened here, so a regular file that the user may not read still gives HostFileOk.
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
  // access lets root through whatever the mode says, so the write bits are tested as well: a file
  // with mode 0444 counts as read-only for root too.
  return path != nullptr && stat(path, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0222) != 0 &&
         access(path, W_OK) == 0 && !onReadOnlyMount(path);
}

bool hostFileFolderWritable(const char* folder) {
  struct stat info;
  // Making a file in a folder needs search permission besides write permission, hence X_OK.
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
  // Asks the descriptor and not the name, so the answer fits the open file even after another file
  // has taken its name.
  if (file == nullptr || fstat(fileno(file), &info) != 0) return HostFileIdentity{};
  return hostFileIdentityOf(info);
}

HostFileIdentity hostFileIdentityOf(const struct stat& info) {
  HostFileIdentity identity;
  identity.valid = true;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  // The seconds are widened before the multiplication. 1700000000 s and 5 ns become
  // 1700000000000000005, which fits in 64 bits.
  identity.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return identity;
}

bool hostFileSameIdentity(const HostFileIdentity& a, const HostFileIdentity& b) {
  // Two invalid identities do not count as the same. Size and time are compared too, so a file
  // rewritten in place normally counts as changed.
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedNs == b.modifiedNs;
}

std::string hostFileResolve(const char* path) {
  if (path == nullptr) return std::string();
  char resolved[PATH_MAX];
  // realpath succeeds only for something that exists, and follows symbolic links to the file
  // behind them.
  if (realpath(path, resolved) != nullptr) return resolved;
  // A file not there yet: its folder resolved, its own name as given.
  const std::string text(path);
  const size_t slash = text.rfind('/');
  // When the folder is missing too, the path comes back as it was given.
  if (realpath(folderOf(text).c_str(), resolved) == nullptr) return text;
  const std::string base = std::string(resolved);
  // With "/home" as the working folder, "new.txt" becomes "/home/new.txt". The test for "/" avoids
  // a result such as "//new.txt".
  return (base == "/" ? base : base + "/") + (slash == std::string::npos ? text : text.substr(slash + 1));
}

namespace {

// The file the writer replaces, or the reason it refuses path. existing is set when there is
// a file to replace, with its status in old.
bool writerTarget(const char* path, std::string& target, struct stat& old, bool& existing, std::string& reason) {
  existing = false;
  if (path == nullptr || path[0] == 0) {
    reason = "no file name was given";
    return false;
  }
  // Resolving first means that the file behind a symbolic link is replaced while the link itself
  // stays.
  target = hostFileResolve(path);
  if (lstat(target.c_str(), &old) != 0) {
    // A missing file is no error: existing stays false and the writer makes a new one. old holds
    // nothing usable then.
    if (errno == ENOENT) return true;
    reason = "cannot look at " + target + ": " + errnoText(errno);
    return false;
  }
  // Links that lead somewhere were resolved above, so one found here has no target. A rename would
  // replace the link itself.
  if (S_ISLNK(old.st_mode)) {
    reason = target + " is a symbolic link to a missing file";
    return false;
  }
  if (!S_ISREG(old.st_mode)) {
    reason = hostFileStatusText(target.c_str(), statusOfMode(old.st_mode));
    return false;
  }
  // A rename needs write permission only on the folder, so without this test a read-only file
  // would be replaced.
  if (!hostFileWritable(target.c_str())) {
    reason = target + " is read-only";
    return false;
  }
  existing = true;
  return true;
}

}  // namespace

// The descriptor under a writer's stream and the first error a write met.
struct HostFileSink {
  int descriptor;
  int error;
};

namespace {

ssize_t sinkWrite(void* cookie, const char* bytes, size_t count) {
  auto* sink = static_cast<HostFileSink*>(cookie);
  int error = 0;
  // After the first error no more bytes are accepted; later ones would land behind a gap.
  if (sink->error != 0) return 0;
  if (!writeAll(sink->descriptor, bytes, count, error)) {
    sink->error = error;
    errno = error;
    return 0;  // a stream's write function reports an error as 0 bytes
  }
  return static_cast<ssize_t>(count);
}

int sinkSeek(void* cookie, off64_t* offset, int whence) {
  auto* sink = static_cast<HostFileSink*>(cookie);
  // The new position goes back through offset, which is how stdio keeps track of where the stream
  // stands.
  const off64_t at = lseek64(sink->descriptor, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int sinkClose(void* cookie) {
  auto* sink = static_cast<HostFileSink*>(cookie);
  const int result = close(sink->descriptor);
  // fclose ends up here, so neither the sink nor its descriptor may be used after the stream is
  // closed.
  delete sink;
  return result;
}

mode_t newFileMode() {
  // The mask can only be read by setting it, so the second call puts it back. A mask of 027 gives
  // new files mode 0640.
  const mode_t mask = umask(022);
  umask(mask);
  return 0666 & ~mask;
}

std::string temporaryBeside(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // The temporary file shares the target's folder because rename does not work across file
  // systems. "/x/a.txt" gives "/x/.a.txt.XXXXXX", and mkostemp fills in the last six characters.
  return folder + "." + name + ".XXXXXX";
}

// The whole new file takes the target's name: over the old file, or only where no file is
// (a file made there meanwhile stays, and the call fails with EEXIST).
bool placeTemporary(const HostFileWriter& writer) {
  if (!writer.createOnly) return rename(writer.temporary.c_str(), writer.target.c_str()) == 0;
  if (renameat2(AT_FDCWD, writer.temporary.c_str(), AT_FDCWD, writer.target.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these two errors mean that the flag is not supported. Others, EEXIST among them, go back
  // to the caller in errno.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: a second name, then the first one goes.
  if (link(writer.temporary.c_str(), writer.target.c_str()) != 0) return false;
  unlink(writer.temporary.c_str());
  return true;
}

// Closes nothing and leaves target set, so later messages can still name the file.
void writerReset(HostFileWriter& writer) {
  writer.createOnly = false;
  writer.stream = nullptr;
  writer.sink = nullptr;
  writer.temporary.clear();
}

}  // namespace

bool hostFileWriterCheck(const char* path, std::string& reason) {
  std::string target;
  struct stat old;
  bool existing = false;
  // Runs the same tests as hostFileWriterOpen but creates nothing, so a caller can ask before
  // doing the work.
  if (!writerTarget(path, target, old, existing, reason)) return false;
  if (!hostFileFolderWritable(folderOf(target).c_str())) {
    reason = "cannot make a new file beside " + target + ": " + folderOf(target) + " is read-only";
    return false;
  }
  return true;
}

bool hostFileWriterOpen(HostFileWriter& writer, const char* path, std::string& reason) {
  writerReset(writer);
  hostFileIgnoreSizeLimitSignal();
  struct stat old;
  bool existing = false;
  if (!writerTarget(path, writer.target, old, existing, reason)) return false;
  // The folder's mode bits decide as a file's do, also for root.
  if (!hostFileFolderWritable(folderOf(writer.target).c_str())) {
    reason = "cannot make a new file beside " + writer.target + ": " + folderOf(writer.target) + " is read-only";
    return false;
  }
  std::string temporary = temporaryBeside(writer.target);
  // mkostemp writes the chosen name into the buffer, so temporary holds the real name afterwards.
  const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) {
    reason = "cannot make a new file beside " + writer.target + ": " + errnoText(errno);
    return false;
  }
  // mkostemp makes the file with mode 0600, so the old file's permission bits or the usual ones
  // for a new file are set here.
  fchmod(descriptor, existing ? (old.st_mode & 07777) : newFileMode());
  if (existing && fchown(descriptor, old.st_uid, old.st_gid) != 0) {
    // Only the owner may give a file away; the user's own files keep their owner anyway.
  }
  auto* sink = new HostFileSink{descriptor, 0};
  const cookie_io_functions_t functions = {nullptr, sinkWrite, sinkSeek, sinkClose};
  writer.stream = fopencookie(sink, "w", functions);
  if (writer.stream == nullptr) {
    // The text is built before the cleanup, whose calls could change errno. No stream exists to
    // run sinkClose, so descriptor and sink are released by hand.
    reason = "cannot write " + writer.target + ": " + errnoText(errno);
    close(descriptor);
    delete sink;
    unlink(temporary.c_str());
    return false;
  }
  // With 64 KiB buffered, a write error may show only at a later write or at the flush in commit.
  setvbuf(writer.stream, nullptr, _IOFBF, 1 << 16);
  writer.sink = sink;
  writer.temporary = temporary;
  return true;
}

bool hostFileWriterCommit(HostFileWriter& writer, std::string& reason) {
  if (writer.stream == nullptr) {
    reason = "cannot write " + writer.target + ": it was not opened";
    return false;
  }
  int error = 0;
  // The sink's errno tells more than the stream's error flag; EIO stands in when the stream failed
  // and the sink recorded nothing.
  if (std::fflush(writer.stream) != 0 || std::ferror(writer.stream) != 0) error = writer.sink->error != 0 ? writer.sink->error : EIO;
  if (error == 0 && writer.sink->error != 0) error = writer.sink->error;
  // The contents must be on disk before the rename, or a crash could leave the target's name on
  // incomplete data.
  if (error == 0 && fsync(writer.sink->descriptor) != 0) error = errno;
  // Closes even after an error, and frees the sink, so everything needed from it has been read by
  // now.
  if (std::fclose(writer.stream) != 0 && error == 0) error = errno;
  if (error == 0 && !placeTemporary(writer)) error = errno;
  if (error != 0) {
    unlink(writer.temporary.c_str());
    reason = "cannot write " + writer.target + ": " + errnoText(error);
  }
  writerReset(writer);
  return error == 0;
}

std::string hostFileWriterFailure(const HostFileWriter& writer) {
  int error = writer.sink != nullptr ? writer.sink->error : 0;
  if (error == 0 && writer.stream != nullptr && std::ferror(writer.stream) != 0) error = EIO;
  return "cannot write " + writer.target + (error != 0 ? ": " + errnoText(error) : std::string());
}

void hostFileWriterDiscard(HostFileWriter& writer) {
  if (writer.stream != nullptr) {
    // Closing may still flush buffered bytes into the temporary file; the result does not matter,
    // as the file is removed next.
    std::fclose(writer.stream);
    unlink(writer.temporary.c_str());
  }
  writerReset(writer);
}

bool hostFileWriteWith(const char* path, const std::function<bool(std::FILE*)>& fill, std::string& reason) {
  HostFileWriter writer;
  if (!hostFileWriterOpen(writer, path, reason)) return false;
  // fill reports failure by returning false and must leave the stream open, because commit or
  // discard closes it.
  if (!fill(writer.stream)) {
    // Built before the discard, which frees the sink that holds the error.
    reason = hostFileWriterFailure(writer);
    hostFileWriterDiscard(writer);
    return false;
  }
  return hostFileWriterCommit(writer, reason);
}

bool hostFileReplace(const char* path, const void* bytes, size_t count, std::string& reason) {
  // Needed here for the in-place path, which does not go through hostFileWriterOpen.
  hostFileIgnoreSizeLimitSignal();
  std::string target;
  struct stat old;
  bool existing = false;
  if (!writerTarget(path, target, old, existing, reason)) return false;
  // A rename would give only this name the new contents, while the file's other hard links kept
  // the old ones.
  if (existing && (old.st_nlink > 1 || !hostFileFolderWritable(folderOf(target).c_str()))) {
    return replaceInPlace(target, bytes, count, reason);
  }
  return hostFileWriteWith(
      target.c_str(), [&](std::FILE* stream) { return count == 0 || std::fwrite(bytes, 1, count, stream) == count; },
      reason);
}

bool hostFileCreateNew(const char* path, const void* bytes, size_t count, std::string& reason) {
  HostFileWriter writer;
  if (!hostFileWriterOpen(writer, path, reason)) return false;
  // Set after the open, which resets it. An existing file is therefore noticed only at commit,
  // which fails with EEXIST and leaves that file alone.
  writer.createOnly = true;
  if (count > 0 && std::fwrite(bytes, 1, count, writer.stream) != count) {
    reason = hostFileWriterFailure(writer);
    hostFileWriterDiscard(writer);
    return false;
  }
  return hostFileWriterCommit(writer, reason);
}

// By default this signal ends the process when a write passes the file size limit. Ignored, the
// write fails with EFBIG and is reported like other errors. The setting holds for the whole
// process.
void hostFileIgnoreSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }
