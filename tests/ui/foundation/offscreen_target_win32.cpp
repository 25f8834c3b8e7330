/*
 * Creates a WIC bitmap that a drawing target can render into off screen, then copies its pixels
 * back out or encodes it as a PNG file. If either creation step fails, the constructor leaves
 * bitmap_ empty. Each reader checks bitmap_ first: pixels and at then give zeroed pixels, and
 * savePng gives false, without touching WIC.
 */
#include "offscreen_target_win32.h"

#include "ui/foundation/com_owner_win32.h"

namespace tolzeb::ui::testing {

OffscreenTarget::OffscreenTarget(unsigned width, unsigned height) : width_(width), height_(height) {
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, factory_.outVoid()))) {
    // After a failed factory, the bitmap is never created, so bitmap_ stays empty and valid()
    // reports false.
    factory_.reset();
    return;
  }
  if (FAILED(factory_->CreateBitmap(width, height, GUID_WICPixelFormat32bppPBGRA,
                                    WICBitmapCacheOnLoad, bitmap_.out()))) {
    bitmap_.reset();
  }
}

OffscreenTarget::~OffscreenTarget() = default;

std::vector<Bgra> OffscreenTarget::pixels() const {
  // Sized before the bitmap check, so a failed target still gives width times height zeroed
  // pixels.
  std::vector<Bgra> result(static_cast<size_t>(width_) * height_);
  if (!bitmap_) return result;
  WICRect all{0, 0, static_cast<INT>(width_), static_cast<INT>(height_)};
  // The row stride is 4 bytes per pixel times the width, and the buffer size is the whole vector
  // in bytes.
  bitmap_->CopyPixels(&all, width_ * 4, static_cast<UINT>(result.size() * 4),
                      reinterpret_cast<BYTE*>(result.data()));
  return result;
}

Bgra OffscreenTarget::at(unsigned x, unsigned y) const {
  Bgra pixel{};
  if (!bitmap_) return pixel;
  WICRect one{static_cast<INT>(x), static_cast<INT>(y), 1, 1};
  // A 1 by 1 rectangle, so both the stride and the buffer are one 4-byte pixel.
  bitmap_->CopyPixels(&one, 4, 4, reinterpret_cast<BYTE*>(&pixel));
  return pixel;
}

bool OffscreenTarget::savePng(const wchar_t* path) const {
  if (!bitmap_) return false;
  ComOwner<IWICStream> stream;
  ComOwner<IWICBitmapEncoder> encoder;
  ComOwner<IWICBitmapFrameEncode> frame;
  // && stops at the first failed step, so no later step runs on an object that was not created.
  bool ok = SUCCEEDED(factory_->CreateStream(stream.out())) &&
            SUCCEEDED(stream->InitializeFromFilename(path, GENERIC_WRITE)) &&
            SUCCEEDED(factory_->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) &&
            SUCCEEDED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) &&
            SUCCEEDED(encoder->CreateNewFrame(frame.out(), nullptr)) &&
            SUCCEEDED(frame->Initialize(nullptr)) &&
            SUCCEEDED(frame->WriteSource(bitmap_.get(), nullptr)) && SUCCEEDED(frame->Commit()) &&
            SUCCEEDED(encoder->Commit());
  return ok;
}

}  // namespace tolzeb::ui::testing
