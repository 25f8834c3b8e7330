// Arbitrary LZMA2 streams with dictionary sizes from the 7z property byte and small caps.
// Input: dictionary property byte, 3 bytes of cap, then the stream.
#include <cstdlib>
#include <string>

#include "codecs/lzma/lzma.h"

using namespace tolzeb;

namespace {

// Accepts a message that equals one of the fixed texts, or one that starts with the
// dictionary-distance text, whose tail varies; rfind at position 0 is a starts-with test.
bool knownLzma2Message(const std::wstring& message) {
  static const wchar_t* const messages[] = {
      L"LZMA: properties byte is out of range",
      L"LZMA: stream ended in the middle of a symbol",
      L"LZMA: matched literal reaches before the window",
      L"LZMA: repeat match with nothing behind it",
      L"LZMA: short repeat reaches before the window",
      L"LZMA: end marker in a stream with a declared length",
      L"LZMA: match reaches before the start of the window",
      L"LZMA: match runs past the declared length",
      L"LZMA2: truncated stored chunk",
      L"LZMA2: stored chunk runs past the end",
      L"LZMA2: reserved control byte",
      L"LZMA2: truncated chunk header",
      L"LZMA2: chunk uses properties that were never sent",
      L"LZMA2: missing properties byte",
      L"LZMA2: chunk runs past the end",
      L"LZMA2: bad range coder header",
  };
  for (const wchar_t* m : messages)
    if (message == m) return true;
  return message.rfind(L"LZMA: match distance is outside the declared dictionary (rep0=", 0) == 0;
}

// The dictionary size a 7z LZMA2 property byte stands for.
uint32_t dictionaryFromProperty(uint8_t property) {
  // Property bytes wrap modulo 41, so 41 reads as 0. For p below 40 the size is 2 or 3 times a
  // power of two: property 0 gives 2 << 11 = 4096, property 1 gives 3 << 11 = 6144, and property
  // 18 gives 2 << 20.
  const uint32_t p = property % 41;
  if (p == 40) return 0xFFFFFFFF;
  return (2u | (p & 1)) << (p / 2 + 11);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t dictionarySize = dictionaryFromProperty(data[0]);
  // The cap takes 22 bits because the top two bits of the fourth byte are dropped, so caps run
  // from 0 to 0x3FFFFF.
  const uint64_t cap = uint64_t(data[1]) | uint64_t(data[2]) << 8 | uint64_t(data[3] & 0x3F) << 16;
  Result<Bytes> out = lzma2Decode(data + 4, size - 4, dictionarySize, cap);
  if (out.hasValue()) {
    if (out->size() > cap) abort();
  } else {
    const Failure& f = out.failure();
    // A resource limit may carry only this message. Every other failure must be a corrupt archive
    // with a known message, and anything else aborts so the fuzzer records it.
    if (f.code == StatusCode::resource_limit) {
      if (f.message != L"Decompressed data exceeds the limit for this operation") abort();
    } else if (f.code != StatusCode::corrupt_archive || !knownLzma2Message(f.message)) {
      abort();
    }
  }
  return 0;
}
