// Every file the program makes goes through one writer: for each writer (recordings, pictures,
// snapshots, the replace of configurations and disk images) and each awkward target (a FIFO
// with no reader, a socket, a folder, a symbolic link, a file under a size limit, a full disk,
// a folder without write permission), the call returns at once, the old file keeps every byte,
// nothing is left beside it, and a refusal carries its reason.
#include "frontend_test_support.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <functional>
#include <set>

#include "platform/host_file.h"
#include "snapshot/movie_recorder.h"
#include "snapshot/music_recorder.h"
#include "snapshot/snapshot.h"
#include "sound/wav_writer.h"
#include "video/frame_bmp.h"

namespace {

// Takes the place of ::write through g_hostFileWrite. The errno matters as much as the -1, because
// the full-disk row looks for the system's text for ENOSPC in the reason.
ssize_t writeOntoFullDisk(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

// Every name in the folder, hidden ones too.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Gives writers with different interfaces one call form, so the test can cross each of them with
// each target.
struct Writer {
  const char* name;
  // Writes a file of more than 4 KB at path; false with the reason.
  std::function<bool(const std::string& path, std::string& reason)> write;
};

std::vector<Writer> writers() {
  return {
      {"WAV writer (--wav)",
       [](const std::string& path, std::string& reason) {
         WavWriter wav;
         // One append is 1764 samples of 2 bytes, 3528 bytes and so still under the 4096-byte
         // limit; ten make 35280 and pass it.
         const std::vector<int16_t> samples(882 * 2, 1000);
         if (wavWriterOpen(wav, path.c_str())) {
           for (int frame = 0; frame < 10; frame += 1) wavWriterAppend(wav, samples.data(), 882);
         }
         // Close runs after a failed open too, and its answer alone is the verdict, since the
         // results of the appends are not looked at.
         const bool written = wavWriterClose(wav);
         reason = wav.reason;
         return written;
       }},
      {"music recorder, WAV",
       [](const std::string& path, std::string& reason) {
         MusicRecorder* recorder = musicStartPath(path.c_str(), nullptr, true, false);
         const std::vector<int16_t> samples(882 * 2, 1000);
         for (int frame = 0; frame < 10; frame += 1) musicRecordFrame(recorder, samples.data(), 882);
         const bool written = musicStop(recorder) == MusicResult::Saved;
         // The reason lives in the recorder, so it is copied before musicDestroy. It is read after
         // a refusal too, so musicStartPath must hand back a recorder even then.
         reason = recorder->reason;
         musicDestroy(recorder);
         return written;
       }},
      {"music recorder, YM6",
       [](const std::string& path, std::string& reason) {
         const std::vector<uint8_t> frames(14 * 1000, 7);
         return musicWriteYm6(path.c_str(), frames.data(), 1000, &reason);
       }},
      {"movie recorder, AVI",
       [](const std::string& path, std::string& reason) {
         g_movieAskCodec = nullptr;
         g_movieRecorder.options.handler = kAviHandlerRaw;
         const std::vector<uint8_t> frame(400 * 300 * 3, 0x55);
         const std::vector<int16_t> samples(882 * 2, 0);
         bool written = movieStartFile(path.c_str(), 50, nullptr);
         if (written) {
           // Each frame is 400 * 300 * 3 = 360000 bytes, so the first one already passes the size
           // limit.
           for (int k = 0; k < 4; k += 1) movieAddFrame(frame.data(), static_cast<uint32_t>(frame.size()), samples.data(), 882);
           written = movieStop();
         }
         reason = g_movieRecorder.reason;
         return written;
       }},
      {"BMP frame (--shot)",
       [](const std::string& path, std::string& reason) {
         const std::vector<uint16_t> pixels(320 * 200, 0xF800);
         // The last number is the row pitch in bytes: 320 pixels of 2 bytes are 640.
         return videoWriteBmp(path.c_str(), pixels.data(), 320, 200, 640, &reason);
       }},
      {"snapshot (--save, slots, the default snapshot)",
       [](const std::string& path, std::string& reason) {
         const bool written = snapshotFile(path.c_str(), false);
         reason = g_snapshotError;
         return written;
       }},
      {"whole-file replace (configuration, disk images)",
       [](const std::string& path, std::string& reason) {
         const std::string contents(8192, 'n');
         return hostFileReplace(path.c_str(), contents.data(), contents.size(), reason);
       }},
  };
}

// bind creates the name in the file system and close does not remove it, so a socket that nobody
// serves stays behind as the target. The function returns void because the ASSERT macros need
// that.
void makeSocket(const std::string& path) {
  const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(descriptor, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(descriptor);
}

class FileWriterTest : public MachineTest {
 protected:
  void SetUp() override {
    startMachine(fixturePath("frontend_tos_fc0000.bin"));
    machineRegisterSnapshotChunks();
    movieRecorderInit();
    // A writer that waits on the FIFO ends the test process here instead of hanging it.
    alarm(60);
  }
  // The write hook is restored here as well, because a failed ASSERT can leave the test early. The
  // recorder goes before the base class shuts the machine down.
  void TearDown() override {
    alarm(0);
    g_hostFileWrite = ::write;
    movieRecorderDestroy();
    MachineTest::TearDown();
  }
  // Hides the base class's folder. It is made later, so the relative "out" names land in it, and
  // it is destroyed first, which steps the working directory back in order.
  ScratchFolder folder;
};

}  // namespace

// Runs 7 writers against 9 targets, 63 cases. Each case builds "out", records its state, applies
// the fault, writes, lifts the fault, compares and deletes "out".
TEST_F(FileWriterTest, EveryWriterKeepsTheOldFileAndNeverWaits) {
  // At 27 bytes it is far below 4096, so a size above 4096 proves that new contents arrived.
  const std::string old = "the old file, byte for byte";
  struct Target {
    const char* what;
    // Makes the target in the folder "out" and answers the name to write.
    std::function<std::string()> make;
    bool written;
    const char* reason;  // part of the reason of a refusal
    // Runs after the target is made and recorded, right before the write, so a fault such as the
    // size limit cannot spoil the set-up.
    std::function<void()> during = [] {};
  };
  const Target targets[] = {
      {"a FIFO with no reader",
       [] {
         mkfifo("out/target", 0644);
         return "out/target";
       },
       false, "is not a regular file"},
      {"a socket",
       [] {
         makeSocket("out/target");
         return "out/target";
       },
       false, "is not a regular file"},
      {"a folder",
       [] {
         std::filesystem::create_directory("out/target");
         return "out/target";
       },
       false, "is a folder"},
      {"a symbolic link: its target is written, the link stays",
       [&] {
         writeFile("out/real", old);
         // A relative link is resolved from its own folder, so "real" means out/real.
         std::filesystem::create_symlink("real", "out/target");
         return "out/target";
       },
       true, ""},
      {"a symbolic link to a missing file",
       [] {
         std::filesystem::create_symlink("missing", "out/target");
         return "out/target";
       },
       false, "symbolic link to a missing file"},
      {"an existing file under a size limit of 4 KB",
       [&] {
         writeFile("out/target", old);
         return "out/target";
       },
       false, "File too large",
       [] {
         // Only the soft limit drops; the hard one stays unlimited so that the test can raise it
         // again. A write past the limit also raises SIGXFSZ, which ends the process by default,
         // so this row needs that signal ignored or handled.
         const rlimit limit = {4096, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &limit);
       }},
      {"an existing file on a full disk",
       [&] {
         writeFile("out/target", old);
         return "out/target";
       },
       false, "No space left on device", [] { g_hostFileWrite = writeOntoFullDisk; }},
      // The mode bits decide, for root too.
      {"a new file in a folder without write permission",
       [] {
         // 0555 still allows listing and lstat. The kernel lets root create files here regardless,
         // so under root the refusal has to come from a look at the mode bits.
         chmod("out", 0555);
         return "out/target";
       },
       false, "is read-only"},
      {"an existing file",
       [&] {
         writeFile("out/target", old);
         return "out/target";
       },
       true, ""},
  };
  for (const Writer& writer : writers()) {
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(writer.name) + ", " + target.what);
      std::filesystem::create_directory("out");
      const std::string path = target.make();
      struct stat before;
      // lstat looks at the link itself, so a link to a missing file counts as existing.
      const bool existed = lstat(path.c_str(), &before) == 0;
      const std::set<std::string> namesBefore = namesIn("out");
      std::string reason;
      target.during();
      const bool written = writer.write(path, reason);
      // All faults are lifted before the first expectation, because the ASSERT below can leave the
      // test and later tests would inherit them.
      const rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &unlimited);
      g_hostFileWrite = ::write;
      chmod("out", 0755);

      EXPECT_EQ(written, target.written) << reason;
      // A successful write into an empty folder may add just "target"; otherwise the names must be
      // unchanged, so a leftover temporary file fails here.
      EXPECT_EQ(namesIn("out"), namesBefore.empty() && written ? std::set<std::string>{"target"} : namesBefore)
          << "nothing is left beside the target";
      struct stat after;
      ASSERT_EQ(lstat(path.c_str(), &after) == 0, existed || written);
      if (existed) {
        // Compares the file type bits only, not the permissions; a link replaced by a regular file
        // would fail.
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "the target keeps its kind";
      }
      const std::string file = S_ISLNK(after.st_mode) ? "out/real" : path;
      if (!written) {
        EXPECT_NE(reason.find(target.reason), std::string::npos) << reason;
        // Only the size-limit and full-disk rows get here with old bytes to compare; the other
        // refused targets are no regular files or did not exist.
        if (existed && S_ISREG(before.st_mode)) {
          EXPECT_EQ(readFile(file), old);
        }
      } else {
        EXPECT_GT(std::filesystem::file_size(file), 4096u);
      }
      std::filesystem::remove_all("out");
    }
  }
}
