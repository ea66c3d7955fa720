// The SDL dialog backend: host events become dialog input, and every visible dialog is drawn
// with Dear ImGui's draw lists on the SDL renderer of the window the dialogs live in, over a
// black background (the menu covers the whole client area).
#include <SDL.h>

#include <cstdio>
#include <string>

#include "imgui.h"
#include "imgui_impl_sdl.h"
#include "imgui_impl_sdlrenderer.h"
#include "platform/dialog/dialog_backend.h"
#include "platform/sdl_keymap.h"
#include "platform/sdl_window.h"

namespace {

SDL_Renderer* s_imguiRenderer = nullptr;
SDL_Window* s_imguiWindow = nullptr;

ImU32 colour(uint32_t rgb, uint8_t alpha = 255) {
  return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

SDL_Window* dialogWindow() {
  for (DlgWindow* dialog : dlgAllDialogs()) {
    if (dialog->owner != nullptr) return pfSdlWindow(dialog->owner);
  }
  return nullptr;
}

// Window pixels to the renderer's logical pixels (full screen scales the picture).
void toLogical(SDL_Window* window, int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
  SDL_Renderer* renderer = window != nullptr ? SDL_GetRenderer(window) : nullptr;
  float logicalX = static_cast<float>(x);
  float logicalY = static_cast<float>(y);
  int width = 0;
  int height = 0;
  if (renderer != nullptr) SDL_RenderGetLogicalSize(renderer, &width, &height);
  if (renderer != nullptr && width > 0 && height > 0) SDL_RenderWindowToLogical(renderer, x, y, &logicalX, &logicalY);
  *outX = static_cast<int32_t>(logicalX);
  *outY = static_cast<int32_t>(logicalY);
}

bool ensureImGui(SDL_Window* window, SDL_Renderer* renderer) {
  if (s_imguiRenderer == renderer && s_imguiWindow == window) return true;
  if (s_imguiRenderer != nullptr) return false;  // one renderer for the program's life
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  // The pages are laid out for an 8-point proportional face; the built-in face at 11 pixels keeps
  // their texts inside their controls.
  ImFontConfig font;
  font.SizePixels = 11.0f;
  ImGui::GetIO().Fonts->AddFontDefault(&font);
  if (!ImGui_ImplSDL2_InitForSDLRenderer(window) || !ImGui_ImplSDLRenderer_Init(renderer)) return false;
  s_imguiRenderer = renderer;
  s_imguiWindow = window;
  return true;
}

ImVec2 at(const DlgWindow* dialog, int32_t x, int32_t y) {
  return ImVec2(static_cast<float>(dialog->rect.left + x), static_cast<float>(dialog->rect.top + y));
}

void frame(ImDrawList* draw, const DlgWindow* dialog, const DlgRect& rect, uint32_t fill, uint32_t border) {
  draw->AddRectFilled(at(dialog, rect.left, rect.top), at(dialog, rect.right, rect.bottom), colour(fill));
  draw->AddRect(at(dialog, rect.left, rect.top), at(dialog, rect.right, rect.bottom), colour(border));
}

// A control text as shown: a single '&' marks the next letter as the control's mnemonic and is
// not drawn; "&&" draws one '&'.
std::string shownText(const std::string& string) {
  std::string shown;
  shown.reserve(string.size());
  for (size_t i = 0; i < string.size(); ++i) {
    if (string[i] == '&' && i + 1 < string.size()) ++i;
    shown += string[i];
  }
  return shown;
}

void text(ImDrawList* draw, const DlgWindow* dialog, int32_t x, int32_t y, const std::string& string, uint32_t rgb) {
  draw->AddText(at(dialog, x, y), colour(rgb), shownText(string).c_str());
}

void centredText(ImDrawList* draw, const DlgWindow* dialog, const DlgRect& rect, const std::string& string, uint32_t rgb) {
  const ImVec2 size = ImGui::CalcTextSize(shownText(string).c_str());
  const int32_t x = rect.left + (rect.right - rect.left - static_cast<int32_t>(size.x)) / 2;
  const int32_t y = rect.top + (rect.bottom - rect.top - static_cast<int32_t>(size.y)) / 2;
  text(draw, dialog, x, y, string, rgb);
}

void drawPicture(ImDrawList* draw, const DlgWindow* dialog, const DlgRect& rect, int32_t number) {
  const DlgPicture* picture = dlgFindPicture(number);
  if (picture == nullptr) return;
  frame(draw, dialog, rect, picture->background, picture->border);
  if (picture->text == nullptr) return;
  if (picture->textLeft < 0) {
    centredText(draw, dialog, rect, picture->text, picture->textColour);
  } else {
    const int32_t y = rect.top + (rect.bottom - rect.top - static_cast<int32_t>(ImGui::GetFontSize())) / 2;
    text(draw, dialog, rect.left + picture->textLeft, y, picture->text, picture->textColour);
  }
}

void drawTree(ImDrawList* draw, DlgWindow* dialog, const DlgControl& control) {
  frame(draw, dialog, control.rect, 0x000000, 0x8080A0);
  const auto lines = dlgTreeLines(control);
  const int32_t rows = (control.rect.bottom - control.rect.top) / kDlgRowHeight;
  for (int32_t line = 0; line < rows && control.scroll + line < static_cast<int32_t>(lines.size()); ++line) {
    const auto [node, depth] = lines[static_cast<size_t>(control.scroll + line)];
    const DlgTreeNode& record = control.nodes[static_cast<size_t>(node)];
    const int32_t y = control.rect.top + line * kDlgRowHeight;
    const int32_t x = control.rect.left + 2 + depth * 16;
    if (node == control.selection) {
      frame(draw, dialog, {control.rect.left + 1, y, control.rect.right - 1, y + kDlgRowHeight}, 0x303070, 0x303070);
    }
    if (record.hasChildren || !record.children.empty()) text(draw, dialog, x, y + 1, record.expanded ? "-" : "+", kDlgTextColour);
    int32_t textX = x + 12;
    if (record.image >= 0 && record.image < static_cast<int32_t>(control.images.size())) {
      const DlgPicture* picture = dlgFindPicture(control.images[static_cast<size_t>(record.image)]);
      if (picture != nullptr) {
        drawPicture(draw, dialog, {textX, y + 1, textX + picture->width, y + 1 + picture->height},
                    control.images[static_cast<size_t>(record.image)]);
        textX += picture->width + 3;
      }
    }
    text(draw, dialog, textX, y + 1, record.text, kDlgTextColour);
  }
}

void drawListView(ImDrawList* draw, DlgWindow* dialog, const DlgControl& control) {
  frame(draw, dialog, control.rect, 0x000000, 0x8080A0);
  int32_t x = control.rect.left;
  for (const DlgColumn& column : control.columns) {
    frame(draw, dialog, {x, control.rect.top, x + column.width, control.rect.top + kDlgHeaderHeight}, 0x202040, 0x8080A0);
    text(draw, dialog, x + 3, control.rect.top + 2, column.title, kDlgTextColour);
    x += column.width;
  }
  const int32_t rows = (control.rect.bottom - control.rect.top - kDlgHeaderHeight) / kDlgRowHeight;
  const int32_t id = control.id;
  for (int32_t line = 0; line < rows; ++line) {
    // The procedure may change the list while it answers, so the control is looked up each row.
    const DlgControl* current = dlgFindControl(dialog, id);
    if (current == nullptr) return;
    const int32_t item = current->scroll + line;
    if (item >= static_cast<int32_t>(current->rows.size())) return;
    const int32_t y = current->rect.top + kDlgHeaderHeight + line * kDlgRowHeight;
    if (current->rows[static_cast<size_t>(item)].selected) {
      frame(draw, dialog, {current->rect.left + 1, y, current->rect.right - 1, y + kDlgRowHeight}, 0x303070, 0x303070);
    }
    int32_t cellX = current->rect.left;
    const size_t columns = std::max<size_t>(current->columns.size(), 1);
    for (size_t column = 0; column < columns; ++column) {
      char cell[260];
      dlgListViewCellText(dialog, id, item, static_cast<int32_t>(column), cell, sizeof cell);
      current = dlgFindControl(dialog, id);
      if (current == nullptr) return;
      text(draw, dialog, cellX + 3, y + 1, cell, kDlgTextColour);
      cellX += column < current->columns.size() ? current->columns[column].width : 0;
    }
  }
}

void drawControl(ImDrawList* draw, DlgWindow* dialog, const DlgControl& control) {
  const uint32_t textColour = control.enabled ? kDlgTextColour : 0x707090;
  const DlgRect& r = control.rect;
  switch (control.kind) {
    case DlgStaticText: {
      const DlgStaticColours colours = dlgStaticColours(dialog, control);
      if (!colours.transparent) frame(draw, dialog, r, colours.background, colours.background);
      if ((control.style & kDlgStyleCentre) != 0) {
        centredText(draw, dialog, r, control.text, colours.text);
      } else {
        text(draw, dialog, r.left, r.top, control.text, colours.text);
      }
      break;
    }
    case DlgPictureStatic:
      drawPicture(draw, dialog, r, control.picture);
      break;
    case DlgGroupBox:
      draw->AddRect(at(dialog, r.left, r.top + 6), at(dialog, r.right, r.bottom), colour(0x8080A0));
      text(draw, dialog, r.left + 8, r.top, control.text, textColour);
      break;
    case DlgPushButton:
      frame(draw, dialog, r, dialog->pressed == control.id ? 0x404080 : 0x202040, 0xA0A0D0);
      centredText(draw, dialog, r, control.text, textColour);
      break;
    case DlgCheckBox:
    case DlgRadioButton: {
      const DlgRect box{r.left, r.top + 2, r.left + 11, r.top + 13};
      frame(draw, dialog, box, 0x000000, 0xA0A0D0);
      if (control.checked) frame(draw, dialog, {box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, kDlgTextColour, kDlgTextColour);
      text(draw, dialog, r.left + 15, r.top, control.text, textColour);
      break;
    }
    case DlgOwnerDrawButton:
      break;  // painted by the procedure
    case DlgEdit:
      frame(draw, dialog, r, 0x101020, dialog->focus == control.id ? 0xFFFFFF : 0xA0A0D0);
      text(draw, dialog, r.left + 3, r.top + 2, control.text + (dialog->focus == control.id ? "_" : ""), textColour);
      break;
    case DlgDropDownList: {
      frame(draw, dialog, r, 0x101020, 0xA0A0D0);
      if (control.selection >= 0 && control.selection < static_cast<int32_t>(control.items.size())) {
        text(draw, dialog, r.left + 3, r.top + 2, control.items[static_cast<size_t>(control.selection)], textColour);
      }
      text(draw, dialog, r.right - 12, r.top + 2, "v", textColour);
      break;
    }
    case DlgListBox: {
      frame(draw, dialog, r, 0x000000, 0xA0A0D0);
      const int32_t rows = (r.bottom - r.top) / kDlgRowHeight;
      for (int32_t line = 0; line < rows && control.scroll + line < static_cast<int32_t>(control.items.size()); ++line) {
        const int32_t y = r.top + line * kDlgRowHeight;
        if (control.scroll + line == control.selection) frame(draw, dialog, {r.left + 1, y, r.right - 1, y + kDlgRowHeight}, 0x303070, 0x303070);
        text(draw, dialog, r.left + 3, y + 1, control.items[static_cast<size_t>(control.scroll + line)], textColour);
      }
      break;
    }
    case DlgListView:
      drawListView(draw, dialog, control);
      break;
    case DlgTreeView:
      drawTree(draw, dialog, control);
      break;
    case DlgUpDown: {
      const int32_t middle = (r.top + r.bottom) / 2;
      frame(draw, dialog, {r.left, r.top, r.right, middle}, 0x202040, 0xA0A0D0);
      frame(draw, dialog, {r.left, middle, r.right, r.bottom}, 0x202040, 0xA0A0D0);
      centredText(draw, dialog, {r.left, r.top, r.right, middle}, "^", textColour);
      centredText(draw, dialog, {r.left, middle, r.right, r.bottom}, "v", textColour);
      break;
    }
    case DlgTextCanvas: {
      frame(draw, dialog, r, 0x000000, 0x000000);
      for (size_t row = 0; row < control.canvas.size(); ++row) {
        text(draw, dialog, r.left, r.top + static_cast<int32_t>(row) * kDlgCanvasCellHeight, control.canvas[row].text,
             control.canvas[row].colour);
      }
      if (control.caretVisible) {
        const int32_t x = r.left + control.caretColumn * kDlgCanvasCellWidth;
        const int32_t y = r.top + control.caretRow * kDlgCanvasCellHeight;
        frame(draw, dialog, {x, y, x + 2, y + kDlgCanvasCellHeight}, 0xFFFFFF, 0xFFFFFF);
      }
      break;
    }
  }
}

// An open drop-down list lies over everything else of its dialog.
void drawDroppedLists(ImDrawList* draw, const DlgWindow* dialog) {
  for (const DlgControl& control : dialog->controls) {
    if (control.kind != DlgDropDownList || !control.dropped || !control.visible) continue;
    for (size_t i = 0; i < control.items.size(); ++i) {
      const int32_t y = control.rect.bottom + static_cast<int32_t>(i) * kDlgRowHeight;
      const DlgRect row{control.rect.left, y, control.rect.right, y + kDlgRowHeight};
      frame(draw, dialog, row, static_cast<int32_t>(i) == control.selection ? 0x303070 : 0x101020, 0x606080);
      text(draw, dialog, row.left + 3, row.top + 1, control.items[i], kDlgTextColour);
    }
  }
}

}  // namespace

void dlgBackendCollectInput() {
  SDL_Event event;
  SDL_Window* window = dialogWindow();
  while (SDL_PollEvent(&event) != 0) {
    int32_t x = 0;
    int32_t y = 0;
    switch (event.type) {
      case SDL_QUIT:
        dlgPostInput(kDlgMsgClose, 0, 0, 0);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) dlgPostInput(kDlgMsgClose, 0, 0, 0);
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) dlgPostInput(kDlgMsgActivate, 1, 0, 0);
        break;
      case SDL_MOUSEMOTION:
        toLogical(window, event.motion.x, event.motion.y, &x, &y);
        dlgPostInput(kDlgMsgMouseMove, 0, x, y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        toLogical(window, event.button.x, event.button.y, &x, &y);
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        if (event.button.button == SDL_BUTTON_LEFT) {
          dlgPostInput(down ? (event.button.clicks >= 2 ? kDlgMsgLButtonDoubleClick : kDlgMsgLButtonDown) : kDlgMsgLButtonUp,
                       0, x, y);
        } else if (event.button.button == SDL_BUTTON_RIGHT) {
          dlgPostInput(down ? kDlgMsgRButtonDown : kDlgMsgRButtonUp, 0, x, y);
        }
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const uint8_t code = pfSdlKeyCode(event.key.keysym.scancode);
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0 || event.key.keysym.scancode == SDL_SCANCODE_F10;
        if (event.type == SDL_KEYDOWN) {
          dlgPostInput(alt ? kDlgMsgSysKeyDown : kDlgMsgKeyDown, code, 0, 0);
          if (event.key.keysym.sym == SDLK_BACKSPACE) dlgPostInput(kDlgMsgChar, 8, 0, 0);
        } else {
          dlgPostInput(kDlgMsgKeyUp, code, 0, 0);
        }
        break;
      }
      case SDL_TEXTINPUT:
        for (const char* c = event.text.text; *c != '\0'; ++c) {
          if (static_cast<unsigned char>(*c) < 0x80) dlgPostInput(kDlgMsgChar, static_cast<uint8_t>(*c), 0, 0);
        }
        break;
      default:
        break;
    }
  }
}

