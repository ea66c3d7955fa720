// The SDL dialog backend: host events become dialog input, and every visible dialog is drawn
// with Dear ImGui's draw lists on the SDL renderer of the window the dialogs live in, over a
// black background (the menu covers the whole client area).
#include <SDL.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "imgui.h"
#include "imgui_impl_sdl.h"
#include "imgui_impl_sdlrenderer.h"
#include "platform/dialog/dialog_backend.h"
#include "platform/dialog/dialog_font.h"
#include "platform/sdl_keymap.h"
#include "platform/sdl_window.h"

namespace {

// The renderer and window that ImGui's two backends are set up for. ensureImGui sets the pair once
// both backends have started and dlgBackendReleaseRenderer clears it, so both are null or neither
// is.
SDL_Renderer* s_imguiRenderer = nullptr;
SDL_Window* s_imguiWindow = nullptr;

// Takes 0xRRGGBB and packs it in ImGui's own byte order: 0x303070 is red 0x30, green 0x30, blue
// 0x70.
ImU32 colour(uint32_t rgb, uint8_t alpha = 255) {
  return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
}

// The first dialog with an owner decides for all of them, as the dialogs share one window. Without
// one the answer is null: dlgBackendDraw then draws nothing and toLogical leaves points as they
// are.
SDL_Window* dialogWindow() {
  for (DlgWindow* dialog : dlgAllDialogs()) {
    if (dialog->owner != nullptr) return pfSdlWindow(dialog->owner);
  }
  return nullptr;
}

// Window pixels to the page's pixels (full screen shows the page scaled and centred).
void toLogical(SDL_Window* window, int32_t x, int32_t y, int32_t* outX, int32_t* outY) {
  int pageWidth = 0;
  int pageHeight = 0;
  SDL_Rect onScreen = {};
  if (window != nullptr && pfSdlPageScaled(window, &pageWidth, &pageHeight, &onScreen)) {
    // With an 800 pixel wide page shown 1600 wide from x 160, a click at 960 lands on (960 - 160)
    // * 800 / 1600 = 400. A click in the bar beside the page can come out negative or past the
    // page's edge. The product is taken in 64 bits so that it cannot overflow.
    x = static_cast<int32_t>(static_cast<int64_t>(x - onScreen.x) * pageWidth / onScreen.w);
    y = static_cast<int32_t>(static_cast<int64_t>(y - onScreen.y) * pageHeight / onScreen.h);
  }
  *outX = x;
  *outY = y;
}

// Full screen: the dialogs are drawn into a page of their own size, which is then shown scaled.
SDL_Texture* s_pageTexture = nullptr;
// The renderer s_pageTexture was made with. A texture is of use to its own renderer only, so this
// is compared before the texture is reused or destroyed.
SDL_Renderer* s_pageRenderer = nullptr;

// Keeps one texture from frame to frame and makes a new one when the renderer or the page size
// changes. Null means the renderer cannot draw into textures or the texture could not be made;
// dlgBackendDraw then draws straight into the window.
SDL_Texture* pageTexture(SDL_Renderer* renderer, int width, int height) {
  int textureWidth = 0;
  int textureHeight = 0;
  if (s_pageTexture != nullptr && s_pageRenderer == renderer &&
      SDL_QueryTexture(s_pageTexture, nullptr, nullptr, &textureWidth, &textureHeight) == 0 && textureWidth == width &&
      textureHeight == height) {
    return s_pageTexture;
  }
  // Only a texture of this same renderer is destroyed here. One of another renderer is just
  // forgotten, as SDL frees a renderer's textures together with it.
  if (s_pageTexture != nullptr && s_pageRenderer == renderer) SDL_DestroyTexture(s_pageTexture);
  s_pageTexture = nullptr;
  s_pageRenderer = renderer;
  if (SDL_RenderTargetSupported(renderer) == SDL_TRUE) {
    s_pageTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, width, height);
  }
  return s_pageTexture;
}

// The ImGui context with the dialog face; texts can be measured from here on.
ImFont* s_fixedFont = nullptr;

// Runs its setup once and needs neither window nor renderer, so message boxes can be laid out
// before anything is drawn. The context and fonts outlive a change of renderer, which is why the
// font pointer can be kept.
ImFont* ensureFont() {
  static ImFont* s_font = nullptr;
  if (s_font != nullptr) return s_font;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // Without this ImGui would write its window settings to an imgui.ini in the working folder.
  ImGui::GetIO().IniFilename = nullptr;
  s_font = dlgFontAdd(ImGui::GetIO().Fonts);
  s_fixedFont = dlgFixedFontAdd(ImGui::GetIO().Fonts);
  // Both faces have to be in the atlas before it is built; the widths that text measuring reads
  // come out of this step.
  ImGui::GetIO().Fonts->Build();
  return s_font;
}

bool ensureImGui(SDL_Window* window, SDL_Renderer* renderer) {
  // The usual case on each frame after the first: the backends already serve this window.
  if (s_imguiRenderer == renderer && s_imguiWindow == window) return true;
  // Another window's renderer: ImGui's backends move over to this one.
  if (s_imguiRenderer != nullptr) dlgBackendReleaseRenderer(s_imguiRenderer);
  // The backends attach themselves to the current ImGui context, so it has to exist before they
  // start.
  ensureFont();
  if (!ImGui_ImplSDL2_InitForSDLRenderer(window) || !ImGui_ImplSDLRenderer_Init(renderer)) return false;
  s_imguiRenderer = renderer;
  s_imguiWindow = window;
  return true;
}

