// Message boxes drawn by the dialog layer: a modal dialog laid out for its text, in the middle
// of the owner window's client area.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/dialog_backend.h"
#include "platform/window.h"

namespace {

constexpr int32_t kBoxCaption = 100;
constexpr int32_t kBoxIcon = 101;
constexpr int32_t kBoxText = 102;
constexpr int32_t kBoxResource = 950;
constexpr int32_t kIconSize = 32;
constexpr int32_t kMargin = 12;
constexpr int32_t kCaptionHeight = 20;
constexpr int32_t kButtonWidth = 75;
constexpr int32_t kButtonHeight = 23;
constexpr int32_t kButtonGap = 8;
constexpr int32_t kTextWidthMax = 420;
constexpr int32_t kBoxWidthMin = 240;

// Picture numbers of the four icons.
constexpr int32_t kIconPictures[4] = {9101, 9102, 9103, 9104};

void registerIcons() {
  if (dlgFindPicture(kIconPictures[0]) != nullptr) return;
  dlgRegisterPicture(kIconPictures[0], {kIconSize, kIconSize, 0x000000, 0x000000, 0xFFFFFF, "", -1, DlgShapeIconNote});
  dlgRegisterPicture(kIconPictures[1], {kIconSize, kIconSize, 0x000000, 0x000000, 0xFFFFFF, "", -1, DlgShapeIconQuestion});
  dlgRegisterPicture(kIconPictures[2], {kIconSize, kIconSize, 0x000000, 0x000000, 0x000000, "", -1, DlgShapeIconExclamation});
  dlgRegisterPicture(kIconPictures[3], {kIconSize, kIconSize, 0x000000, 0x000000, 0xFFFFFF, "", -1, DlgShapeIconError});
}

// The icon's picture for the flags, 0 for none.
int32_t iconPicture(uint32_t flags) {
  switch (flags & 0xF0) {
    case kPfMessageIconInformation: return kIconPictures[0];
    case kPfMessageIconQuestion: return kIconPictures[1];
    case kPfMessageIconExclamation: return kIconPictures[2];
    case kPfMessageIconError: return kIconPictures[3];
    default: return 0;
  }
}

// Pixels to dialog units, rounded up so that the control holds at least the pixels asked for.
int16_t unitsX(int32_t pixels) { return static_cast<int16_t>((pixels * 4 + 5) / 6); }
int16_t unitsY(int32_t pixels) { return static_cast<int16_t>((pixels * 8 + 12) / 13); }

intptr_t messageBoxProc(DlgWindow* box, uint32_t message, uint64_t wParam, int64_t) {
  if (message != kDlgMsgCommand) return 0;
  const int32_t id = static_cast<int32_t>(wParam & 0xFFFF);
  if (id == kPfAnswerOk || id == kPfAnswerYes || id == kPfAnswerNo) dlgEndDialog(box, id);
  return 0;
}

std::string withoutMnemonics(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '&') escaped += '&';
    escaped += c;
  }
  return escaped;
}

int32_t lineCount(const std::string& text) {
  return 1 + static_cast<int32_t>(std::count(text.begin(), text.end(), '\n'));
}

int32_t widestLine(const std::string& text) {
  int32_t widest = 0;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    widest = std::max(widest, dlgBackendTextWidth(text.substr(start, end - start)));
    start = end + 1;
  }
  return widest;
}

}  // namespace

int32_t dlgTextWidth(const char* text) { return dlgBackendTextWidth(text != nullptr ? text : ""); }

namespace {

// The longest start of word that fits the width (at least one character), ending after its last
// '/' when it has one, so that a long path breaks between its folders.
size_t fittingPrefix(const std::string& word, int32_t width) {
  size_t fit = 1;
  while (fit < word.size() && dlgBackendTextWidth(word.substr(0, fit + 1)) <= width) fit += 1;
  if (fit == word.size()) return fit;
  const size_t slash = word.rfind('/', fit - 1);
  return slash != std::string::npos && slash > 0 ? slash + 1 : fit;
}

}  // namespace

std::string dlgWrapText(const char* text, int32_t width) {
  const std::string source = text != nullptr ? text : "";
  std::string wrapped;
  std::string line;
  size_t position = 0;
  while (position <= source.size()) {
    const size_t end = std::min(source.find_first_of(" \n", position), source.size());
    std::string word = source.substr(position, end - position);
    const std::string candidate = line.empty() ? word : line + " " + word;
    if (dlgBackendTextWidth(candidate) <= width) {
      line = candidate;
    } else {
      if (!line.empty()) wrapped += line + "\n";
      // A word wider than a whole line (a long path) is broken over as many lines as it needs.
      while (dlgBackendTextWidth(word) > width) {
        const size_t cut = fittingPrefix(word, width);
        wrapped += word.substr(0, cut) + "\n";
        word.erase(0, cut);
      }
      line = word;
    }
    if (end < source.size() && source[end] == '\n') {
      wrapped += line + "\n";
      line.clear();
    }
    position = end + 1;
  }
  return wrapped + line;
}

