/*
 * Implements Renderer's drawing with Direct2D and DirectWrite. createFactories must run before
 * attach or attachToBitmap, which need the Direct2D factory. measureText needs only the
 * DirectWrite factory and the text formats. The render target, the single brush, the program icon
 * bitmap and the one cached pixel bitmap belong to the device. discardDeviceResources drops them
 * together, and endDraw calls it when the device is lost. The next attach builds the target and
 * brush again, and the bitmaps are made again on first use.
 */
#include <d2d1.h>
#include <dwrite.h>
#include <wincodec.h>

#include <algorithm>

#include "ui/foundation/com_owner_win32.h"
#include "ui/foundation/d2d_values_win32.h"
#include "ui/foundation/icon_set.h"
#include "ui/foundation/renderer.h"

namespace tolzeb::ui {
namespace {

constexpr float kLayoutHeight = 100000;
constexpr int kProgramIconResource = 1;
constexpr int kProgramIconPixels = 256;

// Row-vector product, a first then b. drawIcon passes its placement as a and the saved transform
// as b, so the icon is placed in the caller's coordinates and then the caller's transform applies.
D2D1_MATRIX_3X2_F multiply(const D2D1_MATRIX_3X2_F& a, const D2D1_MATRIX_3X2_F& b) {
  D2D1_MATRIX_3X2_F m;
  m._11 = a._11 * b._11 + a._12 * b._21;
  m._12 = a._11 * b._12 + a._12 * b._22;
  m._21 = a._21 * b._11 + a._22 * b._21;
  m._22 = a._21 * b._12 + a._22 * b._22;
  m._31 = a._31 * b._11 + a._32 * b._21 + b._31;
  m._32 = a._31 * b._12 + a._32 * b._22 + b._32;
  return m;
}

constexpr D2D1_MATRIX_3X2_F kIdentity = {1, 0, 0, 1, 0, 0};

// Corner radii above half a side are clamped the same way by every Direct2D.
D2D1_ROUNDED_RECT roundedRect(Rect r, float radius) {
  // A negative width or height gives a limit of 0, and a negative radius is raised to 0. Example:
  // a 20 by 10 rectangle with radius 8 is drawn with radius 5.
  const float limit = std::max(0.0f, std::min(r.width(), r.height()) / 2);
  const float clamped = std::clamp(radius, 0.0f, limit);
  return {toD2D(r), clamped, clamped};
}

DWRITE_TEXT_ALIGNMENT toDWrite(TextAlign align) {
  switch (align) {
    case TextAlign::Centre:
      return DWRITE_TEXT_ALIGNMENT_CENTER;
    case TextAlign::Trailing:
      return DWRITE_TEXT_ALIGNMENT_TRAILING;
    default:
      return DWRITE_TEXT_ALIGNMENT_LEADING;
  }
}

ComOwner<IDWriteTextFormat> createFormat(IDWriteFactory* factory, const wchar_t* family, TextStyleSpec spec,
                                         const std::wstring& locale) {
  ComOwner<IDWriteTextFormat> format;
  const HRESULT hr =
      factory->CreateTextFormat(family, nullptr, static_cast<DWRITE_FONT_WEIGHT>(spec.weight), DWRITE_FONT_STYLE_NORMAL,
                                DWRITE_FONT_STRETCH_NORMAL, spec.size, locale.c_str(), format.out());
  if (FAILED(hr)) return {};
  format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
  format->SetWordWrapping(DWRITE_WORD_WRAPPING_WRAP);
  return format;
}

}  // namespace

// Defined here, where the interfaces are complete; members go in reverse order, the factories
// last.
Renderer::Renderer() = default;
Renderer::~Renderer() = default;

bool Renderer::createFactories() {
  // Whatever a previous call made is kept, so calling again neither leaks nor rebuilds.
  D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
  // On failure the owner is reset, so a later call starts that factory from nothing.
  if (!factory_ && FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), &options,
                                            factory_.outVoid()))) {
    factory_.reset();
    return false;
  }
  if (!writeFactory_ && FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                                   reinterpret_cast<IUnknown**>(writeFactory_.out())))) {
    writeFactory_.reset();
    return false;
  }
  // Each missing style is made with the preferred family, else the fallback. The first style that
  // both fail on returns false and keeps the formats made before it; a later call resumes at the
  // missing ones.
  for (int i = 0; i < kTextStyleCount; ++i) {
    if (styles_[i]) continue;
    const TextStyleSpec spec = textStyleSpec(static_cast<TextStyle>(i));
    styles_[i] = createFormat(writeFactory_.get(), kPreferredFontFamily, spec, locale_);
    if (!styles_[i]) styles_[i] = createFormat(writeFactory_.get(), kFallbackFontFamily, spec, locale_);
    if (!styles_[i]) return false;
  }
  return true;
}