// Controls keep their places relative to their dialog, while the draw list works in page pixels.
// In a dialog at (100, 50) the point (8, 4) becomes (108, 54).
ImVec2 at(const DlgWindow* dialog, int32_t x, int32_t y) {
  return ImVec2(static_cast<float>(dialog->rect.left + x), static_cast<float>(dialog->rect.top + y));
}

// The border goes over the fill, so the order matters. Callers that want a plain block, such as a
// selected row, pass the same colour twice.
void frame(ImDrawList* draw, const DlgWindow* dialog, const DlgRect& rect, uint32_t fill, uint32_t border) {
  draw->AddRectFilled(at(dialog, rect.left, rect.top), at(dialog, rect.right, rect.bottom), colour(fill));
  draw->AddRect(at(dialog, rect.left, rect.top), at(dialog, rect.right, rect.bottom), colour(border));
}

// A painted picture: a texture of the frame, drawn as an image and destroyed after the present.
void pictureTexture(ImDrawList* draw, const DlgWindow* dialog, SDL_Renderer* renderer, const DlgPaintCommand& command,
                    std::vector<SDL_Texture*>& pictures) {
  const int32_t width = command.rect.right - command.rect.left;
  const int32_t height = command.rect.bottom - command.rect.top;
  // SDL's RGB888 format takes 4 bytes a pixel, one of them unused, hence the row length of width *
  // 4 below. command.pixels has to hold width * height such pixels.
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, width, height);
  if (texture == nullptr) return;
  SDL_UpdateTexture(texture, nullptr, command.pixels.data(), width * 4);
  // AddImage only notes the texture in the draw list; it is read when the frame is rendered. The
  // caller therefore keeps it in this list and destroys it after the present.
  pictures.push_back(texture);
  draw->AddImage(static_cast<ImTextureID>(texture), at(dialog, command.rect.left, command.rect.top),
                 at(dialog, command.rect.right, command.rect.bottom));
}

// Texts as they stand: list rows, tree nodes, edits, file names.
void text(ImDrawList* draw, const DlgWindow* dialog, int32_t x, int32_t y, const std::string& string, uint32_t rgb) {
  draw->AddText(at(dialog, x, y), colour(rgb), string.c_str());
}

// One character a cell, in the fixed-pitch face when there is one.
void fixedText(ImDrawList* draw, const DlgWindow* dialog, int32_t x, int32_t y, const std::string& string,
               uint32_t rgb) {
  // With the dialog face standing in, the cells still line up, because each character is placed by
  // its index and not by the width of the ones before it.
  ImFont* font = s_fixedFont != nullptr ? s_fixedFont : ImGui::GetFont();
  for (size_t i = 0; i < string.size(); ++i) {
    // A space draws nothing but still takes up its cell, as i goes on counting.
    if (string[i] == ' ') continue;
    const char cell[2] = {string[i], 0};
    draw->AddText(font, font->FontSize, at(dialog, x + kDlgFixedCharWidth * static_cast<int32_t>(i), y), colour(rgb),
                  cell);
  }
}

// The texts of buttons, boxes, statics and frames, whose '&' marks a mnemonic.
void label(ImDrawList* draw, const DlgWindow* dialog, int32_t x, int32_t y, const std::string& string, uint32_t rgb) {
  text(draw, dialog, x, y, dlgShownText(string), rgb);
}

// Measures the text without its mnemonic marks, as that is what gets drawn. A text 25 wide in a
// rectangle 75 wide starts 25 in. A wider one sticks out on both sides, since nothing is cut or
// clipped here.
void centredText(ImDrawList* draw, const DlgWindow* dialog, const DlgRect& rect, const std::string& string, uint32_t rgb) {
  const std::string shown = dlgShownText(string);
  const ImVec2 size = ImGui::CalcTextSize(shown.c_str());
  const int32_t x = rect.left + (rect.right - rect.left - static_cast<int32_t>(size.x)) / 2;
  const int32_t y = rect.top + (rect.bottom - rect.top - static_cast<int32_t>(size.y)) / 2;
  text(draw, dialog, x, y, shown, rgb);
}

void filled(ImDrawList* draw, const DlgWindow* dialog, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb) {
  draw->AddRectFilled(at(dialog, x0, y0), at(dialog, x1, y1), colour(rgb));
}

// A 3.5" disk: the body with its cut corner, the metal shutter and the label.
void drawFloppy(ImDrawList* draw, const DlgWindow* dialog, int32_t x, int32_t y, int32_t size, uint32_t body) {
  // The parts scale with size. At 80 the corner cut is 10, the shutter spans 20 to 60 across and
  // 30 down, and the label spans 13 to 66 across and 40 to 74 down.
  const int32_t cut = size / 8;
  const ImVec2 outline[5] = {at(dialog, x, y), at(dialog, x + size - cut, y), at(dialog, x + size, y + cut),
                             at(dialog, x + size, y + size), at(dialog, x, y + size)};
  // ImGui fills this shape correctly only if it is convex, and its smoothed edge expects the
  // points clockwise, as they are listed.
  draw->AddConvexPolyFilled(outline, 5, colour(body));
  filled(draw, dialog, x + size / 4, y, x + size * 3 / 4, y + size * 3 / 8, 0xB0B0C0);
  // The slot in the shutter, painted after it so that it shows on top.
  filled(draw, dialog, x + size / 2, y + size / 16, x + size * 5 / 8, y + size * 5 / 16, 0x404050);
  filled(draw, dialog, x + size / 6, y + size / 2, x + size * 5 / 6, y + size - size / 12, 0xF0F0F0);
}