namespace {

// The box's controls and size in pixels, laid out for its text.
struct BoxLayout {
  std::string wrapped;
  std::string title;
  std::string iconText;
  std::vector<DlgControlTemplate> controls;
  int32_t width = 0;
  int32_t height = 0;
};

void layOut(BoxLayout& box, const char* text, const char* caption, uint32_t flags) {
  const bool yesNo = (flags & 0x0F) == kPfMessageYesNo;
  registerIcons();
  const int32_t icon = iconPicture(flags);
  // The box shows its texts as they stand: a '&' in them (a file name) is doubled, as a single
  // one would mark a mnemonic.
  box.wrapped = withoutMnemonics(dlgWrapText(text, kTextWidthMax));
  box.title = withoutMnemonics(caption != nullptr ? caption : "");
  box.iconText = std::to_string(icon);
  const int32_t lineHeight = dlgBackendLineHeight();
  const int32_t textWidth = widestLine(box.wrapped) + 4;
  const int32_t textHeight = lineCount(box.wrapped) * lineHeight + 4;
  const int32_t textLeft = kMargin + (icon != 0 ? kIconSize + kMargin : 0);
  const int32_t buttons = yesNo ? 2 : 1;
  const int32_t buttonsWidth = buttons * kButtonWidth + (buttons - 1) * kButtonGap;
  box.width = std::max({kBoxWidthMin, textLeft + textWidth + kMargin, buttonsWidth + 2 * kMargin,
                        dlgBackendTextWidth(box.title) + 2 * kMargin});
  const int32_t bodyHeight = std::max(textHeight, icon != 0 ? kIconSize : 0);
  const int32_t buttonTop = kCaptionHeight + kMargin + bodyHeight + kMargin;
  box.height = buttonTop + kButtonHeight + kMargin;

  auto& controls = box.controls;
  controls.push_back({DlgStaticText, kBoxCaption, box.title.c_str(), kDlgStyleCaption, 0, 0, unitsX(box.width),
                      unitsY(kCaptionHeight)});
  if (icon != 0) {
    controls.push_back({DlgPictureStatic, kBoxIcon, box.iconText.c_str(), 0, unitsX(kMargin), unitsY(kCaptionHeight + kMargin), 0, 0});
  }
  const int32_t textTop = kCaptionHeight + kMargin + (bodyHeight - textHeight) / 2;
  controls.push_back({DlgStaticText, kBoxText, box.wrapped.c_str(), 0, unitsX(textLeft), unitsY(textTop), unitsX(textWidth),
                      unitsY(textHeight)});
  // Enter answers the first button, Escape the last; "&" makes Y and N answer Yes and No.
  int32_t buttonLeft = (box.width - buttonsWidth) / 2;
  if (yesNo) {
    controls.push_back({DlgPushButton, kPfAnswerYes, "&Yes", kDlgStyleDefault, unitsX(buttonLeft), unitsY(buttonTop),
                        unitsX(kButtonWidth), unitsY(kButtonHeight)});
    buttonLeft += kButtonWidth + kButtonGap;
    controls.push_back({DlgPushButton, kPfAnswerNo, "&No", kDlgStyleCancel, unitsX(buttonLeft), unitsY(buttonTop),
                        unitsX(kButtonWidth), unitsY(kButtonHeight)});
  } else {
    controls.push_back({DlgPushButton, kPfAnswerOk, "OK", kDlgStyleDefault | kDlgStyleCancel, unitsX(buttonLeft),
                        unitsY(buttonTop), unitsX(kButtonWidth), unitsY(kButtonHeight)});
  }
}

}  // namespace

void dlgMessageBoxSize(const char* text, const char* caption, uint32_t flags, int32_t* width, int32_t* height) {
  BoxLayout box;
  layOut(box, text, caption, flags);
  // The box's own pixels, as its dialog units give them back.
  *width = dlgUnitsToPixelsX(unitsX(box.width));
  *height = dlgUnitsToPixelsY(unitsY(box.height));
}

int32_t dlgMessageBox(PfWindow* owner, const char* text, const char* caption, uint32_t flags) {
  const int32_t safeAnswer = (flags & 0x0F) == kPfMessageYesNo ? kPfAnswerNo : kPfAnswerOk;
  BoxLayout box;
  layOut(box, text, caption, flags);
  uint32_t clientWidth = 800;
  uint32_t clientHeight = 600;
  if (owner != nullptr && !pfBackendWindowClientSize(owner, &clientWidth, &clientHeight)) clientWidth = 800, clientHeight = 600;
  const int32_t left = std::max(0, (static_cast<int32_t>(clientWidth) - box.width) / 2);
  const int32_t top = std::max(0, (static_cast<int32_t>(clientHeight) - box.height) / 2);
  const DlgTemplate boxTemplate = {kBoxResource, unitsX(left), unitsY(top), unitsX(box.width), unitsY(box.height),
                                   box.controls.data(), box.controls.size()};
  const intptr_t answer = dlgModalInWindow(boxTemplate, owner, messageBoxProc, 0);
  if (answer == kPfAnswerOk || answer == kPfAnswerYes || answer == kPfAnswerNo) return static_cast<int32_t>(answer);
  return safeAnswer;
}
