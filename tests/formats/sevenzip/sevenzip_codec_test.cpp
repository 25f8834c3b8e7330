// Numbers, bit vectors, the filters with small known vectors, and the single-coder dispatch.
#include <gtest/gtest.h>

#include <algorithm>

#include "formats/sevenzip/coder.h"
#include "formats/sevenzip/filters.h"
#include "formats/sevenzip/header_reader.h"
#include "formats/sevenzip/sevenzip_format.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;

// Each case writes a value and reads it back. The number of leading one bits in the first byte
// gives how many little-endian bytes follow, and the first byte's remaining low bits are the top
// of the value. For example, 0x3FFF is written as 0xBF 0xFF: 0xBF has one leading one bit, so one
// byte follows; its low six bits 0x3F sit above that byte 0xFF. A first byte of 0xFF takes no
// value bits, so eight full bytes follow.
TEST(SevenZipNumberTest, ShortestFormsAndLongerFormsReadBack) {
  const struct {
    uint64_t value;
    Bytes shortest;
  } cases[] = {
      {0, {0x00}},
      {0x7F, {0x7F}},
      {0x80, {0x80, 0x80}},
      {0x3FFF, {0xBF, 0xFF}},
      {0x4000, {0xC0, 0x00, 0x40}},
      {0x1FFFFF, {0xDF, 0xFF, 0xFF}},
      {0x200000, {0xE0, 0x00, 0x00, 0x20}},
      {0xFFFFFFFFFFFFFF, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x100000000000000, {0xFF, 0, 0, 0, 0, 0, 0, 0, 1}},
      {UINT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  // The writer must produce exactly the shortest form, and the reader must consume all of it and
  // no more, which atEnd checks.
  for (const auto& c : cases) {
    Bytes written;
    appendSevenZipNumber(written, c.value);
    EXPECT_EQ(written, c.shortest) << c.value;
    ByteReader reader(written);
    Result<uint64_t> read = sevenzip::readNumber(reader);
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(*read, c.value);
    EXPECT_TRUE(reader.atEnd());
  }
  // 0x7F written in two and in nine bytes.
  for (const Bytes& longer : {Bytes{0x80, 0x7F}, Bytes{0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0}}) {
    // The reader accepts forms longer than needed. With 0x80 0x7F, one byte follows, giving 0x7F.
    // With 0xFF, eight little-endian bytes follow, starting with 0x7F and then all zeros.
    ByteReader reader(longer);
    EXPECT_EQ(*sevenzip::readNumber(reader), 0x7Fu);
  }
  // 0xC0 has two leading one bits and so announces two more bytes, but only one follows. The
  // reader fails instead of returning a partial value.
  const Bytes truncated = {0xC0, 0x00};
  ByteReader cut(truncated);
  Result<uint64_t> early = sevenzip::readNumber(cut);
  ASSERT_TRUE(early.failed());
  EXPECT_EQ(early.failure().message, L"7z: header ends early");
}

// Bit vectors are packed from the most significant bit of each byte down, and the last byte is
// padded.
TEST(SevenZipBitsTest, VectorsPadAndDefinedShortcut) {
  const std::vector<bool> ten = {true, false, true, true, false, false, false, false, true, true};
  Bytes written;
  appendBitVector(written, ten);
  // The first eight bits 1,0,1,1,0,0,0,0 give 0xB0. The last two bits 1,1 give 0xC0 with six zero
  // pad bits.
  EXPECT_EQ(written, (Bytes{0xB0, 0xC0}));
  const Bytes withNoise = {0xB0, 0xFF};  // bits 10 to 15 carry nothing
  ByteReader reader(withNoise);
  EXPECT_EQ(*sevenzip::readBitVector(reader, 10), ten);

  // A leading byte of 0x01 means every item is defined and no vector follows. The reader therefore
  // stops at position 1 and leaves 0xAA unread.
  const Bytes allDefined = {0x01, 0xAA};
  ByteReader defined(allDefined);
  EXPECT_EQ(*sevenzip::readDefinedBits(defined, 20), std::vector<bool>(20, true));
  EXPECT_EQ(defined.pos, 1u);

  // A leading byte of 0x00 means a vector follows: 0x40 is 01000000, so for three items only the
  // second is defined.
  const Bytes listed = {0x00, 0x40};
  ByteReader some(listed);
  EXPECT_EQ(*sevenzip::readDefinedBits(some, 3), (std::vector<bool>{false, true, false}));

  // Nine bits need two bytes, so a single byte must fail rather than yield eight bits.
  const Bytes oneByte = {0xFF};
  ByteReader shortVector(oneByte);
  EXPECT_TRUE(sevenzip::readBitVector(shortVector, 9).failed());
}

TEST(SevenZipFilterTest, X86KnownVectors) {
  const struct {
    const char* what;
    Bytes input;
    Bytes output;
  } cases[] = {
      {"call at 0", {0xE8, 0, 0, 0, 0}, {0xE8, 0xFB, 0xFF, 0xFF, 0xFF}},
      {"four bytes stay", {0xE8, 0, 0, 0}, {0xE8, 0, 0, 0}},
      {"absolute to relative",
       {0x90, 0x90, 0xE9, 0x27, 0x00, 0x00, 0x00, 0x90},
       {0x90, 0x90, 0xE9, 0x20, 0x00, 0x00, 0x00, 0x90}},
      {"operand not a near address", {0xE8, 0x12, 0x34, 0x56, 0x78, 0x00}, {0xE8, 0x12, 0x34, 0x56, 0x78, 0x00}},
      {"negative target", {0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, {0xE8, 0xFA, 0xFF, 0xFF, 0xFF, 0x00}},
  };
  // Each converted operand is made relative by subtracting the address just past it. For a call at
  // 0, 0 - 5 = -5, stored as 0xFFFFFFFB. For E9 at offset 2, 0x27 - 7 = 0x20. For -1, -1 - 5 = -6,
  // stored as 0xFFFFFFFA. An operand with top byte 0x78 is left alone, and so is an E8 that has
  // only four bytes after it.
  for (const auto& c : cases) EXPECT_EQ(decodeX86Bcj(c.input), c.output) << c.what;
}

TEST(SevenZipFilterTest, DeltaKnownVectorsAndErrors) {
  // A property byte of d means a distance of d + 1. With {1}, the distance is 2: 1+10=11, 2+20=22,
  // 3+11=14. The third argument is the declared output size.
  EXPECT_EQ(*decodeDelta({1, 1, 1}, {0}, 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(*decodeDelta({10, 20, 1, 2, 3}, {1}, 5), (Bytes{10, 20, 11, 22, 14}));
  EXPECT_EQ(*decodeDelta({5, 6, 7, 8, 1, 1, 1, 1}, {3}, 8), (Bytes{5, 6, 7, 8, 6, 7, 8, 9}));
  // Empty properties carry no distance. An input of one byte cannot make a declared output of two
  // bytes.
  EXPECT_EQ(decodeDelta({1}, {}, 1).failure().message, L"7z: Delta coder has no distance");
  EXPECT_EQ(decodeDelta({1}, {0}, 2).failure().message, L"7z: Delta coder sizes do not agree");
}

// The BCJ2 reader over whole buffers, read to its end in pieces of three bytes, so that converted
// targets are handed out across pieces.
Result<Bytes> decodeBcj2(const std::vector<const Bytes*>& inputs, uint64_t outputSize) {
  // Each buffer becomes a PieceReader whose offset is captured by value and mutable, so later
  // calls continue where the last one stopped. Once the buffer is used up, the reader returns 0.
  std::vector<PieceReader> readers;
  for (const Bytes* input : inputs) {
    readers.push_back([input, offset = size_t(0)](uint8_t* buffer, size_t capacity) mutable -> Result<size_t> {
      const size_t n = std::min(capacity, input->size() - offset);
      std::copy_n(input->data() + offset, n, buffer);
      offset += n;
      return n;
    });
  }
  // The readers are moved in, so bcj2Reader owns them for as long as it reads.
  PieceReader reader = bcj2Reader(std::move(readers), outputSize);
  Bytes output;
  // Three bytes is less than an opcode plus its four-byte operand, so every converted call is
  // split across reads.
  uint8_t piece[3];
  for (;;) {
    TOLZEB_ASSIGN_OR_RETURN(const size_t got, reader(piece, sizeof piece));
    // A read of zero ends the output. A failure from the reader is returned through
    // TOLZEB_ASSIGN_OR_RETURN, with whatever was gathered so far dropped.
    if (got == 0) return output;
    output.insert(output.end(), piece, piece + got);
  }
}

TEST(SevenZipFilterTest, Bcj2KnownVectorsAndErrors) {
  const Bytes noJumps = {1, 2, 3, 4, 5, 6};
  const Bytes none;
  // The control stream needs at least five bytes to start. The four bytes of `call` used as
  // control fail below as too short.
  const Bytes selectorZero = {0, 0, 0, 0, 0};
  // No jump opcodes: the main stream's first bytes.
  EXPECT_EQ(*decodeBcj2({&noJumps, &none, &none, &selectorZero}, 4), (Bytes{1, 2, 3, 4}));
  // A selector whose code starts above the first bound decodes bit 1: the call stream supplies
  // the absolute target 0x1000, stored relative to the end of the operand.
  const Bytes call = {0x00, 0x00, 0x10, 0x00};
  const Bytes selectorOne = {0, 0xFF, 0xFF, 0xFF, 0xFF};
  const Bytes e8 = {0xE8, 0x90};
  // The call stream holds the target big-endian, so 00 00 10 00 is 0x1000. Subtracting the 5 bytes
  // up to the end of the operand gives 0x0FFB, written little-endian as FB 0F 00 00. The main
  // stream then resumes with 0x90.
  EXPECT_EQ(*decodeBcj2({&e8, &call, &none, &selectorOne}, 6), (Bytes{0xE8, 0xFB, 0x0F, 0x00, 0x00, 0x90}));
  // Bit 0 leaves the opcode alone.
  const Bytes e8Plain = {0xE8, 1, 2, 3, 4};
  // With bit 0, the four bytes after E8 come from the main stream unchanged.
  EXPECT_EQ(*decodeBcj2({&e8Plain, &none, &none, &selectorZero}, 5), e8Plain);

  const struct {
    std::vector<const Bytes*> inputs;
    uint64_t size;
    StatusCode code;
    const wchar_t* message;
  } failures[] = {
      {{&noJumps, &none, &none}, 1, StatusCode::corrupt_archive, L"7z: BCJ2 needs exactly four inputs"},
      {{&noJumps, &none, &none, &call}, 1, StatusCode::corrupt_archive, L"7z: BCJ2 control stream is too short"},
      {{&noJumps, &none, &none, &selectorZero}, 7, StatusCode::corrupt_archive, L"7z: BCJ2 main stream ran out"},
      {{&e8, &none, &none, &selectorOne}, 6, StatusCode::corrupt_archive, L"7z: BCJ2 target stream ran out"},
  };
  // These cases are three inputs, a four-byte control stream, a size of 7 over six main bytes, and
  // bit 1 with an empty call stream. Each must fail with exactly its code and message.
  for (const auto& f : failures) {
    Result<Bytes> result = decodeBcj2(f.inputs, f.size);
    ASSERT_TRUE(result.failed()) << printable(f.message);
    EXPECT_EQ(result.failure().code, f.code);
    EXPECT_EQ(result.failure().message, f.message);
  }
}

TEST(SevenZipCoderTest, DispatchByMethod) {
  // Builds a coder that has only a method id and properties, which is all the dispatch looks at.
  const auto coder = [](uint64_t id, Bytes properties = {}) {
    SevenZipCoder c;
    c.methodId = id;
    c.properties = std::move(properties);
    return c;
  };
  const Bytes three = {1, 2, 3};
  // The last argument, 100, is the most output a folder may declare. Declaring 101 fails as a
  // resource limit rather than as corruption.
  EXPECT_EQ(*decodeSevenZipCoder(coder(0x00), three, 3, 100), three);
  EXPECT_EQ(*decodeSevenZipCoder(coder(0x03, {0}), {1, 1, 1}, 3, 100), (Bytes{1, 2, 3}));
  EXPECT_EQ(*decodeSevenZipCoder(coder(0x03030103), {0xE8, 0, 0, 0, 0}, 5, 100), (Bytes{0xE8, 0xFB, 0xFF, 0xFF, 0xFF}));
  // The LZMA2 property p gives (2 | (p & 1)) << (p / 2 + 11). For p = 0 that is 2 << 11 = 4096,
  // and for p = 39 it is 3 << 30. The value 40 maps to 0xFFFFFFFF, and values above 40 are
  // refused.
  EXPECT_EQ(lzma2DictionarySize(0), 4096u);
  EXPECT_EQ(lzma2DictionarySize(1), 6144u);
  EXPECT_EQ(lzma2DictionarySize(18), 2u << 20);
  EXPECT_EQ(lzma2DictionarySize(39), 3u << 30);
  EXPECT_EQ(lzma2DictionarySize(40), 0xFFFFFFFFu);
  // An LZMA2 stream of one stored chunk "abc" and the end byte.
  const Bytes lzma2 = {0x01, 0x00, 0x02, 'a', 'b', 'c', 0x00};
  // Control byte 0x01 is an uncompressed chunk. Its size bytes 0x00 0x02 hold the length minus
  // one, so the chunk is 3 bytes. The final 0x00 ends the stream.
  EXPECT_EQ(*decodeSevenZipCoder(coder(0x21, {40}), lzma2, 3, 100), (Bytes{'a', 'b', 'c'}));

  // The DEFLATE inputs are single stored blocks, whose length is followed by its complement: 5 and
  // 0xFFFA, or 1 and 0xFFFE. The LZMA case gives three property bytes where an LZMA properties
  // block holds five.
  const struct {
    SevenZipCoder coder;
    Bytes input;
    uint64_t size;
    StatusCode code;
    const wchar_t* message;
  } failures[] = {
      {coder(0x00), three, 101, StatusCode::resource_limit,
       L"7z: a folder declares more output than this build decodes"},
      {coder(0x00), three, 2, StatusCode::corrupt_archive, L"7z: Copy coder sizes do not agree"},
      {coder(0x04), three, 4, StatusCode::corrupt_archive, L"7z: x86 filter sizes do not agree"},
      {coder(0x21), lzma2, 3, StatusCode::corrupt_archive, L"7z: LZMA2 coder has no dictionary size"},
      {coder(0x21, {41}), lzma2, 3, StatusCode::corrupt_archive, L"7z: LZMA2 dictionary size is out of range"},
      // Output beyond the declared size is a wrong length however far it runs, not a limit.
      {coder(0x21, {0}), lzma2, 2, StatusCode::corrupt_archive, L"7z: LZMA2 stream decoded to the wrong length"},
      {coder(0x21, {0}), lzma2, 1, StatusCode::corrupt_archive, L"7z: LZMA2 stream decoded to the wrong length"},
      {coder(0x21, {0}), lzma2, 0, StatusCode::corrupt_archive, L"7z: LZMA2 stream decoded to the wrong length"},
      {coder(0x21, {0}),
       {0x01, 0x00, 0x02, 'a', 'b', 'c', 0x02, 0x00, 0x02, 'd', 'e', 'f', 0x00},
       4,
       StatusCode::corrupt_archive,
       L"7z: LZMA2 stream decoded to the wrong length"},
      {coder(0x040108),
       {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b', 'c', 'd', 'e'},
       2,
       StatusCode::corrupt_archive,
       L"7z: DEFLATE stream decoded to the wrong length"},
      {coder(0x030101, {0x5D, 0, 0}), three, 3, StatusCode::corrupt_archive, L"7z: LZMA coder has no properties block"},
      // A declared size of 0 still bounds the stream: one stored byte is too many.
      {coder(0x040108),
       {0x01, 0x01, 0x00, 0xFE, 0xFF, 'a'},
       0,
       StatusCode::corrupt_archive,
       L"7z: DEFLATE stream decoded to the wrong length"},
      {coder(0x040202), three, 3, StatusCode::unsupported_version,
       L"7z: this archive uses BZip2, which this build does not read"},
      {coder(0x0303011B), three, 3, StatusCode::general, L"7z: BCJ2 takes four inputs, not one"},
      {coder(0x06F10701), three, 3, StatusCode::unsupported_version,
       L"7z: this archive is encrypted, which this build does not read"},
      {coder(0x030401), three, 3, StatusCode::unsupported_version,
       L"7z: this archive uses PPMd, which this build does not read"},
      {coder(0x7777), three, 3, StatusCode::unsupported_version,
       L"7z: this archive uses method 0x7777, which this build does not read"},
  };
  // Each case must fail with the expected code and the expected message. The same size ceiling of
  // 100 is used throughout.
  for (const auto& f : failures) {
    Result<Bytes> result = decodeSevenZipCoder(f.coder, f.input, f.size, 100);
    ASSERT_TRUE(result.failed()) << printable(f.message);
    EXPECT_EQ(result.failure().code, f.code) << printable(f.message);
    EXPECT_EQ(result.failure().message, f.message);
  }
}

// A method this build does not read is named as data too, for a front end to word in its own
// language.
TEST(SevenZipCoderTest, AnUnreadableMethodIsNamed) {
  // The list includes Copy and LZMA2, which this build decodes, to show that the function names
  // whatever id it is given. An unknown id is named by its hexadecimal value.
  const struct {
    uint64_t id;
    const wchar_t* name;
  } methods[] = {{0x040202, L"BZip2"}, {0x030401, L"PPMd"},       {0x040109, L"Deflate64"},
                 {0x06F10701, L"AES"}, {0x03030501, L"ARM"},      {0x21, L"LZMA2"},
                 {0, L"Copy"},         {0x7777, L"method 0x7777"}};
  for (const auto& m : methods) {
    const Failure failure = unreadableSevenZipMethod(m.id);
    EXPECT_EQ(failure.code, StatusCode::unsupported_version) << printable(m.name);
    // The name is kept apart from the message in facts.method, so that a front end can use it as
    // it stands.
    EXPECT_EQ(failure.facts.method, m.name);
  }
}

}  // namespace
}  // namespace tolzeb