// The tab covers the left half and the body is painted over its last row, so the two join without
// a gap.
void drawFolder(ImDrawList* draw, const DlgWindow* dialog, const DlgRect& r, bool archive) {
  const int32_t w = r.right - r.left;
  filled(draw, dialog, r.left + 1, r.top + 2, r.left + w / 2, r.top + 5, 0xC09030);
  filled(draw, dialog, r.left + 1, r.top + 4, r.right - 1, r.bottom - 2, 0xE0B040);
  if (archive) {
    // A zip band down the middle.
    filled(draw, dialog, r.left + w / 2 - 2, r.top + 4, r.left + w / 2 + 2, r.bottom - 2, 0x606070);
    // The teeth of the zip: one light row, then one left dark, down the band.
    for (int32_t zy = r.top + 5; zy < r.bottom - 3; zy += 2) filled(draw, dialog, r.left + w / 2 - 1, zy, r.left + w / 2 + 1, zy + 1, 0xE0E0E0);
  }
}

// A floppy drive picture: a band at the top for its caption, then, whole below it, the disk
// (when there is one) and the drive's front with its slot, eject button and busy light.
constexpr int32_t kDriveCaptionBand = 22;

void drawDrive(ImDrawList* draw, const DlgWindow* dialog, const DlgRect& r, bool full) {
  const int32_t w = r.right - r.left;
  const int32_t top = r.top + kDriveCaptionBand;
  const int32_t room = r.bottom - 6 - top;  // below the band, a margin kept at the bottom
  // The case takes the lower nine twentieths of the room. In a picture 200 high, room is 200 - 6 -
  // 22 = 172, so the case starts at 22 + 94 = 116 and ends at 194.
  const int32_t caseTop = top + room * 11 / 20;
  const int32_t caseBottom = r.bottom - 6;
  draw->AddRectFilled(at(dialog, r.left + 4, caseTop), at(dialog, r.right - 4, caseBottom), colour(0x505068), 6.0f);
  draw->AddRect(at(dialog, r.left + 4, caseTop), at(dialog, r.right - 4, caseBottom), colour(0x9090B0), 6.0f);
  const int32_t slotTop = caseTop + 14;
  filled(draw, dialog, r.left + 16, slotTop, r.right - 16, slotTop + 8, 0x101018);
  filled(draw, dialog, r.right - 44, caseBottom - 22, r.right - 20, caseBottom - 12, 0x8080A0);
  // The light is bright green with a disk in the drive and dark without one.
  filled(draw, dialog, r.left + 18, caseBottom - 20, r.left + 26, caseBottom - 14, full ? 0x40E040 : 0x305030);
  if (full) {
    // The disk stands above the drive, drawn whole between the caption band and the case.
    const int32_t size = std::min(80, caseTop - top - 8);
    // The disk is at most 80 and keeps 4 pixels free above and at least 4 below. In the picture
    // 200 high there are 116 - 22 - 8 = 86 pixels to use, so it is drawn at 80, from 26 to 106.
    drawFloppy(draw, dialog, r.left + (w - size) / 2, top + 4, size, 0x303090);
  }
}

