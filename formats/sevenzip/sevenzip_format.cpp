/*
 * Helpers on the 7z model: readable method names, stream counts of a folder, a saturating total of
 * file sizes, and the writer's encoders for NUMBER fields and bit vectors. The number encoder
 * writes the layout that readNumber decodes: the leading one bits of the first byte give the count
 * of extra little-endian bytes.
 */
#include "formats/sevenzip/sevenzip_format.h"

namespace tolzeb {

std::wstring sevenZipMethodName(uint64_t methodId) {
  static constexpr struct {
    uint64_t id;
    const wchar_t* name;
  } kNames[] = {
      {sevenzip_method::kCopy, L"Copy"},
      {sevenzip_method::kDelta, L"Delta"},
      {sevenzip_method::kX86, L"BCJ"},
      {sevenzip_method::kX86Long, L"BCJ"},
      {sevenzip_method::kBcj2, L"BCJ2"},
      {sevenzip_method::kLzma2, L"LZMA2"},
      {sevenzip_method::kLzma, L"LZMA"},
      {sevenzip_method::kDeflate, L"Deflate"},
      {sevenzip_method::kBzip2, L"BZip2"},
      {sevenzip_method::kAes, L"AES"},
      {sevenzip_method::kPpmd, L"PPMd"},
      {sevenzip_method::kDeflate64, L"Deflate64"},
      {sevenzip_method::kArm64, L"ARM64"},
      {sevenzip_method::kPpc, L"PowerPC"},
      {sevenzip_method::kIa64, L"IA-64"},
      {sevenzip_method::kArm, L"ARM"},
      {sevenzip_method::kArmThumb, L"ARM Thumb"},
      {sevenzip_method::kSparc, L"SPARC"},
  };
  for (const auto& known : kNames)
    if (known.id == methodId) return known.name;
  static constexpr wchar_t kHexDigits[] = L"0123456789ABCDEF";
  std::wstring hex;
  // Digits are prepended from the lowest nibble up, and the empty check makes the loop run at
  // least once; 0x1F gives "1F".
  for (uint64_t rest = methodId; rest != 0 || hex.empty(); rest >>= 4) hex.insert(hex.begin(), kHexDigits[rest & 0xF]);
  return L"method 0x" + hex;
}

uint64_t SevenZipFolder::totalInputs() const {
  uint64_t total = 0;
  for (const SevenZipCoder& coder : coders) total += coder.inputCount;
  return total;
}

uint64_t SevenZipFolder::totalOutputs() const {
  uint64_t total = 0;
  for (const SevenZipCoder& coder : coders) total += coder.outputCount;
  return total;
}

Result<uint64_t> SevenZipFolder::mainOutput() const {
  const uint64_t outputs = totalOutputs();
  // Each output index is checked against all bind pairs. With two outputs and a bind pair naming
  // output 0, the result is 1.
  for (uint64_t index = 0; index < outputs; ++index) {
    bool bound = false;
    for (const SevenZipBindPair& pair : bindPairs) bound = bound || pair.outputIndex == index;
    if (!bound) return index;
  }
  return corrupt(L"7z: folder has no unbound output");
}

uint64_t SevenZipArchive::totalFileBytes() const {
  // Sizes are not bounded by the header, so the sum stops at the largest value.
  uint64_t total = 0;
  for (const SevenZipEntry& entry : entries)
    if (!entry.isDirectory) total = checkedAdd(total, entry.size).value_or(UINT64_MAX);
  return total;
}

void appendSevenZipNumber(Bytes& out, uint64_t value) {
  // n extra bytes hold 8n low bits; the first byte keeps 7 - n more above its n marker bits.
  unsigned extra = 0;
  while (extra < 8 && value >= (uint64_t(1) << (7 * (extra + 1)))) ++extra;
  // Values of 2^56 and above take the marker byte 0xFF, and all eight bytes follow.
  if (extra == 8) {
    out.push_back(0xFF);
  } else {
    // Truncated to a byte, 0xFF00 >> extra leaves extra leading ones. For 0x1234, extra is 1 and
    // the marker is 0x80, so the bytes written are 0x92 then 0x34.
    const uint8_t marker = uint8_t(0xFF00u >> extra);
    out.push_back(uint8_t(marker | (value >> (8 * extra))));
  }
  for (unsigned i = 0; i < extra; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void appendBitVector(Bytes& out, const std::vector<bool>& bits) {
  uint8_t current = 0;
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) current |= uint8_t(0x80u >> (i % 8));
    if (i % 8 == 7) {
      out.push_back(current);
      current = 0;
    }
  }
  if (bits.size() % 8 != 0) out.push_back(current);
}

}  // namespace tolzeb