bool Renderer::setLocale(const std::wstring& tag) {
  if (tag == locale_) return true;
  locale_ = tag;
  // All formats are dropped at once, so drawText and measureText do nothing until the formats are
  // made again.
  for (ComOwner<IDWriteTextFormat>& format : styles_) format.reset();
  if (!writeFactory_) return true;  // createFactories makes them with the new tag
  return createFactories();
}

bool Renderer::attach(HWND window, float dpi) {
  window_ = window;
  dpi_ = dpi;
  // window_ and dpi_ are stored before the old resources are dropped, so they stay set even when
  // creation fails.
  discardDeviceResources();
  if (!factory_) return false;
  RECT client{};
  GetClientRect(window, &client);
  const D2D1_SIZE_U pixels{static_cast<UINT32>(std::max<LONG>(1, client.right - client.left)),
                           static_cast<UINT32>(std::max<LONG>(1, client.bottom - client.top))};
  D2D1_RENDER_TARGET_PROPERTIES properties{};
  properties.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
  properties.pixelFormat = {DXGI_FORMAT_UNKNOWN, D2D1_ALPHA_MODE_UNKNOWN};
  properties.dpiX = properties.dpiY = dpi;
  // The window paints only what changed between frames over the pixels of the one before.
  const D2D1_HWND_RENDER_TARGET_PROPERTIES windowProperties{window, pixels, D2D1_PRESENT_OPTIONS_RETAIN_CONTENTS};
  ID2D1HwndRenderTarget* windowTarget = nullptr;
  if (FAILED(factory_->CreateHwndRenderTarget(properties, windowProperties, &windowTarget))) return false;
  // One reference, held by target_; windowTarget_ sees the same object as a window's target.
  target_ = ComOwner<ID2D1RenderTarget>(windowTarget);
  windowTarget_ = windowTarget;
  return finishAttach();
}

bool Renderer::attachToBitmap(IWICBitmap* bitmap, float dpi) {
  // Passing the same bitmap again keeps the existing reference; a different one is shared, so this
  // object holds its own reference while it draws into it.
  if (bitmap != offscreen_.get()) offscreen_ = ComOwner<IWICBitmap>::share(bitmap);
  window_ = nullptr;
  dpi_ = dpi;
  discardDeviceResources();
  if (!factory_ || !offscreen_) return false;
  D2D1_RENDER_TARGET_PROPERTIES properties{};
  properties.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
  properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
  properties.dpiX = properties.dpiY = dpi;
  if (FAILED(factory_->CreateWicBitmapRenderTarget(offscreen_.get(), properties, target_.out()))) {
    target_.reset();
    return false;
  }
  return finishAttach();
}

bool Renderer::finishAttach() {
  // ClearType is used for both kinds of target. If the brush cannot be made, the target stays but
  // attach returns false, and every draw that uses useColor does nothing.
  target_->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_CLEARTYPE);
  if (FAILED(target_->CreateSolidColorBrush(D2D1_COLOR_F{0, 0, 0, 1}, brush_.out()))) {
    brush_.reset();
    return false;
  }
  return true;
}

void Renderer::resize(unsigned width, unsigned height) {
  if (windowTarget_ == nullptr) return;
  // Each side is raised to 1, as in attach; an offscreen target is never resized.
  windowTarget_->Resize(D2D1_SIZE_U{std::max(1u, width), std::max(1u, height)});
}

void Renderer::setDpi(float dpi) {
  dpi_ = dpi;
  if (target_) target_->SetDpi(dpi, dpi);
}

Size Renderer::size() const {
  if (!target_) return {};
  const D2D1_SIZE_F size = target_->GetSize();
  return {size.width, size.height};
}

bool Renderer::beginDraw() {
  if (!target_) return false;
  target_->BeginDraw();
  // The identity transform is set at the start of each frame, so no transform carries over from
  // the previous frame.
  target_->SetTransform(kIdentity);
  return true;
}

void Renderer::clear(Color color) {
  if (target_) target_->Clear(toD2D(color));
}

bool Renderer::endDraw() {
  if (!target_) return false;
  return finishFrame(target_->EndDraw());
}