// The message box icons: a round sign with its mark.
void drawSign(ImDrawList* draw, const DlgWindow* dialog, const DlgRect& r, int32_t shape) {
  // The circle's radius comes from the width alone, so the icon's rectangle is expected to be
  // square.
  const ImVec2 centre = at(dialog, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  const float radius = static_cast<float>(r.right - r.left) / 2.0f - 1.0f;
  if (shape == DlgShapeIconExclamation) {
    const ImVec2 top = at(dialog, (r.left + r.right) / 2, r.top + 1);
    const ImVec2 left = at(dialog, r.left + 1, r.bottom - 2);
    const ImVec2 right = at(dialog, r.right - 1, r.bottom - 2);
    draw->AddTriangleFilled(top, right, left, colour(0xF0C020));
  } else {
    draw->AddCircleFilled(centre, radius, colour(shape == DlgShapeIconError ? 0xD03030 : 0x3050C0), 24);
  }
  // The last choice, "!", is the exclamation sign's: drawPicture calls this for the four icon
  // shapes only.
  const char* mark = shape == DlgShapeIconNote ? "i" : shape == DlgShapeIconQuestion ? "?" : shape == DlgShapeIconError ? "X" : "!";
  const ImVec2 size = ImGui::CalcTextSize(mark);
  // A triangle is widest near its base, so its mark sits 4 pixels below the centre.
  const ImVec2 position(centre.x - size.x / 2.0f, centre.y - size.y / 2.0f + (shape == DlgShapeIconExclamation ? 4.0f : 0.0f));
  draw->AddText(position, colour(shape == DlgShapeIconExclamation ? 0x000000 : 0xFFFFFF), mark);
}

// Draws the frame, then the shape, then the caption, each over the one before. A number that is
// not registered leaves the place untouched, without even a frame.
void drawPicture(ImDrawList* draw, const DlgWindow* dialog, const DlgRect& rect, int32_t number) {
  const DlgPicture* picture = dlgFindPicture(number);
  if (picture == nullptr) return;
  frame(draw, dialog, rect, picture->background, picture->border);
  switch (picture->shape) {
    case DlgShapeFolder: drawFolder(draw, dialog, rect, false); break;
    case DlgShapeArchive: drawFolder(draw, dialog, rect, true); break;
    case DlgShapeFloppy:
      // The disk takes the shorter side less 2 and starts 1 pixel in, which keeps it inside the
      // frame: 14 pixels in a 16 by 16 picture.
      drawFloppy(draw, dialog, rect.left + 1, rect.top + 1, std::min(rect.right - rect.left, rect.bottom - rect.top) - 2, 0x303090);
      break;
    case DlgShapeDriveFull: drawDrive(draw, dialog, rect, true); break;
    case DlgShapeDriveEmpty: drawDrive(draw, dialog, rect, false); break;
    case DlgShapeIconNote:
    case DlgShapeIconQuestion:
    case DlgShapeIconExclamation:
    case DlgShapeIconError: drawSign(draw, dialog, rect, picture->shape); break;
    default: break;
  }
  // Past this point only the caption is left. Drives have theirs in the band at the top; in other
  // pictures a negative textLeft centres it and any other value is its distance from the left
  // edge.
  if (picture->text == nullptr) return;
  if (picture->shape == DlgShapeDriveFull || picture->shape == DlgShapeDriveEmpty) {
    // The caption in its band, above the drawing.
    const int32_t y = rect.top + (kDriveCaptionBand - static_cast<int32_t>(ImGui::GetFontSize())) / 2;
    label(draw, dialog, rect.left + std::max(0, picture->textLeft), y, picture->text, picture->textColour);
  } else if (picture->textLeft < 0) {
    centredText(draw, dialog, rect, picture->text, picture->textColour);
  } else {
    const int32_t y = rect.top + (rect.bottom - rect.top - static_cast<int32_t>(ImGui::GetFontSize())) / 2;
    label(draw, dialog, rect.left + picture->textLeft, y, picture->text, picture->textColour);
  }
}

// The scroll bar of a control that holds more than it shows; answers the width its lines keep
// free of it.
int32_t drawScrollBar(ImDrawList* draw, DlgWindow* dialog, const DlgControl& control) {
  DlgRect track{}, thumb{};
  // Without a bar the answer is 0, so callers can subtract it from their right edge in either
  // case.
  if (!dlgScrollBar(dialog, control.id, &track, &thumb)) return 0;
  frame(draw, dialog, track, 0x101020, 0x606080);
  // The arrows are squares at both ends of the track, as high as the bar is wide. They are painted
  // over the track.
  const DlgRect up{track.left, track.top, track.right, track.top + kDlgScrollBarWidth};
  const DlgRect down{track.left, track.bottom - kDlgScrollBarWidth, track.right, track.bottom};
  for (const DlgRect& arrow : {up, down}) frame(draw, dialog, arrow, 0x202040, 0x8080A0);
  const float cx = static_cast<float>(dialog->rect.left + (track.left + track.right) / 2);
  const float upY = static_cast<float>(dialog->rect.top + up.top);
  const float downY = static_cast<float>(dialog->rect.top + down.top);
  draw->AddTriangleFilled(ImVec2(cx, upY + 4), ImVec2(cx + 4, upY + 9), ImVec2(cx - 4, upY + 9), colour(kDlgTextColour));
  draw->AddTriangleFilled(ImVec2(cx - 4, downY + 5), ImVec2(cx + 4, downY + 5), ImVec2(cx, downY + 10), colour(kDlgTextColour));
  // The thumb is drawn one pixel narrower on each side so that the track's border stays visible,
  // and lighter while it is being dragged.
  frame(draw, dialog, {thumb.left + 1, thumb.top, thumb.right - 1, thumb.bottom}, dialog->dragBar == control.id ? 0x6060B0 : 0x404080,
        0xA0A0D0);
  return kDlgScrollBarWidth;
}

// A focused control's border is brighter.
uint32_t borderColour(const DlgWindow* dialog, const DlgControl& control) {
  // Trees and list views take their border from here; edits, lists and buttons choose a white one
  // for the focus themselves.
  return dialog->focus == control.id ? 0xC0C0FF : 0x8080A0;
}

void drawTree(ImDrawList* draw, DlgWindow* dialog, const DlgControl& control) {
  frame(draw, dialog, control.rect, 0x000000, borderColour(dialog, control));
  // Drawn before the rows because its width sets where the clip and the selected row end.
  const int32_t bar = drawScrollBar(draw, dialog, control);
  // The tree flattened to one entry a line, each a node's index and its depth. control.scroll
  // counts these lines, not nodes.
  const auto lines = dlgTreeLines(control);
  // Whole rows only: a strip at the bottom lower than a row stays empty.
  const int32_t rows = (control.rect.bottom - control.rect.top) / kDlgRowHeight;
  draw->PushClipRect(at(dialog, control.rect.left, control.rect.top), at(dialog, control.rect.right - bar, control.rect.bottom), true);
  for (int32_t line = 0; line < rows && control.scroll + line < static_cast<int32_t>(lines.size()); ++line) {
    const auto [node, depth] = lines[static_cast<size_t>(control.scroll + line)];
    const DlgTreeNode& record = control.nodes[static_cast<size_t>(node)];
    const int32_t y = control.rect.top + line * kDlgRowHeight;
    // Each level moves 16 pixels to the right: at depth 2 the sign stands at 34, and a node
    // without a picture has its text at 46.
    const int32_t x = control.rect.left + 2 + depth * 16;
    if (node == control.selection) {
      frame(draw, dialog, {control.rect.left + 1, y, control.rect.right - 1 - bar, y + kDlgRowHeight}, 0x303070, 0x303070);
    }
    // hasChildren alone is enough for the sign, so a node can offer to open while its list of
    // children is still empty.
    if (record.hasChildren || !record.children.empty()) text(draw, dialog, x, y + 1, record.expanded ? "-" : "+", kDlgTextColour);
    int32_t textX = x + 12;
    // record.image is an index into the control's images, which hold picture numbers. When the
    // index is out of range or the picture is not registered, the text moves up to where the
    // picture would be.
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
  draw->PopClipRect();
}

void drawListViewRows(ImDrawList* draw, DlgWindow* dialog, const DlgControl& control, int32_t bar);

void drawListView(ImDrawList* draw, DlgWindow* dialog, const DlgControl& control) {
  frame(draw, dialog, control.rect, 0x000000, borderColour(dialog, control));
  const int32_t bar = drawScrollBar(draw, dialog, control);
  draw->PushClipRect(at(dialog, control.rect.left, control.rect.top), at(dialog, control.rect.right - bar, control.rect.bottom), true);
  // The rows are drawn in a function of their own because it returns from several places; this way
  // the clip pushed above is popped on each of those paths.
  drawListViewRows(draw, dialog, control, bar);
  draw->PopClipRect();
}

void drawListViewRows(ImDrawList* draw, DlgWindow* dialog, const DlgControl& control, int32_t bar) {
  int32_t x = control.rect.left;
  // The headers do not scroll with the rows: they are drawn from the control's top edge whatever
  // control.scroll is.
  for (const DlgColumn& column : control.columns) {
    frame(draw, dialog, {x, control.rect.top, x + column.width, control.rect.top + kDlgHeaderHeight}, 0x202040, 0x8080A0);
    text(draw, dialog, x + 3, control.rect.top + 2, column.title, kDlgTextColour);
    x += column.width;
  }
  // The header takes its height off first, then whole rows are counted.
  const int32_t rows = (control.rect.bottom - control.rect.top - kDlgHeaderHeight) / kDlgRowHeight;
  const int32_t id = control.id;
  for (int32_t line = 0; line < rows; ++line) {
    // The procedure may change the list while it answers, so the control is looked up each row.
    const DlgControl* current = dlgFindControl(dialog, id);
    // The list or its dialog went away while an earlier row was being asked for, so there is
    // nothing left to draw.
    if (current == nullptr) return;
    const int32_t item = current->scroll + line;
    // Compared with the present number of rows, as that can change between two rows of the same
    // frame.
    if (item >= static_cast<int32_t>(current->rows.size())) return;
    const int32_t y = current->rect.top + kDlgHeaderHeight + line * kDlgRowHeight;
    if (current->rows[static_cast<size_t>(item)].selected) {
      frame(draw, dialog, {current->rect.left + 1, y, current->rect.right - 1 - bar, y + kDlgRowHeight}, 0x303070, 0x303070);
    }
    int32_t cellX = current->rect.left;
    // A list without columns still draws one cell a row, which reaches to the scroll bar.
    const size_t columns = std::max<size_t>(current->columns.size(), 1);
    for (size_t column = 0; column < columns; ++column) {
      char cell[260];
      // The text may come from the dialog's procedure, so the pointer to the control is fetched
      // again before its columns are read.
      dlgListViewCellText(dialog, id, item, static_cast<int32_t>(column), cell, sizeof cell);
      current = dlgFindControl(dialog, id);
      if (current == nullptr) return;
      // Each cell stays inside its column: a longer text ends with "..." instead of running
      // under the next column's text.
      const int32_t cellWidth = column < current->columns.size() ? current->columns[column].width
                                                                 : current->rect.right - bar - cellX;
      // The 6 are a margin of 3 on each side: in a column 100 wide the text starts at 3 and is
      // fitted to 94.
      text(draw, dialog, cellX + 3, y + 1, dlgFitText(cell, cellWidth - 6), kDlgTextColour);
      cellX += column < current->columns.size() ? current->columns[column].width : 0;
    }
  }
}

// The rows of a list box or an open drop-down list in area, from its first shown row.
void drawItemRows(ImDrawList* draw, DlgWindow* dialog, const DlgControl& control, const DlgRect& area, uint32_t textColour) {
  // For a list box area is the control itself; for an open drop-down list it is the area below or
  // beside it that dlgScrollArea answers. The scroll position and selection come from the control
  // in both cases.
  const int32_t bar = drawScrollBar(draw, dialog, control);
  const int32_t rows = (area.bottom - area.top) / kDlgRowHeight;
  draw->PushClipRect(at(dialog, area.left, area.top), at(dialog, area.right - bar, area.bottom), true);
  for (int32_t row = 0; row < rows && control.scroll + row < static_cast<int32_t>(control.items.size()); ++row) {
    const int32_t y = area.top + row * kDlgRowHeight;
    // The selected row's bar goes under its text and stops short of the scroll bar.
    if (control.scroll + row == control.selection) frame(draw, dialog, {area.left + 1, y, area.right - 1 - bar, y + kDlgRowHeight}, 0x303070, 0x303070);
    text(draw, dialog, area.left + 3, y + 1, control.items[static_cast<size_t>(control.scroll + row)], textColour);
  }
  draw->PopClipRect();
}

void drawControl(ImDrawList* draw, DlgWindow* dialog, const DlgControl& control) {
  // Grey for a disabled control. The kinds that ask for static colours use this only where they
  // choose to.
  const uint32_t textColour = control.enabled ? kDlgTextColour : 0x707090;
  const DlgRect& r = control.rect;
  switch (control.kind) {
    case DlgStaticText: {
      const DlgStaticColours colours = dlgStaticColours(dialog, control);
      if ((control.style & kDlgStyleCaption) != 0) {
        frame(draw, dialog, r, 0x303070, 0x303070);
        label(draw, dialog, r.left + 8, r.top + (r.bottom - r.top - static_cast<int32_t>(ImGui::GetFontSize())) / 2, control.text,
             0xFFFFFF);
        break;
      }
      // A transparent text leaves what was drawn before it visible, so the order of the controls
      // counts here.
      if (!colours.transparent) frame(draw, dialog, r, colours.background, colours.background);
      // One line, cut with "..." where it is wider than the control.
      const std::string shown = dlgStaticShownText(control);
      const ImVec2 size = ImGui::CalcTextSize(shown.c_str());
      // Centred texts are centred both ways, while left and right aligned ones start at the top.
      // With both styles set, centring wins.
      if ((control.style & kDlgStyleCentre) != 0) {
        text(draw, dialog, r.left + (r.right - r.left - static_cast<int32_t>(size.x)) / 2,
             r.top + (r.bottom - r.top - static_cast<int32_t>(size.y)) / 2, shown, colours.text);
      } else if ((control.style & kDlgStyleRight) != 0) {
        // The width is rounded to the nearest pixel so that the text ends at the control's right
        // edge.
        text(draw, dialog, r.right - static_cast<int32_t>(size.x + 0.5f), r.top, shown, colours.text);
      } else {
        text(draw, dialog, r.left, r.top, shown, colours.text);
      }
      break;
    }
    case DlgPictureStatic:
      drawPicture(draw, dialog, r, control.picture);
      break;
    case DlgGroupBox: {
      // The frame runs through the middle of the title's line and stops at the title.
      const int32_t middle = r.top + static_cast<int32_t>(ImGui::GetFontSize()) / 2;
      // The whole frame is drawn first; the block of background colour below then wipes out the
      // stretch behind the title.
      draw->AddRect(at(dialog, r.left, middle), at(dialog, r.right, r.bottom), colour(0x8080A0));
      if (!control.text.empty()) {
        // The gap starts 5 in and ends 11 past the title's measured width, which leaves out the
        // mnemonic mark just as label does. Reaching to middle + 2 makes sure the frame's line is
        // covered.
        filled(draw, dialog, r.left + 5, r.top, r.left + 11 + dlgBackendTextWidth(control.text), middle + 2, kDlgBackgroundColour);
        label(draw, dialog, r.left + kDlgGroupTitleLeft, r.top, control.text, textColour);
      }
      break;
    }
    case DlgPushButton: {
      const bool focused = dialog->focus == control.id;
      // Being pressed changes the fill and having the focus changes the border, so both can be
      // seen at once; the focus also adds the inner frame below.
      frame(draw, dialog, r, dialog->pressed == control.id ? 0x404080 : 0x202040, focused ? 0xFFFFFF : 0xA0A0D0);
      if (focused) draw->AddRect(at(dialog, r.left + 2, r.top + 2), at(dialog, r.right - 2, r.bottom - 2), colour(0x8080C0));
      centredText(draw, dialog, r, control.text, textColour);
      break;
    }
    case DlgCheckBox:
    case DlgRadioButton: {
      // Check boxes are square, radio buttons round; the box sits centred on the text's line.
      const int32_t lineHeight = static_cast<int32_t>(ImGui::GetFontSize());
      // At most 13 pixels of the height count, so a box tall enough for several lines keeps its
      // first line at the top. With a line of 11 in a control 20 high, the text starts (13 - 11) /
      // 2 = 1 down.
      const int32_t textTop = r.top + std::max(0, (std::min<int32_t>(r.bottom - r.top, 13) - lineHeight) / 2);
      const int32_t boxTop = textTop + (lineHeight - kDlgCheckBoxSize) / 2;
      const DlgRect box{r.left, boxTop, r.left + kDlgCheckBoxSize, boxTop + kDlgCheckBoxSize};
      const uint32_t boxColour = control.enabled ? 0xA0A0D0 : 0x606080;
      if (control.kind == DlgCheckBox) {
        frame(draw, dialog, box, 0x000000, boxColour);
        if (control.checked) {
          // Three points, left, bottom and right, joined as an open line.
          const ImVec2 tick[3] = {at(dialog, box.left + 2, box.top + 5), at(dialog, box.left + 4, box.bottom - 3),
                                  at(dialog, box.right - 2, box.top + 2)};
          draw->AddPolyline(tick, 3, colour(textColour), 0, 2.0f);
        }
      } else {
        // Worked out in fractions because the middle of a box with an odd size lies between two
        // pixels.
        const ImVec2 centre(static_cast<float>(dialog->rect.left + box.left) + kDlgCheckBoxSize / 2.0f,
                            static_cast<float>(dialog->rect.top + box.top) + kDlgCheckBoxSize / 2.0f);
        draw->AddCircleFilled(centre, kDlgCheckBoxSize / 2.0f, colour(0x000000), 16);
        draw->AddCircle(centre, kDlgCheckBoxSize / 2.0f, colour(boxColour), 16);
        if (control.checked) draw->AddCircleFilled(centre, kDlgCheckBoxSize / 2.0f - 3.0f, colour(textColour), 12);
      }
      // A box without text is finished here: it has no colours to ask for and no focus frame.
      if (control.text.empty()) break;
      const DlgStaticColours colours = dlgStaticColours(dialog, control);
      // A box tall enough for more than one line breaks its text into lines.
      const int32_t textWidth = r.right - r.left - kDlgCheckBoxSize - kDlgCheckBoxGap;
      // With a line height of 13 the text is wrapped from a control height of 26 on. The width is
      // what the box and its gap leave free.
      const std::string shown = r.bottom - r.top >= 2 * lineHeight ? dlgWrapText(control.text.c_str(), textWidth) : control.text;
      label(draw, dialog, r.left + kDlgCheckBoxSize + kDlgCheckBoxGap, textTop, shown, control.enabled ? colours.text : textColour);
      // The frame is one line high and as wide as the unwrapped text, so it is left out when the
      // text was broken into lines.
      if (dialog->focus == control.id && shown.find('\n') == std::string::npos) {
        const int32_t width = dlgBackendTextWidth(control.text);
        draw->AddRect(at(dialog, r.left + kDlgCheckBoxSize + kDlgCheckBoxGap - 1, textTop - 1),
                      at(dialog, r.left + kDlgCheckBoxSize + kDlgCheckBoxGap + width + 1, textTop + lineHeight + 1), colour(0x8080C0));
      }
      break;
    }
    case DlgOwnerDrawButton:
      break;  // painted by the procedure
    case DlgEdit:
      frame(draw, dialog, r, 0x101020, dialog->focus == control.id ? 0xFFFFFF : 0xA0A0D0);
      // The focused edit shows its caret as an underscore behind the last character.
      text(draw, dialog, r.left + 3, r.top + 2, control.text + (dialog->focus == control.id ? "_" : ""), textColour);
      break;
    case DlgDropDownList: {
      frame(draw, dialog, r, 0x101020, dialog->focus == control.id ? 0xFFFFFF : 0xA0A0D0);
      // With nothing selected, or a selection outside the items, the field stays empty. The open
      // list is not drawn here but by drawDroppedLists.
      if (control.selection >= 0 && control.selection < static_cast<int32_t>(control.items.size())) {
        text(draw, dialog, r.left + 3, r.top + 2, control.items[static_cast<size_t>(control.selection)], textColour);
      }
      text(draw, dialog, r.right - 12, r.top + 2, "v", textColour);
      break;
    }
    case DlgListBox: {
      frame(draw, dialog, r, 0x000000, dialog->focus == control.id ? 0xFFFFFF : 0xA0A0D0);
      drawItemRows(draw, dialog, control, r, textColour);
      break;
    }
    case DlgListView:
      drawListView(draw, dialog, control);
      break;
    case DlgTreeView:
      drawTree(draw, dialog, control);
      break;
    case DlgUpDown: {
      // The two halves share this edge: up above it, down below it.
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
        // A canvas row is drawn as one string in one colour, and rows are a fixed cell height
        // apart, whatever the face's own line height.
        text(draw, dialog, r.left, r.top + static_cast<int32_t>(row) * kDlgCanvasCellHeight, control.canvas[row].text,
             control.canvas[row].colour);
      }
      if (control.caretVisible) {
        // The caret is a bar 2 pixels wide at the left edge of its cell, as high as the cell.
        const int32_t x = r.left + control.caretColumn * kDlgCanvasCellWidth;
        const int32_t y = r.top + control.caretRow * kDlgCanvasCellHeight;
        frame(draw, dialog, {x, y, x + 2, y + kDlgCanvasCellHeight}, 0xFFFFFF, 0xFFFFFF);
      }
      break;
    }
  }
}

// An open drop-down list lies over everything else of its dialog.
void drawDroppedLists(ImDrawList* draw, DlgWindow* dialog) {
  // Called after the dialog's controls and paint commands, which is what puts the list on top of
  // them.
  for (const DlgControl& control : dialog->controls) {
    if (control.kind != DlgDropDownList || !control.dropped || !control.visible) continue;
    const DlgRect area = dlgScrollArea(control);
    frame(draw, dialog, area, 0x101020, 0x606080);
    drawItemRows(draw, dialog, control, area, kDlgTextColour);
  }
}

}  // namespace

