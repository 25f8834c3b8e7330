// The first page of a PDF through the Windows Runtime's PDF renderer. Nothing is linked: the
// runtime's functions are looked up in combase.dll and shcore.dll when first needed, so the
// program starts where they are missing and PDF entries merely say so.
#include <objidl.h>
#include <shlwapi.h>
#include <windows.h>

#include <atomic>
#include <cstddef>

#include "ui/foundation/com_owner_win32.h"
#include "ui/foundation/localisation.h"
#include "ui/foundation/system_function_win32.h"
#include "ui/preview/pdf_page.h"
#include "ui/preview/pdf_runtime_win32.h"

namespace tolzeb::ui::winrt {
namespace {

using RoGetActivationFactoryFn = HRESULT(WINAPI*)(Hstring, REFIID, void**);
using RoActivateInstanceFn = HRESULT(WINAPI*)(Hstring, Inspectable**);
using WindowsCreateStringFn = HRESULT(WINAPI*)(const wchar_t*, UINT32, Hstring*);
using WindowsDeleteStringFn = HRESULT(WINAPI*)(Hstring);
using RandomAccessOverStreamFn = HRESULT(WINAPI*)(IStream*, int32_t options, REFIID, void**);
using StreamOverRandomAccessFn = HRESULT(WINAPI*)(IUnknown*, REFIID, void**);

// These are runtime entry points found by name. available is set only when allFound accepts all
// six pointers.
struct Functions {
  bool available = false;
  RoGetActivationFactoryFn getActivationFactory = nullptr;
  RoActivateInstanceFn activateInstance = nullptr;
  WindowsCreateStringFn createString = nullptr;
  WindowsDeleteStringFn deleteString = nullptr;
  RandomAccessOverStreamFn randomAccessOverStream = nullptr;
  StreamOverRandomAccessFn streamOverRandomAccess = nullptr;
};

constexpr int32_t kStreamOptionsDefault = 0;  // BSOS_DEFAULT
constexpr HRESULT kComNotInitialised = static_cast<HRESULT>(0x800401F0);
constexpr wchar_t kPdfDocumentClass[] = L"Windows.Data.Pdf.PdfDocument";
constexpr wchar_t kRenderOptionsClass[] = L"Windows.Data.Pdf.PdfPageRenderOptions";
constexpr wchar_t kMemoryStreamClass[] = L"Windows.Storage.Streams.InMemoryRandomAccessStream";

// combase.dll holds the activation and string functions, and shcore.dll holds the stream adapters.
// A missing library or function leaves a null pointer, which turns available false.
void lookUpFunctions(Functions& f) {
  HMODULE combase = systemLibrary(L"combase.dll");
  HMODULE shcore = systemLibrary(L"shcore.dll");
  f.getActivationFactory = systemFunction<RoGetActivationFactoryFn>(combase, "RoGetActivationFactory");
  f.activateInstance = systemFunction<RoActivateInstanceFn>(combase, "RoActivateInstance");
  f.createString = systemFunction<WindowsCreateStringFn>(combase, "WindowsCreateString");
  f.deleteString = systemFunction<WindowsDeleteStringFn>(combase, "WindowsDeleteString");
  f.randomAccessOverStream = systemFunction<RandomAccessOverStreamFn>(shcore, "CreateRandomAccessStreamOverStream");
  f.streamOverRandomAccess = systemFunction<StreamOverRandomAccessFn>(shcore, "CreateStreamOverRandomAccessStream");
  f.available = allFound(f.getActivationFactory, f.activateInstance, f.createString, f.deleteString,
                         f.randomAccessOverStream, f.streamOverRandomAccess);
}

const Functions& bindFunctions() { return boundOnce(lookUpFunctions); }

// A null handle is skipped. A handle is non-null only after createString succeeded, and that call
// happens only when every function was found.
void releaseString(Hstring value) {
  if (value) bindFunctions().deleteString(value);
}

// Owns a runtime string made from a class name.
class OwnedString {
 public:
  // If the functions are missing or creation fails, value_ stays null. Every caller treats a null
  // get() as a failure before using the string.
  explicit OwnedString(const wchar_t* text) {
    const Functions& f = bindFunctions();
    if (f.available && FAILED(f.createString(text, UINT32(wcslen(text)), &value_))) value_ = nullptr;
  }
  OwnedString(const OwnedString&) = delete;
  OwnedString& operator=(const OwnedString&) = delete;
  ~OwnedString() { releaseString(value_); }
  Hstring get() const { return value_; }