bool Renderer::finishFrame(HRESULT result) {
  // A lost device returns false after the target is dropped, and beginDraw fails until attach
  // makes a new target. Other failures return false and keep the resources.
  if (result == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
    discardDeviceResources();
    return false;
  }
  return SUCCEEDED(result);
}

bool Renderer::useColor(Color color) {
  // The single brush is recoloured for each call and is read by the draw that follows immediately.
  if (!brush_.get()) return false;
  brush_->SetColor(toD2D(color));
  return true;
}

void Renderer::drawText(std::wstring_view text, TextStyle style, Rect layout, Color color, TextAlign align) {
  if (text.empty() || !isTextStyle(style) || !target_) return;
  IDWriteTextFormat* format = styles_[static_cast<int>(style)].get();
  if (format == nullptr || !useColor(color)) return;
  // The alignment is set on the style's shared format before each draw, so this call uses its own
  // alignment whatever an earlier call set.
  format->SetTextAlignment(toDWrite(align));
  target_->DrawText(text.data(), static_cast<UINT32>(text.size()), format, toD2D(layout), brush_.get(),
                    D2D1_DRAW_TEXT_OPTIONS_NONE, DWRITE_MEASURING_MODE_NATURAL);
}

Size Renderer::measureText(std::wstring_view text, TextStyle style, float maxWidth) {
  if (text.empty() || !isTextStyle(style) || !writeFactory_) return {};
  IDWriteTextFormat* format = styles_[static_cast<int>(style)].get();
  if (format == nullptr) return {};
  ComOwner<IDWriteTextLayout> layout;
  // maxWidth is the layout width at which lines wrap; any failure gives 0 by 0.
  if (FAILED(writeFactory_->CreateTextLayout(text.data(), static_cast<UINT32>(text.size()), format, maxWidth,
                                             kLayoutHeight, layout.out()))) {
    return {};
  }
  DWRITE_TEXT_METRICS metrics{};
  if (FAILED(layout->GetMetrics(&metrics))) return {};
  return {metrics.widthIncludingTrailingWhitespace, metrics.height};
}

void Renderer::fillRect(Rect rect, Color color) {
  if (target_ && useColor(color)) target_->FillRectangle(toD2D(rect), brush_.get());
}

void Renderer::fillRoundedRect(Rect rect, float radius, Color color) {
  if (target_ && useColor(color)) {
    target_->FillRoundedRectangle(roundedRect(rect, radius), brush_.get());
  }
}

void Renderer::drawRoundedRect(Rect rect, float radius, Color color, float strokeWidth) {
  if (!target_ || !useColor(color)) return;
  // The rectangle is shrunk by half the stroke so the centred stroke stays inside rect. For 0 to
  // 100 with stroke 2, the outline runs at 1 and 99 and the paint covers 0 to 100.
  target_->DrawRoundedRectangle(roundedRect(rect.grown(-strokeWidth / 2), radius), brush_.get(), strokeWidth);
}

void Renderer::drawLine(Point from, Point to, Color color, float width) {
  if (target_ && useColor(color)) {
    target_->DrawLine(toD2D(from), toD2D(to), brush_.get(), width);
  }
}

void Renderer::fillEllipse(Point centre, float radius, Color color) {
  if (target_ && useColor(color)) {
    target_->FillEllipse(D2D1_ELLIPSE{toD2D(centre), radius, radius}, brush_.get());
  }
}

void Renderer::fillGeometry(ID2D1Geometry* geometry, Color color) {
  if (geometry != nullptr && target_ && useColor(color)) {
    target_->FillGeometry(geometry, brush_.get());
  }
}

void Renderer::strokeGeometry(ID2D1Geometry* geometry, Color color, float width) {
  if (geometry != nullptr && target_ && useColor(color)) {
    target_->DrawGeometry(geometry, brush_.get(), width);
  }
}

