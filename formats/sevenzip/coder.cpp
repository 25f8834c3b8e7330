/*
 * Decodes the output of one 7z coder from a single input buffer. The coder's method id chooses
 * Copy, Delta, x86 BCJ, LZMA2, LZMA or DEFLATE. For LZMA2 and DEFLATE, output is capped one byte
 * past the declared size, and a length that does not match is reported as damage. Methods this
 * build does not read fail as unsupported, with the method's name in the failure.
 */
#include "formats/sevenzip/coder.h"

#include <algorithm>

#include "codecs/decompressed_limit.h"
#include "codecs/deflate/inflate.h"
#include "codecs/lzma/lzma.h"
#include "formats/sevenzip/filters.h"

namespace tolzeb {
namespace {

// 40 is the largest LZMA2 dictionary property byte; lzma2DictionarySize maps it to 0xFFFFFFFF, and
// decodeLzma2 refuses anything above it.
constexpr uint8_t kLzma2LargestDictionaryByte = 40;

// A stream that decodes past its declared size is wrong whatever follows, so decoding stops one
// byte beyond it instead of filling memory up to the general cap (an empty size still needs a cap).
uint64_t declaredCap(uint64_t outputSize, uint64_t cap) { return std::min(cap, outputSize + 1); }

// Under the declared cap, output that the decoder refuses as too much runs past the declared
// size: a wrong length in the archive, not a limit of this operation.
Result<Bytes> checkDeclaredLength(Result<Bytes> decoded, uint64_t outputSize, const wchar_t* wrongLength) {
  // Example: a declared 1000 bytes under a 1 GiB cap decodes with a cap of 1001. If the decoder
  // passes that cap, the stream is longer than declared. decodeSevenZipCoder has already checked
  // that outputSize is at most cap, so a limit hit here always lies past the declared size.
  if (decoded.failed()) {
    const Failure& failure = decoded.failure();
    if (failure.code == StatusCode::resource_limit &&
        failure.message == kDecompressedLimitMessage)
      return corrupt(wrongLength);
    return decoded;
  }
  // Output shorter than declared is damage as well.
  if (decoded->size() != outputSize) return corrupt(wrongLength);
  return decoded;
}

Result<std::vector<uint8_t>> decodeLzma2(const SevenZipCoder& coder, const std::vector<uint8_t>& input,
                                         uint64_t outputSize, uint64_t cap) {
  if (coder.properties.size() != 1) return corrupt(L"7z: LZMA2 coder has no dictionary size");
  if (coder.properties[0] > kLzma2LargestDictionaryByte) return corrupt(L"7z: LZMA2 dictionary size is out of range");
  return checkDeclaredLength(
      lzma2Decode(input.data(), input.size(), lzma2DictionarySize(coder.properties[0]), declaredCap(outputSize, cap)),
      outputSize, L"7z: LZMA2 stream decoded to the wrong length");
}

Result<std::vector<uint8_t>> decodeLzma(const SevenZipCoder& coder, const std::vector<uint8_t>& input,
                                        uint64_t outputSize, uint64_t cap) {
  // The five bytes are a properties byte followed by the dictionary size as a 32-bit little-endian
  // number.
  if (coder.properties.size() != 5) return corrupt(L"7z: LZMA coder has no properties block");
  TOLZEB_ASSIGN_OR_RETURN(const LzmaProperties properties,
                          parseLzmaProperties(coder.properties[0], readU32le(&coder.properties[1])));
  return lzmaDecode(input.data(), input.size(), properties, outputSize, cap);
}

}  // namespace

uint32_t lzma2DictionarySize(uint8_t propertyByte) {
  if (propertyByte >= kLzma2LargestDictionaryByte) return 0xFFFFFFFF;
  // Example: byte 0 gives 2 << 11 = 4096; byte 1 gives 3 << 11 = 6144; byte 18 gives 2 << 20 = 2
  // MiB; byte 39 gives 3 << 30 = 3 GiB, which still fits in 32 bits.
  return (2u | (propertyByte & 1u)) << (propertyByte / 2 + 11);
}

Result<std::vector<uint8_t>> decodeSevenZipCoder(const SevenZipCoder& coder, const std::vector<uint8_t>& input,
                                                 uint64_t outputSize, uint64_t cap) {
  // This is a limit of this build rather than damage, so the code is resource_limit. Passing this
  // check also keeps outputSize at or below cap for every coder below.
  if (outputSize > cap)
    return makeFailure(StatusCode::resource_limit, L"7z: a folder declares more output than this build decodes");
  switch (coder.methodId) {
    case sevenzip_method::kCopy:
      // Copy and the x86 filter keep the length unchanged, so any difference between input and
      // declared size means the archive is wrong.
      if (input.size() != outputSize) return corrupt(L"7z: Copy coder sizes do not agree");
      return input;
    case sevenzip_method::kDelta:
      return decodeDelta(input, coder.properties, outputSize);
    case sevenzip_method::kX86:
    case sevenzip_method::kX86Long:
      if (input.size() != outputSize) return corrupt(L"7z: x86 filter sizes do not agree");
      return decodeX86Bcj(input);
    case sevenzip_method::kLzma2:
      return decodeLzma2(coder, input, outputSize, cap);
    case sevenzip_method::kLzma:
      return decodeLzma(coder, input, outputSize, cap);
    case sevenzip_method::kDeflate:
      return checkDeclaredLength(inflateExact(input.data(), input.size(), outputSize, declaredCap(outputSize, cap)),
                                 outputSize, L"7z: DEFLATE stream decoded to the wrong length");
    case sevenzip_method::kBcj2:
      // This path feeds a coder one input, so a BCJ2 coder reaching it is refused rather than
      // decoded.
      return makeFailure(StatusCode::general, L"7z: BCJ2 takes four inputs, not one");
    default:
      return unreadableSevenZipMethod(coder.methodId);
  }
}

Failure asArchiveDamage(Failure failure) {
  // Only invalid_argument is turned into damage; every other code passes unchanged.
  if (failure.code == StatusCode::invalid_argument) failure.code = StatusCode::corrupt_archive;
  return failure;
}

Failure unreadableSevenZipMethod(uint64_t methodId) {
  const std::wstring name = sevenZipMethodName(methodId);
  // AES gets its own wording about encryption. Both messages carry the method's name as the
  // unsupported method.
  if (methodId == sevenzip_method::kAes)
    return unsupportedMethod(L"7z: this archive is encrypted, which this build does not read", name);
  return unsupportedMethod(L"7z: this archive uses " + name + L", which this build does not read", name);
}

}  // namespace tolzeb