void dlgBackendDraw() {
  SDL_Window* window = dialogWindow();
  SDL_Renderer* renderer = window != nullptr ? SDL_GetRenderer(window) : nullptr;
  if (renderer == nullptr || !ensureImGui(window, renderer)) return;
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImDrawList* draw = ImGui::GetBackgroundDrawList();
  for (DlgWindow* dialog : dlgAllDialogs()) {
    if (!dialog->visible) continue;
    frame(draw, dialog, {0, 0, dialog->rect.right - dialog->rect.left, dialog->rect.bottom - dialog->rect.top},
          kDlgBackgroundColour, kDlgBackgroundColour);
    for (size_t i = 0; i < dialog->controls.size() && dlgAlive(dialog); ++i) {
      if (dialog->controls[i].visible) drawControl(draw, dialog, dialog->controls[i]);
    }
    for (const DlgPaintCommand& command : dialog->paint) {
      if (command.text) {
        text(draw, dialog, command.rect.left, command.rect.top, command.string, command.colour);
      } else {
        frame(draw, dialog, command.rect, command.colour, command.colour);
      }
    }
    drawDroppedLists(draw, dialog);
  }
  ImGui::Render();
  SDL_RenderSetLogicalSize(renderer, 0, 0);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  SDL_RenderPresent(renderer);
}

void dlgBackendModalIdle() { SDL_Delay(10); }