// Empties SDL's event queue into the dialog layer's own in the order the events came. Mouse
// positions are turned into page pixels on the way; closing, activation and key messages carry 0,
// 0. Events of other kinds are dropped.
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
        // Only gaining the focus is passed on; losing it posts nothing.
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
          // SDL counts clicks in quick succession, so the second press arrives as a double click
          // in place of a button down, and so does a third. The release is posted as usual after
          // each.
          dlgPostInput(down ? (event.button.clicks >= 2 ? kDlgMsgLButtonDoubleClick : kDlgMsgLButtonDown) : kDlgMsgLButtonUp,
                       0, x, y);
        } else if (event.button.button == SDL_BUTTON_RIGHT) {
          // The right button has no double click message; other buttons are ignored.
          dlgPostInput(down ? kDlgMsgRButtonDown : kDlgMsgRButtonUp, 0, x, y);
        }
        break;
      }
      case SDL_MOUSEWHEEL: {
        int mouseX = 0;
        int mouseY = 0;
        // The position is asked for separately, because the wheel message needs to know what the
        // pointer is over and the event is read here only for its turn.
        SDL_GetMouseState(&mouseX, &mouseY);
        toLogical(window, mouseX, mouseY, &x, &y);
        // With reversed scrolling SDL reports the amounts with the opposite sign; this turns them
        // back.
        const int32_t turn = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        // A notch counts 120, so two notches up give 240. A purely sideways turn has y 0 and posts
        // nothing.
        if (turn != 0) dlgPostInput(kDlgMsgMouseWheel, dlgWheelParam(turn * 120), x, y);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // The code comes from the key's place on the keyboard, not from the letter printed on it;
        // typed characters arrive separately through SDL_TEXTINPUT.
        const uint8_t code = pfSdlKeyCode(event.key.keysym.scancode);
        // F10 counts as a system key even without Alt, as it does in Windows. This matters for
        // presses only: a release is posted as kDlgMsgKeyUp either way.
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0 || event.key.keysym.scancode == SDL_SCANCODE_F10;
        if (event.type == SDL_KEYDOWN) {
          dlgPostInput(alt ? kDlgMsgSysKeyDown : kDlgMsgKeyDown, code, 0, 0);
          // SDL sends no text event for Backspace, so its character 8 is posted here, after the
          // key message. Holding the key repeats both.
          if (event.key.keysym.sym == SDLK_BACKSPACE) dlgPostInput(kDlgMsgChar, 8, 0, 0);
        } else {
          dlgPostInput(kDlgMsgKeyUp, code, 0, 0);
        }
        break;
      }
      case SDL_TEXTINPUT:
        for (const char* c = event.text.text; *c != '\0'; ++c) {
          // The text is UTF-8 and the dialogs take single ASCII characters. An accented letter
          // such as "é" comes as two bytes of 0x80 or above, and both are skipped.
          if (static_cast<unsigned char>(*c) < 0x80) dlgPostInput(kDlgMsgChar, static_cast<uint8_t>(*c), 0, 0);
        }
        break;
      default:
        break;
    }
  }
}