 private:
  Hstring value_ = nullptr;
};

// Availability is stored as an int in the atomic, so that a load or store is a single operation.
enum class Availability : int { Unknown = 0, No = 1, Yes = 2 };
// Written once with the same answer by whichever thread asks first.
std::atomic<int> pdfAvailability{int(Availability::Unknown)};

bool fail(std::wstring& message, const char* key) {
  message = i18n::translate(key);
  return false;
}

}  // namespace

// The answer is cached. Unknown means nobody has asked yet. The probe requests the PdfDocument
// activation factory, which fails on systems without the renderer.
bool pdfAvailable() {
  const int known = pdfAvailability.load();
  if (known != int(Availability::Unknown)) return known == int(Availability::Yes);
  if (!bindFunctions().available) {
    pdfAvailability.store(int(Availability::No));
    return false;
  }
  OwnedString name(kPdfDocumentClass);
  ComOwner<PdfDocumentStatics> statics;
  // A string that could not be created counts as out of memory, which is kept as a lasting "no".
  const HRESULT hr = name.get()
                         ? bindFunctions().getActivationFactory(name.get(), kIidPdfDocumentStatics, statics.outVoid())
                         : E_OUTOFMEMORY;
  // A thread outside COM learns nothing about the system: the next caller asks again.
  if (hr == kComNotInitialised) return false;
  // A success that hands back no factory also counts as "no".
  const bool yes = SUCCEEDED(hr) && statics;
  pdfAvailability.store(int(yes ? Availability::Yes : Availability::No));
  return yes;
}

// The operation is seen through IAsyncInfo. The probe's lambdas capture info and statusFailure by
// reference, which is valid because waitForAsync returns before either leaves scope.
HRESULT waitAsync(IUnknown* operation, const CancelCheck& cancel) {
  ComOwner<AsyncInfo> info;
  const HRESULT queried = operation->QueryInterface(kIidAsyncInfo, info.outVoid());
  if (FAILED(queried) || !info) return FAILED(queried) ? queried : E_NOINTERFACE;
  HRESULT statusFailure = S_OK;
  AsyncProbe probe;
  // If get_Status itself fails, the probe reports Error and remembers that HRESULT, so errorCode
  // returns it instead of asking the operation again.
  probe.status = [&] {
    int32_t status = 0;
    const HRESULT hr = info->vtbl->get_Status(info.get(), &status);
    if (FAILED(hr)) {
      statusFailure = hr;
      return AsyncStatus::Error;
    }
    return static_cast<AsyncStatus>(status);
  };
  // A failed get_ErrorCode yields E_FAIL, so an errored step always reports a failure code.
  probe.errorCode = [&] {
    if (FAILED(statusFailure)) return int32_t(statusFailure);
    HRESULT code = S_OK;
    return SUCCEEDED(info->vtbl->get_ErrorCode(info.get(), &code)) ? int32_t(code) : int32_t(E_FAIL);
  };
  probe.cancel = [&] { info->vtbl->Cancel(info.get()); };
  probe.nowMs = [] { return uint64_t(GetTickCount64()); };
  // The probe polls about once per millisecond. The 20 s limit is measured with GetTickCount64.
  probe.pause = [] { Sleep(1); };
  return waitForAsync(probe, cancel);
}

// Adapts an IStream for readRenderedPage. Stat without a name gives the size, Seek to zero
// rewinds, and Read fills. S_FALSE from a short Read counts as success, and readRenderedPage
// judges the byte count.
bool readRenderedStream(IStream* stream, std::vector<uint8_t>& bytes, std::wstring& message) {
  RenderedStream view;
  view.measure = [stream](uint64_t& size) {
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return false;
    size = stat.cbSize.QuadPart;
    return true;
  };
  view.rewind = [stream] {
    LARGE_INTEGER start{};
    return SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr));
  };
  view.read = [stream](uint8_t* into, uint32_t count, uint32_t& read) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(into, count, &got);
    read = got;
    return SUCCEEDED(hr);
  };
  return readRenderedPage(view, bytes, message);
}

IStream* createMemoryStream(const std::vector<uint8_t>& bytes) {
  return SHCreateMemStream(bytes.data(), UINT(bytes.size()));
}

