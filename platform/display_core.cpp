// The display objects over CPU-side pixels: adapter queries over the backend's description,
// back buffer and textures in memory, the screen quad drawn in software, present through the
// backend.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/backend.h"

// Answers adapter queries from descriptions the backend fills in once, and gives each device a
// single back buffer held as a byte array. Clear and quad drawing write that buffer through
// surfaceStore, a caller can lock it and write it directly, and present then hands the device to
// the backend. Textures feed the quad through textureTexel. Creation and reset both size the
// buffer in deviceSizeBackBuffer, and a reset is refused until default-pool textures and
// back-buffer references are released, because it replaces the pixel storage they may depend on.
struct PfDisplay {
  PfAdapterDescription adapters[kPfMaxAdapters];
  uint32_t adapterCount;
};

namespace {

// Shared bounds check for the adapter queries: a null display or an index at or past the count
// gives null, which each caller turns into false or 0.
const PfAdapterDescription* displayAdapter(const PfDisplay* display, uint32_t adapter) {
  if (display == nullptr || adapter >= display->adapterCount) return nullptr;
  return &display->adapters[adapter];
}

// Rows are packed without padding, so a 5-pixel R5G6B5 row has a pitch of 10 bytes. Refilling the
// vector zeroes the old picture and can move the storage, so a pointer from an earlier lock must
// not be used afterwards. The reference count is left as it was.
void surfaceAllocate(PfSurface& surface, PfDevice* device, uint32_t width, uint32_t height, uint32_t format) {
  surface.device = device;
  surface.width = width;
  surface.height = height;
  surface.format = format;
  surface.pitch = static_cast<int32_t>(width * pfBytesPerPixel(format));
  surface.pixels.assign(static_cast<size_t>(surface.pitch) * height, 0);
  surface.locked = false;
}

// Used by both creation and reset, and needs device->window to be set already for the client-size
// query. All checks come before the first write, so a refused size or format leaves the old
// parameters and back buffer in place.
bool deviceSizeBackBuffer(PfDevice* device, const PfPresentParams& params) {
  uint32_t width = params.backBufferWidth;
  uint32_t height = params.backBufferHeight;
  // One zero dimension is enough to replace both: a windowed request of 800 by 0 takes the full
  // client size, not a width of 800.
  if (params.windowed && (width == 0 || height == 0)) {
    if (!pfBackendWindowClientSize(device->window, &width, &height)) return false;
  }
  // Also catches a client area of zero size and a full-screen request without dimensions. The 8192
  // cap keeps the pitch at 32768 bytes or less, well inside int32_t.
  if (width == 0 || height == 0 || width > 8192 || height > 8192) return false;
  if (params.backBufferFormat != kPfFormatR5G6B5 && params.backBufferFormat != kPfFormatX8R8G8B8) return false;
  device->params = params;
  surfaceAllocate(device->backBuffer, device, width, height, params.backBufferFormat);
  return true;
}

uint32_t rgb565ToX8R8G8B8(uint16_t pixel) {
  const uint32_t r = (pixel >> 11) & 0x1F;
  const uint32_t g = (pixel >> 5) & 0x3F;
  const uint32_t b = pixel & 0x1F;
  // The top bits of each channel are repeated in its low bits so that the full range is reached:
  // red 31 becomes 248 | 7 = 255, where a plain shift would stop at 248. Red 16 becomes 128 | 4 =
  // 132, and 0 stays 0.
  return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Drops the low bits of each channel without rounding: 0x00FF8040 gives 0xF800 | 0x0400 | 0x0008 =
// 0xFC08. A pixel widened by rgb565ToX8R8G8B8 comes back unchanged, since its original bits are
// the ones kept.
uint16_t x8r8g8b8ToRgb565(uint32_t pixel) {
  return static_cast<uint16_t>(((pixel >> 8) & 0xF800) | ((pixel >> 5) & 0x07E0) | ((pixel >> 3) & 0x001F));
}

// One texel as X8R8G8B8, coordinates clamped to the texture.
uint32_t textureTexel(const PfTexture& texture, int32_t x, int32_t y) {
  // Clamping repeats the edge texels outwards. Bilinear sampling relies on it, as it asks for
  // column -1 or column width near the borders.
  x = std::clamp(x, 0, static_cast<int32_t>(texture.width) - 1);
  y = std::clamp(y, 0, static_cast<int32_t>(texture.height) - 1);
  const uint8_t* row = texture.pixels.data() + static_cast<size_t>(y) * texture.pitch;
  if (texture.format == kPfFormatR5G6B5) {
    uint16_t pixel;
    std::memcpy(&pixel, row + x * 2, 2);
    return rgb565ToX8R8G8B8(pixel);
  }
  uint32_t pixel;
  std::memcpy(&pixel, row + x * 4, 4);
  return pixel;
}

// Texel coordinates (in texels, texel centres at +0.5) sampled by point or bilinear filtering.
uint32_t textureSample(const PfTexture& texture, float tu, float tv, bool linear) {
  if (!linear) return textureTexel(texture, static_cast<int32_t>(std::floor(tu)), static_cast<int32_t>(std::floor(tv)));
  // Moves from texel edges to texel centres, so the whole part names the left texel and the
  // fraction is the weight of the right one. At tu = 2.25, fu is 1.75: texel 1 counts for 25% and
  // texel 2 for 75%. At tu = 2.5 the weight is 0 and texel 2 comes through unblended.
  const float fu = tu - 0.5f;
  const float fv = tv - 0.5f;
  // floor, not a bare cast, because fu can be negative: -0.25 must give column -1 with weight
  // 0.75, while a cast would give column 0 with weight -0.25.
  const int32_t x = static_cast<int32_t>(std::floor(fu));
  const int32_t y = static_cast<int32_t>(std::floor(fv));
  const float wx = fu - x;
  const float wy = fv - y;
  const uint32_t corners[4] = {textureTexel(texture, x, y), textureTexel(texture, x + 1, y),
                               textureTexel(texture, x, y + 1), textureTexel(texture, x + 1, y + 1)};
  uint32_t result = 0xFF000000u;
  // Blends blue, green and red in turn, first along x and then along y. The weights add up to 1,
  // so a rounded channel stays within 0 to 255 and cannot spill into its neighbour. The top byte
  // keeps the 0xFF set above.
  for (int shift = 0; shift < 24; shift += 8) {
    const float top = ((corners[0] >> shift) & 0xFF) * (1 - wx) + ((corners[1] >> shift) & 0xFF) * wx;
    const float bottom = ((corners[2] >> shift) & 0xFF) * (1 - wx) + ((corners[3] >> shift) & 0xFF) * wx;
    result |= static_cast<uint32_t>(std::lround(top * (1 - wy) + bottom * wy)) << shift;
  }
  return result;
}

// Does no bounds check, so callers must clip x and y to the surface first. The colour arrives as
// X8R8G8B8 and is narrowed here when the surface is R5G6B5.
void surfaceStore(PfSurface& surface, int32_t x, int32_t y, uint32_t colour) {
  uint8_t* row = surface.pixels.data() + static_cast<size_t>(y) * surface.pitch;
  if (surface.format == kPfFormatR5G6B5) {
    const uint16_t pixel = x8r8g8b8ToRgb565(colour);
    std::memcpy(row + x * 2, &pixel, 2);
  } else {
    std::memcpy(row + x * 4, &colour, 4);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Display and adapters
// ---------------------------------------------------------------------------------------------

PfDisplay* pfDisplayCreate() {
  PfDisplay* display = new PfDisplay{};
  if (!pfBackendDescribeAdapters(display->adapters, &display->adapterCount)) {
    delete display;
    return nullptr;
  }
  // Both counts are cut to their array sizes here, which lets later queries compare an index with
  // the count alone.
  display->adapterCount = std::min(display->adapterCount, kPfMaxAdapters);
  for (uint32_t a = 0; a < display->adapterCount; ++a) {
    display->adapters[a].modeCount = std::min(display->adapters[a].modeCount, kPfMaxAdapterModes);
  }
  return display;
}

void pfDisplayRelease(PfDisplay* display) { delete display; }

uint32_t pfDisplayAdapterCount(const PfDisplay* display) { return display != nullptr ? display->adapterCount : 0; }

bool pfDisplayAdapterMode(const PfDisplay* display, uint32_t adapter, PfDisplayMode* mode) {
  const PfAdapterDescription* description = displayAdapter(display, adapter);
  if (description == nullptr || description->desktop.format == kPfFormatUnknown) return false;
  *mode = description->desktop;
  return true;
}

bool pfDisplayAdapterIdentifier(const PfDisplay* display, uint32_t adapter, PfAdapterIdentifier* identifier) {
  const PfAdapterDescription* description = displayAdapter(display, adapter);
  if (description == nullptr || description->identifierFails) return false;
  *identifier = description->identifier;
  return true;
}

bool pfDisplayCheckDeviceType(const PfDisplay* display, uint32_t adapter, uint32_t deviceType, uint32_t format,
                              bool windowed) {
  const PfAdapterDescription* description = displayAdapter(display, adapter);
  if (description == nullptr) return false;
  // An unknown device type leaves the mask at 0, and a format number of 32 or more has a bit of 0,
  // so either one answers false.
  uint32_t formats = 0;
  if (deviceType == kPfDeviceHal) formats = windowed ? description->halWindowedFormats : description->halFullscreenFormats;
  if (deviceType == kPfDeviceRef) formats = windowed ? description->refWindowedFormats : description->refFullscreenFormats;
  return (formats & pfFormatBit(format)) != 0;
}

bool pfDisplayCheckTextureFormat(const PfDisplay* display, uint32_t adapter, uint32_t deviceType,
                                 uint32_t displayFormat, uint32_t textureFormat) {
  const PfAdapterDescription* description = displayAdapter(display, adapter);
  if (description == nullptr || deviceType != kPfDeviceHal || textureFormat != kPfFormatR5G6B5) return false;
  // The display format may be showable in a window or in full screen; either is enough, as the
  // caller does not say which it will use.
  const uint32_t formats = description->halWindowedFormats | description->halFullscreenFormats;
  return description->halTextureR5G6B5 && (formats & pfFormatBit(displayFormat)) != 0;
}

bool pfDisplayDeviceCaps(const PfDisplay* display, uint32_t adapter, uint32_t deviceType, PfDeviceCaps* caps) {
  const PfAdapterDescription* description = displayAdapter(display, adapter);
  if (description == nullptr || deviceType != kPfDeviceHal || description->halCapsFail) return false;
  *caps = description->halCaps;
  return true;
}

uint32_t pfDisplayModeCount(const PfDisplay* display, uint32_t adapter) {
  const PfAdapterDescription* description = displayAdapter(display, adapter);
  return description != nullptr ? description->modeCount : 0;
}

bool pfDisplayModeAt(const PfDisplay* display, uint32_t adapter, uint32_t index, PfDisplayMode* mode) {
  const PfAdapterDescription* description = displayAdapter(display, adapter);
  if (description == nullptr || index >= description->modeCount) return false;
  *mode = description->modes[index];
  return true;
}

// ---------------------------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------------------------

PfDevice* pfDeviceCreate(PfDisplay* display, uint32_t adapter, uint32_t deviceType, PfWindow* focusWindow,
                         const PfPresentParams& params) {
  if (displayAdapter(display, adapter) == nullptr || focusWindow == nullptr) return nullptr;
  if (!pfBackendAllows(kPfFailDeviceCreate, adapter, deviceType)) return nullptr;
  PfDevice* device = new PfDevice{};
  device->adapter = adapter;
  device->deviceType = deviceType;
  // Set before the back buffer is sized, because a windowed size of 0 is looked up from this
  // window.
  device->window = params.deviceWindow != nullptr ? params.deviceWindow : focusWindow;
  // The order matters: the backend opens a device whose back buffer already exists, and is not
  // called at all when the sizing fails.
  if (!deviceSizeBackBuffer(device, params) || !pfBackendDeviceOpen(device)) {
    delete device;
    return nullptr;
  }
  return device;
}

void pfDeviceRelease(PfDevice* device) {
  if (device == nullptr) return;
  pfBackendDeviceClose(device);
  delete device;
}

PfResult pfDeviceCooperativeLevel(PfDevice* device) {
  return device != nullptr ? pfBackendCooperativeLevel(device) : kPfFailed;
}

bool pfDeviceReset(PfDevice* device, const PfPresentParams& params) {
  // An outstanding back-buffer reference blocks the reset as a default-pool texture does, since
  // its holder may still have a pointer into pixels about to be reallocated.
  if (device == nullptr || device->defaultPoolTextures > 0 || device->backBuffer.references > 0) return false;
  if (!pfBackendDeviceReset(device)) return false;
  // Reached after the backend has accepted the reset. The new back buffer starts zeroed, even when
  // the size is unchanged.
  return deviceSizeBackBuffer(device, params);
}

bool pfDeviceClear(PfDevice* device, uint32_t colour) {
  if (device == nullptr || !pfBackendAllows(kPfFailClear, 0, 0)) return false;
  PfSurface& surface = device->backBuffer;
  for (uint32_t y = 0; y < surface.height; ++y) {
    for (uint32_t x = 0; x < surface.width; ++x) surfaceStore(surface, static_cast<int32_t>(x), static_cast<int32_t>(y), colour);
  }
  return true;
}

PfResult pfDevicePresent(PfDevice* device) { return device != nullptr ? pfBackendPresent(device) : kPfFailed; }

bool pfDeviceRasterStatus(PfDevice* device, bool* inVBlank) {
  return device != nullptr && pfBackendRasterStatus(device, inVBlank);
}

bool pfDeviceHasVBlank(PfDevice* device) { return device != nullptr && pfBackendHasVBlank(device); }

bool pfDeviceDrawQuad(PfDevice* device, PfTexture* texture, const PfQuadVertex vertices[4], bool linearFilter) {
  // A system-memory texture is refused; its pixels have to be copied into a default-pool texture
  // with pfTextureCopyRect before they can be drawn.
  if (device == nullptr || texture == nullptr || texture->pool != kPfPoolDefault) return false;
  if (!pfBackendAllows(kPfFailDrawQuad, 0, 0)) return false;
  PfSurface& surface = device->backBuffer;
  // Only the top-left and bottom-right vertices are read, so the quad is an upright rectangle with
  // u running along x and v along y.
  const PfQuadVertex& first = vertices[0];
  const PfQuadVertex& last = vertices[3];
  const float width = last.x - first.x;
  const float height = last.y - first.y;
  // Written as a negated test so that NaN is refused together with zero, negative and mirrored
  // sizes. It also protects the divisions by width and height below.
  if (!(width > 0) || !(height > 0)) return false;
  // Pixel centres at whole numbers: a pixel is covered when first <= centre < last.
  const int32_t x0 = std::max(0, static_cast<int32_t>(std::ceil(first.x)));
  // Clipped to the back buffer, as surfaceStore needs. Edges from -0.5 to 479.5 cover rows 0 to
  // 479, and a second quad starting at 479.5 begins at row 480, so neighbours neither overlap nor
  // leave a gap. A quad wholly outside draws nothing and still returns true.
  const int32_t y0 = std::max(0, static_cast<int32_t>(std::ceil(first.y)));
  const int32_t x1 = std::min(static_cast<int32_t>(surface.width), static_cast<int32_t>(std::ceil(last.x)));
  const int32_t y1 = std::min(static_cast<int32_t>(surface.height), static_cast<int32_t>(std::ceil(last.y)));
  if (!linearFilter) {
    // Point sampling: the texel column of each pixel column is worked out once, not per pixel.
    std::vector<int32_t> columns;
    for (int32_t x = x0; x < x1; ++x) {
      // Interpolated from the unclipped edge, so clipping does not shift the picture. With first.x
      // = -0.5, width 640 and u from 0 to 1, pixel 0 gets u = 0.5 / 640, which on a 640-wide
      // texture is the centre of texel 0.
      const float u = first.u + (x - first.x) / width * (last.u - first.u);
      columns.push_back(static_cast<int32_t>(std::floor(u * texture->width)));
    }
    for (int32_t y = y0; y < y1; ++y) {
      const float v = first.v + (y - first.y) / height * (last.v - first.v);
      const int32_t row = static_cast<int32_t>(std::floor(v * texture->height));
      for (int32_t x = x0; x < x1; ++x) surfaceStore(surface, x, y, textureTexel(*texture, columns[x - x0], row));
    }
    return true;
  }
  for (int32_t y = y0; y < y1; ++y) {
    const float v = first.v + (y - first.y) / height * (last.v - first.v);
    for (int32_t x = x0; x < x1; ++x) {
      const float u = first.u + (x - first.x) / width * (last.u - first.u);
      surfaceStore(surface, x, y, textureSample(*texture, u * texture->width, v * texture->height, linearFilter));
    }
  }
  return true;
}

PfSurface* pfDeviceBackBuffer(PfDevice* device) {
  if (device == nullptr || !pfBackendAllows(kPfFailBackBuffer, 0, 0)) return nullptr;
  // The surface lives inside the device, so the count does not keep it alive; it only holds back
  // pfDeviceReset. Each successful call needs one pfSurfaceRelease.
  ++device->backBuffer.references;
  return &device->backBuffer;
}

void pfSurfaceRelease(PfSurface* surface) {
  // Frees nothing, as the device owns the surface. An extra release is ignored, so the count does
  // not fall below zero.
  if (surface != nullptr && surface->references > 0) --surface->references;
}

bool pfSurfaceDescription(const PfSurface* surface, uint32_t* width, uint32_t* height, uint32_t* format) {
  if (surface == nullptr) return false;
  *width = surface->width;
  *height = surface->height;
  *format = surface->format;
  return true;
}

// Locks do not nest: a second lock fails until the first is undone. The flags are ignored, and the
// caller gets the live pixels, so writes take effect at once and unlocking copies nothing back.
bool pfSurfaceLock(PfSurface* surface, uint32_t, void** bits, int32_t* pitch) {
  if (surface == nullptr || surface->locked || !pfBackendAllows(kPfFailSurfaceLock, 0, 0)) return false;
  surface->locked = true;
  *bits = surface->pixels.data();
  *pitch = surface->pitch;
  return true;
}

void pfSurfaceUnlock(PfSurface* surface) {
  if (surface != nullptr) surface->locked = false;
}

// ---------------------------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------------------------

PfTexture* pfTextureCreate(PfDevice* device, uint32_t width, uint32_t height, uint32_t format, bool dynamic,
                           PfPool pool) {
  if (device == nullptr || width == 0 || height == 0 || width > 8192 || height > 8192) return nullptr;
  if (format != kPfFormatR5G6B5 && format != kPfFormatX8R8G8B8) return nullptr;
  if (!pfBackendAllows(kPfFailTextureCreate, width, pool)) return nullptr;
  PfTexture* texture = new PfTexture{};
  texture->device = device;
  texture->width = width;
  texture->height = height;
  texture->format = format;
  texture->pitch = static_cast<int32_t>(width * pfBytesPerPixel(format));
  texture->pool = pool;
  texture->dynamic = dynamic;
  texture->pixels.assign(static_cast<size_t>(texture->pitch) * height, 0);
  // Counted so that pfDeviceReset can refuse while such a texture exists; system-memory textures
  // are left out because they survive a reset.
  if (pool == kPfPoolDefault) ++device->defaultPoolTextures;
  return texture;
}

void pfTextureRelease(PfTexture* texture) {
  if (texture == nullptr) return;
  // Reaches through the texture to its device, so default-pool textures must be released before
  // the device is.
  if (texture->pool == kPfPoolDefault) --texture->device->defaultPoolTextures;
  delete texture;
}

bool pfTextureLock(PfTexture* texture, const PfRect* rect, uint32_t, void** bits, int32_t* pitch) {
  if (texture == nullptr || texture->locked || !pfBackendAllows(kPfFailTextureLock, 0, 0)) return false;
  PfRect area = {0, 0, static_cast<int32_t>(texture->width), static_cast<int32_t>(texture->height)};
  if (rect != nullptr) area = *rect;
  // A rectangle that is empty, inverted or partly outside is refused, not clipped. This happens
  // before the locked flag is set, so a failed call leaves the texture unlocked. On success the
  // pointer starts at the rectangle's corner but the pitch stays that of the whole texture: left
  // 3, top 2 in a 16-wide R5G6B5 texture is 2 * 32 + 3 * 2 = 70 bytes in.
  if (area.left < 0 || area.top < 0 || area.right > static_cast<int32_t>(texture->width) ||
      area.bottom > static_cast<int32_t>(texture->height) || area.left >= area.right || area.top >= area.bottom) {
    return false;
  }
  texture->locked = true;
  *bits = texture->pixels.data() + static_cast<size_t>(area.top) * texture->pitch +
          static_cast<size_t>(area.left) * pfBytesPerPixel(texture->format);
  *pitch = texture->pitch;
  return true;
}

void pfTextureUnlock(PfTexture* texture) {
  if (texture != nullptr) texture->locked = false;
}

bool pfTextureCopyRect(PfTexture* source, PfTexture* destination, const PfRect& rect) {
  if (source == nullptr || destination == nullptr || source->format != destination->format) return false;
  if (!pfBackendAllows(kPfFailCopyRect, 0, 0)) return false;
  // Right and bottom are clipped to the smaller texture, while a negative left or top is refused
  // below. Copying columns 0 to 100 from a 64-wide source to an 80-wide destination moves 64
  // columns.
  const int32_t right = std::min({rect.right, static_cast<int32_t>(source->width), static_cast<int32_t>(destination->width)});
  const int32_t bottom = std::min({rect.bottom, static_cast<int32_t>(source->height), static_cast<int32_t>(destination->height)});
  if (rect.left < 0 || rect.top < 0 || rect.left >= right || rect.top >= bottom) return false;
  const size_t bytesPerPixel = pfBytesPerPixel(source->format);
  const size_t rowBytes = static_cast<size_t>(right - rect.left) * bytesPerPixel;
  // Goes row by row because the two textures can differ in width and therefore in pitch; pixels
  // outside the rectangle keep their old contents.
  for (int32_t y = rect.top; y < bottom; ++y) {
    std::memcpy(destination->pixels.data() + static_cast<size_t>(y) * destination->pitch + rect.left * bytesPerPixel,
                source->pixels.data() + static_cast<size_t>(y) * source->pitch + rect.left * bytesPerPixel, rowBytes);
  }
  return true;
}