void Renderer::pushClip(Rect rect) {
  if (target_) target_->PushAxisAlignedClip(toD2D(rect), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
}

void Renderer::popClip() {
  if (target_) target_->PopAxisAlignedClip();
}

void Renderer::drawIcon(const IconSet& icons, Icon icon, Rect rect, Color color, float size) {
  ID2D1PathGeometry* geometry = icons.geometry(icon);
  if (geometry == nullptr || !target_) return;
  D2D1_MATRIX_3X2_F saved;
  target_->GetTransform(&saved);
  // Geometry point (12, 12) lands at the centre of rect, because x0 + 12 * scale is the box's
  // middle. The scale depends only on size, not on rect, so the figure can extend past the box.
  const float scale = size / kIconGridSize;
  const float x0 = (rect.left + rect.right) / 2 - 12 * scale;
  const float y0 = (rect.top + rect.bottom) / 2 - 12 * scale;
  const D2D1_MATRIX_3X2_F place{scale, 0, 0, scale, x0, y0};
  target_->SetTransform(multiply(place, saved));
  if (iconIsFilled(icon)) {
    fillGeometry(geometry, color);
  } else {
    strokeGeometry(geometry, color, iconStrokeWidth(icon));
  }
  // The caller's transform is restored even when the fill or stroke skipped drawing.
  target_->SetTransform(saved);
}

bool Renderer::drawPixels(Rect destination, uint64_t key, const void* pixels, unsigned width, unsigned height,
                          unsigned stride) {
  if (!target_ || pixels == nullptr || width == 0 || height == 0 || key == 0) {
    return false;
  }
  // Only one bitmap is cached, and it is rebuilt whenever the key differs from the last one drawn.
  // The key and bitmap are cleared first so that a failed creation leaves no old pair behind.
  if (!pixelBitmap_ || key != pixelKey_) {
    pixelBitmap_.reset();
    pixelKey_ = 0;
    D2D1_BITMAP_PROPERTIES properties{{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED}, 96, 96};
    if (FAILED(target_->CreateBitmap(D2D1_SIZE_U{width, height}, pixels, stride, properties, pixelBitmap_.out()))) {
      pixelBitmap_.reset();
      return false;
    }
    pixelKey_ = key;
  }
  target_->DrawBitmap(pixelBitmap_.get(), toD2D(destination), 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
  return true;
}

ID2D1Bitmap* Renderer::programIconBitmap() {
  if (iconBitmap_) return iconBitmap_.get();
  // After one failed attempt there is no retry until discardDeviceResources clears iconTried_. The
  // counter counts attempts, including failed ones.
  if (iconTried_ || !target_) return nullptr;
  iconTried_ = true;
  ++programIconLoads_;
  HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIconResource),
                                             IMAGE_ICON, kProgramIconPixels, kProgramIconPixels, LR_DEFAULTCOLOR));
  if (icon == nullptr) return nullptr;
  ComOwner<IWICImagingFactory> wic;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              wic.outVoid()))) {
    DestroyIcon(icon);
    return nullptr;
  }
  ComOwner<IWICBitmap> bitmap;
  const HRESULT made = wic->CreateBitmapFromHICON(icon, bitmap.out());
  DestroyIcon(icon);
  ComOwner<IWICFormatConverter> converter;
  // The icon is converted to 32-bit premultiplied BGRA before Direct2D takes it. Any failure here
  // leaves iconBitmap_ empty, and null is returned until the device resources are dropped.
  if (SUCCEEDED(made) && SUCCEEDED(wic->CreateFormatConverter(converter.out())) &&
      SUCCEEDED(converter->Initialize(bitmap.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                      0.0, WICBitmapPaletteTypeMedianCut))) {
    if (FAILED(target_->CreateBitmapFromWicBitmap(converter.get(), nullptr, iconBitmap_.out()))) {
      iconBitmap_.reset();
    }
  }
  return iconBitmap_.get();
}

bool Renderer::drawProgramIcon(Rect rect) {
  ID2D1Bitmap* bitmap = programIconBitmap();
  if (bitmap == nullptr) return false;
  // The icon is drawn as the largest square centred in rect: a 100 by 60 box gives a 60-wide
  // square starting 20 in from the left.
  const float side = std::min(rect.width(), rect.height());
  const float left = rect.left + (rect.width() - side) / 2;
  const float top = rect.top + (rect.height() - side) / 2;
  // Wine's Direct2D ends the process when a bitmap is drawn wholly outside the target; nothing
  // there would show anyway.
  const D2D1_SIZE_F visible = target_->GetSize();
  if (left >= visible.width || top >= visible.height || left + side <= 0 || top + side <= 0) return true;
  target_->DrawBitmap(bitmap, D2D1_RECT_F{left, top, left + side, top + side}, 1.0f,
                      D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
  return true;
}

void Renderer::discardDeviceResources() {
  brush_.reset();
  iconBitmap_.reset();
  // Clearing iconTried_ lets the next device try the program icon again.
  iconTried_ = false;
  pixelBitmap_.reset();
  pixelKey_ = 0;
  // windowTarget_ holds no reference, so it is cleared before target_ releases the object it
  // points at.
  windowTarget_ = nullptr;
  target_.reset();
}

}  // namespace tolzeb::ui
