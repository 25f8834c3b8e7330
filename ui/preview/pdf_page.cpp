/*
 * Renders the first page of a PDF for the preview, independent of platform. previewPdf checks that
 * a renderer is present, asks it for the first page at most kPdfLongestSide pixels on its longer
 * side, copies the page facts into the result and decodes the encoded picture. Platform renderers
 * call three helpers: pdfRenderTarget chooses which side to fix, waitForAsync polls an
 * asynchronous step until it is done, cancelled or past kPdfWaitLimitMs, and readRenderedPage
 * copies the encoded bytes back in chunks. Each failure leaves a translated message.
 */
#include "ui/preview/pdf_page.h"

#include <algorithm>

#include "ui/foundation/localisation.h"

namespace tolzeb::ui {

PdfRenderTarget pdfRenderTarget(float pageWidth, float pageHeight, uint32_t longestSide) {
  PdfRenderTarget target;
  // A zero longest side or a page size that is not positive leaves both flags false. The negated
  // comparisons also catch NaN. The renderer then uses the page's natural size.
  if (longestSide == 0 || !(pageWidth > 0) || !(pageHeight > 0)) return target;  // natural size
  target.pixels = longestSide;
  // A square page fixes the width. For example, 612 x 792 points with 2560 fixes the height at
  // 2560 pixels, and the renderer derives the width.
  if (pageWidth >= pageHeight) {
    target.setWidth = true;
  } else {
    target.setHeight = true;
  }
  return target;
}

int32_t waitForAsync(const AsyncProbe& probe, const CancelCheck& cancel) {
  const uint64_t start = probe.nowMs();
  for (;;) {
    switch (probe.status()) {
      case AsyncStatus::Completed:
        return 0;
      case AsyncStatus::Canceled:
        return kAsyncAborted;
      case AsyncStatus::Error: {
        const int32_t code = probe.errorCode();
        // An error code that is not a failure HRESULT (zero or positive) becomes kAsyncFailed, so
        // an errored step never looks like success.
        return code < 0 ? code : kAsyncFailed;
      }
      case AsyncStatus::Started:
        break;
    }
    if (cancel && cancel()) {
      probe.cancel();
      return kAsyncAborted;
    }
    // The caller's cancel is checked before the time limit, so a cancel is reported as aborted
    // even when the limit has passed.
    if (probe.nowMs() - start > kPdfWaitLimitMs) {
      probe.cancel();
      return kAsyncTimedOut;
    }
    probe.pause();
  }
}

bool readRenderedPage(const RenderedStream& stream, std::vector<uint8_t>& bytes, std::wstring& message) {
  bytes.clear();
  uint64_t size = 0;
  if (!stream.measure(size)) {
    message = i18n::translate("previewerror.pdf_measure_failed");
    return false;
  }
  // The size is checked before resize, so no buffer over 128 MiB is ever allocated.
  if (size == 0 || size > kPdfPictureLimit) {
    message = i18n::translate("previewerror.pdf_bad_size");
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  if (!stream.rewind()) {
    bytes.clear();
    message = i18n::translate("previewerror.pdf_rewind_failed");
    return false;
  }
  uint64_t filled = 0;
  while (filled < size) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kPdfReadChunk, size - filled));
    uint32_t got = 0;
    // A read of zero bytes counts as an early end, which stops the loop from spinning forever. A
    // count above the request counts as a failure.
    if (!stream.read(bytes.data() + filled, want, got) || got == 0 || got > want) {
      bytes.clear();
      message = i18n::translate("previewerror.pdf_short_read");
      return false;
    }
    filled += got;
  }
  return true;
}

void previewPdf(const std::vector<uint8_t>& bytes, PreviewResult& result, const CancelCheck& cancel,
                const PdfRenderer& renderer, const ImageDecoder& decodeImage) {
  // The cross-reference data sits at the end, so a leading part cannot be opened.
  const auto present = [&] { return renderer.available && renderer.render && renderer.available(); };
  if (!componentCanPreview(result, present, "filetype.pdf_truncated", "filetype.no_pdf_component")) return;
  std::vector<uint8_t> encoded;
  PdfPageFacts facts;
  std::wstring message;
  if (!renderer.render(bytes, kPdfLongestSide, encoded, facts, message, cancel)) {
    result.state = PreviewState::Failed;
    result.message = message;
    return;
  }
  result.pageCount = facts.pageCount;
  result.pageWidth = facts.pageWidth;
  result.pageHeight = facts.pageHeight;
  message.clear();
  result.image = PreviewImage{};
  // A picture counts only when it has a width, a height and pixels. A decoder that reports success
  // with an empty image still ends in Failed.
  const bool decoded = !encoded.empty() && decodeImage && decodeImage(encoded.data(), encoded.size(), result.image, message);
  if (decoded && result.image.width && result.image.height && !result.image.pixels.empty()) {
    result.state = PreviewState::Ready;
    return;
  }
  result.state = PreviewState::Failed;
  // A decoder that failed without a message gets the generic "page not shown" text.
  result.message = message.empty() ? i18n::translate("filetype.page_not_shown") : message;
}

}  // namespace tolzeb::ui