// Steps run in order: wrap the bytes as a random-access stream, get the PdfDocument factory, load
// and wait, count the pages, take page 0 and its size, optionally set render options, render into
// an in-memory stream and wait, then read the encoded picture back. encoded and facts are reset
// first, so a failure leaves them empty.
bool renderPdfFirstPage(const std::vector<uint8_t>& bytes, uint32_t longestSide, std::vector<uint8_t>& encoded,
                        PdfPageFacts& facts, std::wstring& message, const CancelCheck& cancel) {
  encoded.clear();
  facts = PdfPageFacts{};
  if (bytes.empty()) return fail(message, "previewerror.pdf_nothing_to_render");
  if (!pdfAvailable()) return fail(message, "previewerror.pdf_no_component");
  const Functions& f = bindFunctions();

  ComOwner<IStream> source(createMemoryStream(bytes));
  ComOwner<RandomAccessStream> input;
  if (!source ||
      FAILED(f.randomAccessOverStream(source.get(), kStreamOptionsDefault, kIidRandomAccessStream, input.outVoid())) ||
      !input)
    return fail(message, "previewerror.pdf_not_presented");

  OwnedString documentClass(kPdfDocumentClass);
  ComOwner<PdfDocumentStatics> statics;
  if (!documentClass.get() ||
      FAILED(f.getActivationFactory(documentClass.get(), kIidPdfDocumentStatics, statics.outVoid())) || !statics)
    return fail(message, "previewerror.pdf_component_failed");

  ComOwner<LoadDocumentOperation> opening;
  if (FAILED(statics->vtbl->LoadFromStreamAsync(statics.get(), input.get(), opening.out())) || !opening)
    return fail(message, "previewerror.pdf_open_failed");
  // The load is waited on like any runtime operation. Only E_ABORT reads as cancelled, and a
  // timeout falls through to the detailed open failure.
  const HRESULT opened = waitAsync(reinterpret_cast<IUnknown*>(opening.get()), cancel);
  if (opened == E_ABORT) return fail(message, "previewerror.cancelled");
  if (FAILED(opened)) return fail(message, "previewerror.pdf_open_failed_detail");
  ComOwner<PdfDocument> document;
  // GetResults is called only after waitAsync reported that the load completed.
  if (FAILED(opening->vtbl->GetResults(opening.get(), document.out())) || !document)
    return fail(message, "previewerror.pdf_open_failed");

  UINT32 pageCount = 0;
  // A document with zero pages is a failure, not an empty preview.
  if (FAILED(document->vtbl->get_PageCount(document.get(), &pageCount)) || pageCount == 0)
    return fail(message, "previewerror.pdf_no_pages");
  facts.pageCount = pageCount;

  ComOwner<PdfPage> page;
  if (FAILED(document->vtbl->GetPage(document.get(), 0, page.out())) || !page)
    return fail(message, "previewerror.pdf_first_page_failed");
  PageSize size{};
  // If the size cannot be read, the width and height stay zero, and pdfRenderTarget then keeps the
  // natural size. For example, 816 x 1056 DIPs becomes 612 x 792 points.
  if (SUCCEEDED(page->vtbl->get_Size(page.get(), &size))) {
    // The renderer measures pages in device-independent pixels (1/96 in); points are 1/72 in.
    facts.pageWidth = size.width * 0.75f;
    facts.pageHeight = size.height * 0.75f;
  }

  // Options are optional. If activation or QueryInterface fails, options stays null and the page
  // renders at its natural size.
  ComOwner<PdfPageRenderOptions> options;
  {
    OwnedString optionsClass(kRenderOptionsClass);
    ComOwner<Inspectable> instance;
    if (optionsClass.get() && SUCCEEDED(f.activateInstance(optionsClass.get(), instance.out())) && instance) {
      reinterpret_cast<IUnknown*>(instance.get())->QueryInterface(kIidPdfPageRenderOptions, options.outVoid());
    }
  }
  if (options) {
    // Only which side is longer matters here, so passing points instead of DIPs gives the same
    // choice.
    const PdfRenderTarget target = pdfRenderTarget(facts.pageWidth, facts.pageHeight, longestSide);
    if (target.setWidth) options->vtbl->put_DestinationWidth(options.get(), target.pixels);
    if (target.setHeight) options->vtbl->put_DestinationHeight(options.get(), target.pixels);
  }

  // Unlike the options, the output stream is required. Without it there is nowhere to render, so
  // the call fails.
  ComOwner<RandomAccessStream> output;
  {
    OwnedString streamClass(kMemoryStreamClass);
    ComOwner<Inspectable> instance;
    if (!streamClass.get() || FAILED(f.activateInstance(streamClass.get(), instance.out())) || !instance ||
        FAILED(reinterpret_cast<IUnknown*>(instance.get())->QueryInterface(kIidRandomAccessStream, output.outVoid())) ||
        !output)
      return fail(message, "previewerror.pdf_no_surface");
  }

  ComOwner<AsyncAction> rendering;
  // Without options the render uses the plain call, because the options variant takes a non-null
  // options object.
  const HRESULT started =
      options ? page->vtbl->RenderWithOptionsToStreamAsync(page.get(), output.get(), options.get(), rendering.out())
              : page->vtbl->RenderToStreamAsync(page.get(), output.get(), rendering.out());
  if (FAILED(started) || !rendering) return fail(message, "previewerror.pdf_page_failed");
  const HRESULT rendered = waitAsync(reinterpret_cast<IUnknown*>(rendering.get()), cancel);
  if (rendered == E_ABORT) return fail(message, "previewerror.cancelled");
  if (FAILED(rendered)) return fail(message, "previewerror.pdf_page_failed");

  // The output is wrapped back as an IStream. readRenderedPage rewinds before reading, so wherever
  // the render left the position does not matter.
  ComOwner<IStream> readBack;
  if (FAILED(f.streamOverRandomAccess(reinterpret_cast<IUnknown*>(output.get()), IID_IStream, readBack.outVoid())) ||
      !readBack)
    return fail(message, "previewerror.pdf_readback_failed");
  return readRenderedStream(readBack.get(), encoded, message);
}

}  // namespace tolzeb::ui::winrt

namespace tolzeb::ui {

// Availability is asked lazily through pdfAvailable, so the runtime functions are looked up only
// when a PDF preview first needs them.
PdfRenderer platformPdfRenderer() {
  PdfRenderer renderer;
  renderer.available = [] { return winrt::pdfAvailable(); };
  renderer.render = winrt::renderPdfFirstPage;
  return renderer;
}

}  // namespace tolzeb::ui
