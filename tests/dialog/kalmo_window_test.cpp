// The program in a real window under a virtual X server: it starts into the menu, the window
// shows the menu bar with the open page's button lit and the page below it, and a real pointer
// click (through the X server's test extension) on another button switches the page.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "frontend/menu_bar.h"
#include "frontend/pages.h"
#include "frontend/startup.h"
#include "platform/dialog/dialog.h"

// The X test extension's pointer events (libXtst).
extern "C" int XTestFakeMotionEvent(Display* display, int screen, int x, int y, unsigned long delay);
extern "C" int XTestFakeButtonEvent(Display* display, unsigned int button, int isPress, unsigned long delay);

namespace {

// Colours of the button pictures as drawn by the menu bar.
constexpr uint32_t kNormalBackground = 0x202050;
constexpr uint32_t kLitBackground = 0x5050B0;

bool waitFor(const std::function<bool()>& condition, int32_t milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// A request on a window that is not viewable yet (or was just re-created) fails; the waits
// retry instead of the default handler ending the test.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

Window findWindow(Display* display, Window parent, const char* title) {
  Window root = 0, parentOut = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (std::strcmp(name, title) == 0) found = children[i];
      XFree(name);
    }
    if (found == 0) found = findWindow(display, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

class KalmoWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char scratch[] = "/tmp/kalmo_window_XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    folder_ = scratch;
    // A configuration that neither asks for full screen nor questions the quit.
    FILE* ini = std::fopen((folder_ + "/Kalmo.ini").c_str(), "w");
    ASSERT_NE(ini, nullptr);
    std::fputs("[Graphics]\nbAskFullscreen=0\nbFullscreen=0\nbConfirmQuit=0\n", ini);
    std::fclose(ini);
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      if (chdir(folder_.c_str()) != 0) _exit(100);
      setenv("HOME", folder_.c_str(), 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      // Leaks of the window system's libraries at exit are not this test's business.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      execl(KALMO_PROGRAM, KALMO_PROGRAM, static_cast<char*>(nullptr));
      _exit(101);
    }
    // The virtual server may still be settling when a busy machine starts the test.
    ASSERT_TRUE(waitFor([&] { return (display_ = XOpenDisplay(nullptr)) != nullptr; }, 5000));
    XSetErrorHandler(ignoreXError);
    // The button rectangles, from the bar's own template.
    menuBarRegisterPictures();
    bar_ = dlgCreate(g_menuBarTemplate, nullptr, nullptr, 0);
    ASSERT_NE(bar_, nullptr);
  }
  void TearDown() override {
    if (bar_ != nullptr) dlgDestroy(bar_);
    if (display_ != nullptr) XCloseDisplay(display_);
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    std::system(("rm -rf " + folder_).c_str());
  }

  uint32_t pixel(int32_t x, int32_t y) {
    XImage* image = XGetImage(display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFF;
    const uint32_t value = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
  }
  // A point inside a button picture's background, clear of its border and text.
  void buttonPoint(int32_t index, int32_t* x, int32_t* y) {
    DlgRect rect;
    ASSERT_TRUE(dlgControlRect(bar_, g_menuBarButtons[index].normalControl, &rect));
    *x = rect.left + 3;
    *y = rect.top + 3;
  }
  uint32_t buttonColour(int32_t index) {
    int32_t x = 0, y = 0;
    buttonPoint(index, &x, &y);
    return pixel(x, y);
  }

  std::string folder_;
  pid_t child_ = -1;
  Display* display_ = nullptr;
  Window window_ = 0;
  DlgWindow* bar_ = nullptr;
};

TEST_F(KalmoWindowTest, MenuShowsAndARealClickSwitchesThePage) {
  ASSERT_TRUE(waitFor([&] { return (window_ = findWindow(display_, DefaultRootWindow(display_), kVersionText)) != 0; }, 15000))
      << "no window titled " << kVersionText;
  // The menu opens on the disk browser page: its button lit, the others not.
  ASSERT_TRUE(waitFor([&] {
    window_ = findWindow(display_, DefaultRootWindow(display_), kVersionText);
    return window_ != 0 && buttonColour(MenuButtonDisk) == kLitBackground;
  }, 15000))
      << std::hex << buttonColour(MenuButtonDisk);
  EXPECT_EQ(buttonColour(MenuButtonOptions), kNormalBackground);
  EXPECT_EQ(buttonColour(MenuButtonQuit), kNormalBackground);
  // The page below the bar is drawn: a fair share of its pixels are not background.
  const int32_t pageTop = dlgUnitsToPixelsY(kPageTop);
  const int32_t pageBottom = dlgUnitsToPixelsY(kPageTop + kPageHeight);
  XImage* page = XGetImage(display_, window_, 0, pageTop, 800, static_cast<unsigned>(pageBottom - pageTop), AllPlanes, ZPixmap);
  ASSERT_NE(page, nullptr);
  int32_t drawn = 0;
  for (int32_t py = 0; py < pageBottom - pageTop; ++py) {
    for (int32_t px = 0; px < 800; ++px) drawn += (XGetPixel(page, px, py) & 0xFFFFFF) != 0 ? 1 : 0;
  }
  XDestroyImage(page);
  EXPECT_GT(drawn, 200) << "nothing drawn on the page";

  // A real pointer: move over Options and click.
  int32_t x = 0, y = 0;
  buttonPoint(MenuButtonOptions, &x, &y);
  int32_t rootX = 0, rootY = 0;
  Window childWindow = 0;
  XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x + 10, y + 6, &rootX, &rootY, &childWindow);
  XTestFakeMotionEvent(display_, -1, rootX, rootY, 0);
  XFlush(display_);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  XTestFakeButtonEvent(display_, 1, True, 0);
  XTestFakeButtonEvent(display_, 1, False, 0);
  XFlush(display_);
  EXPECT_TRUE(waitFor([&] { return buttonColour(MenuButtonDisk) == kNormalBackground; }, 10000))
      << "the disk page's button stays lit: " << std::hex << buttonColour(MenuButtonDisk);
  EXPECT_EQ(buttonColour(MenuButtonOptions), kLitBackground);

  // The close request ends the program normally.
  kill(child_, SIGTERM);
  int status = 0;
  bool ended = waitFor([&] { return waitpid(child_, &status, WNOHANG) == child_; }, 10000);
  ASSERT_TRUE(ended);
  child_ = -1;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