// Builds the frame as one ImGui draw list, then renders it into the window or, in full screen,
// into the page texture that is copied to the window scaled. Without a window, a renderer or
// running ImGui backends the frame is skipped.
void dlgBackendDraw() {
  SDL_Window* window = dialogWindow();
  SDL_Renderer* renderer = window != nullptr ? SDL_GetRenderer(window) : nullptr;
  if (renderer == nullptr || !ensureImGui(window, renderer)) return;
  // Both backends have to start their frame before ImGui::NewFrame, which works from the sizes and
  // input they hand it.
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  // This list belongs to no ImGui window, so the dialogs can draw anywhere on the page without
  // opening one.
  ImDrawList* draw = ImGui::GetBackgroundDrawList();
  std::vector<SDL_Texture*> pictures;  // live until the frame is presented
  // Later dialogs cover earlier ones, so a modal box opened last lies on top.
  for (DlgWindow* dialog : dlgAllDialogs()) {
    if (!dialog->visible) continue;
    // A modal box is framed so that it stands out from what lies under it.
    frame(draw, dialog, {0, 0, dialog->rect.right - dialog->rect.left, dialog->rect.bottom - dialog->rect.top},
          kDlgBackgroundColour, dialog->modal ? 0xA0A0D0 : kDlgBackgroundColour);
    // Counted by index against the present size, because drawing a list view can run the dialog's
    // procedure, which may change the controls.
    for (size_t i = 0; i < dialog->controls.size() && dlgAlive(dialog); ++i) {
      if (dialog->controls[i].visible) drawControl(draw, dialog, dialog->controls[i]);
    }
    // What the procedure painted goes over the controls, in the order it was painted; this is
    // where owner-drawn buttons get their look. Pixels are tested first, so a command that has
    // them is drawn as a picture whatever its other fields say.
    for (const DlgPaintCommand& command : dialog->paint) {
      if (!command.pixels.empty()) {
        pictureTexture(draw, dialog, renderer, command, pictures);
      } else if (command.text && command.fixedPitch) {
        fixedText(draw, dialog, command.rect.left, command.rect.top, command.string, command.colour);
      } else if (command.text) {
        text(draw, dialog, command.rect.left, command.rect.top, command.string, command.colour);
      } else {
        frame(draw, dialog, command.rect, command.colour, command.colour);
      }
    }
    drawDroppedLists(draw, dialog);
  }
  ImGui::Render();
  // Switches off SDL's own logical scaling, which would otherwise act on the drawing below as
  // well; the scaling to full screen is done by the copy of the page.
  SDL_RenderSetLogicalSize(renderer, 0, 0);
  int pageWidth = 0;
  int pageHeight = 0;
  SDL_Rect onScreen = {};
  // No page is used when the window is not shown scaled or the texture could not be had. The frame
  // then goes straight to the window, through the same clear and render calls.
  SDL_Texture* page = pfSdlPageScaled(window, &pageWidth, &pageHeight, &onScreen) ? pageTexture(renderer, pageWidth, pageHeight) : nullptr;
  if (page != nullptr) SDL_SetRenderTarget(renderer, page);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  if (page != nullptr) {
    // The target goes back to the window, which is cleared first so that the bars around the page
    // are black.
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, page, nullptr, &onScreen);
  }
  SDL_RenderPresent(renderer);
  // The render calls above still needed these textures, and SDL may hold drawing back until the
  // present, so they cannot go any earlier.
  for (SDL_Texture* picture : pictures) SDL_DestroyTexture(picture);
}

