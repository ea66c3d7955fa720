// Files that are not regular files, given where the user's files are expected: a FIFO (made here
// with mkfifo, with no writer, so that opening it for reading the usual way would block for ever),
// a folder and a device must each be refused at once by every loader, with a reason that names
// them.
#include "frontend_test_support.h"

#include <signal.h>
#include <sys/stat.h>

#include <functional>

#include "floppy/disk.h"
#include "platform/host_file.h"
#include "floppy/zip.h"
#include "frontend/disk_browser_page.h"

namespace {

class NonRegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkfifo("pipe.st", 0644), 0);
    ASSERT_EQ(mkfifo("pipe.zip", 0644), 0);
    ASSERT_EQ(mkfifo("pipe.fdi", 0644), 0);
    ASSERT_EQ(mkfifo("pipe.img", 0644), 0);
    std::filesystem::create_directory("folder.st");
    // A loader that blocks ends the test process here instead of hanging it.
    alarm(20);
  }
  void TearDown() override {
    alarm(0);
    romListClear();
    diskEject(g_driveA);
    g_bAutorun = 0;
  }
  ScratchFolder folder;
};

}  // namespace

TEST_F(NonRegularFileTest, EveryLoaderRefusesAFifoAFolderAndADeviceAtOnce) {
  std::vector<uint8_t> area(256 * 1024);
  struct Row {
    const char* loader;
    std::function<std::string(const char* path)> load;  // answers the reason of the refusal
  };
  const Row rows[] = {
      {"disk image",
       [](const char* path) { return diskInsert(g_driveA, path) ? std::string("loaded") : std::string(diskLastError()); }},
      {"disk probe",
       [](const char* path) {
         DiskImageInfo info;
         return diskProbe(path, &info) ? std::string("loaded") : std::string(diskLastError());
       }},
      {"zip archive",
       [](const char* path) {
         HostFileStatus status = HostFileOk;
         ZipFile* zip = zipFileOpenChecked(path, &status);
         if (zip != nullptr) {
           zipFileClose(zip);
           return std::string("loaded");
         }
         return hostFileStatusText(path, status);
       }},
      {"ROM list",
       [](const char* path) {
         RomAddStatus status = RomAddAdded;
         std::string reason;
         return romListAddChecked(path, &status, &reason) >= 0 ? std::string("loaded") : reason;
       }},
      {"TOS image",
       [](const char* path) {
         tosLoadImage(path);
         return g_bTosLoaded != 0 ? std::string("loaded") : std::string(g_tosLoadError);
       }},
      {"cartridge",
       [&](const char* path) {
         HostFileStatus status = HostFileOk;
         const int32_t size = loadSwappedFile(path, area.data(), 128 * 1024, &status);
         return size > 0 ? std::string("loaded")
                         : loadSwappedFileError(size, status, "cartridge", path, 128 * 1024, "cartridge area");
       }},
      {"configuration file",
       [](const char* path) {
         g_pfHeadless.messages.clear();
         IniConfigStore store;
         store.open(path);
         store.writeInt("Key", 1);
         store.close();  // a store that could not be read is never rewritten
         return g_pfHeadless.messages.empty() ? std::string("loaded") : g_pfHeadless.messages.front().text;
       }},
  };
  struct NonRegular {
    const char* path;
    const char* named;
  };
  const NonRegular files[] = {{"pipe.st", "not a regular file"}, {"folder.st", "is a folder"}, {"/dev/null", "not a regular file"}};
  for (const Row& row : rows) {
    for (const NonRegular& file : files) {
      SCOPED_TRACE(std::string(row.loader) + " " + file.path);
      const std::string reason = row.load(file.path);
      EXPECT_NE(reason.find(file.named), std::string::npos) << reason;
      EXPECT_NE(reason.find(file.path), std::string::npos) << reason;
    }
  }
  EXPECT_EQ(g_driveA.loaded, 0);
  EXPECT_EQ(romListCount(), 0);
  EXPECT_EQ(hostFileCheckRegular("pipe.st"), HostFileNotRegular) << "the FIFO is still a FIFO";
  EXPECT_TRUE(std::filesystem::is_directory("folder.st"));
}

TEST_F(NonRegularFileTest, TheAutorunFileMustBeARegularFile) {
  g_pfHeadless.messages.clear();
  const char* argv[] = {"kalmo", "-autorun", "pipe.img"};
  EXPECT_EQ(WinMain(3, const_cast<char**>(argv)), 0);
  ASSERT_EQ(g_pfHeadless.messages.size(), 1u);
  EXPECT_EQ(g_pfHeadless.messages[0].caption, "Autorun path error");
}

TEST_F(NonRegularFileTest, TheDiskBrowserNeverListsOrOpensAFileThatIsNotRegular) {
  writeFile("real.st", std::string(737280, '\0'));
  std::filesystem::create_directory("archive.zip");  // a folder named like an archive stays a folder
  const std::string here = std::filesystem::current_path().string() + "/";
  std::snprintf(Directory, sizeof Directory, "%s", here.c_str());
  g_imageListItems.clear();
  for (const char* extension : {".msa", ".st", ".dim", ".fdi", ".stx"}) diskBrowserListFiles(here.c_str(), extension);
  EXPECT_EQ(g_imageListItems, std::vector<std::string>{"real.st"});
}