// A short sleep whenever a modal loop has no message waiting, so that it does not keep a processor
// busy; input is noticed about 10 milliseconds late at worst.
void dlgBackendModalIdle() { SDL_Delay(10); }

// Measures with the same face and the same dropped mnemonic marks as the drawing, so layouts agree
// with what is shown. The width is rounded to the nearest pixel: 40.6 becomes 41.
int32_t dlgBackendTextWidth(const std::string& string) {
  ImFont* font = ensureFont();
  return static_cast<int32_t>(font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, dlgShownText(string).c_str()).x + 0.5f);
}

int32_t dlgBackendLineHeight() { return static_cast<int32_t>(ensureFont()->FontSize + 0.5f); }

bool dlgBackendCanDraw(PfWindow* window) {
  SDL_Window* sdlWindow = pfSdlWindow(window);
  return sdlWindow != nullptr && SDL_GetRenderer(sdlWindow) != nullptr;
}

// Has to be called while the renderer still exists, as it destroys what was made with it. The page
// texture and ImGui's backends are checked separately, since each may belong to another renderer.
// The ImGui context and its fonts stay, so texts can still be measured and ensureImGui can start
// the backends again on another window.
void dlgBackendReleaseRenderer(void* renderer) {
  if (renderer != nullptr && renderer == s_pageRenderer) {
    if (s_pageTexture != nullptr) SDL_DestroyTexture(s_pageTexture);
    s_pageTexture = nullptr;
    s_pageRenderer = nullptr;
  }
  // Nothing more to do for null or for a renderer that ImGui is not running on.
  if (renderer == nullptr || renderer != s_imguiRenderer) return;
  // The backends are shut down in the reverse of the order ensureImGui started them in.
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  s_imguiRenderer = nullptr;
  s_imguiWindow = nullptr;
}
