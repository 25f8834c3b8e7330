/*
 * Checks the VELT section splitter and the VELT_HUFF stage, which wraps a VELT payload's three
 * streams and may Huffman-code each one. Table tests build malformed inputs byte by byte and
 * expect each to be refused as a corrupt archive with its exact message. Small hand-built payloads
 * pin down what decoding rebuilds, and real encoder output checks that wrapping shrinks and
 * round-trips. Randomly damaged payloads must fail or succeed exactly as a one-stream-at-a-time
 * reference decoder does.
 */
#include "codecs/velt/velt_huff.h"

#include <gtest/gtest.h>

#include "codecs/velt/huffman.h"
#include "codecs/velt/velt.h"
#include "codecs/velt/velt_format.h"
#include "tests/codecs/velt/reference_decoder.h"
#include "tests/codecs/velt/same_outcome.h"
#include "tests/codecs/velt/test_data.h"

namespace tolzeb {
namespace {

// One refused input: the name labels assertion failures, and the message is the exact wording
// splitVeltSections must report.
struct SplitCase {
  const char* name;
  Bytes payload;
  std::wstring message;
};

TEST(SplitVeltSectionsTest, Table) {
  // The header is three varint lengths that must add up to exactly the bytes after it. In
  // {0x01,0x01,0x00,0x01} each length fits the one remaining byte on its own, but their sum of 2
  // does not.
  const SplitCase cases[] = {
      {"empty", {}, L"VELT payload has a malformed section header"},
      {"two varints", {0x00, 0x00}, L"VELT payload has a malformed section header"},
      {"one length too long", {0x02, 0x00, 0x00, 0x01}, L"VELT section length exceeds the payload"},
      {"sum too large", {0x01, 0x01, 0x00, 0x01}, L"VELT section lengths do not account for the payload"},
      {"sum too small", {0x01, 0x00, 0x00, 0x01, 0x02}, L"VELT section lengths do not account for the payload"},
  };
  for (const SplitCase& c : cases) {
    Result<VeltSections> result = splitVeltSections(c.payload);
    ASSERT_TRUE(result.failed()) << c.name;
    EXPECT_EQ(result.failure().code, StatusCode::corrupt_archive) << c.name;
    EXPECT_EQ(result.failure().message, c.message) << c.name;
  }
  // Lengths 1, 2 and 0 follow the three header bytes, so 0xAA is the token section, 0xBB 0xCC the
  // literal section, and nothing is left for extra.
  Bytes good = {0x01, 0x02, 0x00, 0xAA, 0xBB, 0xCC};
  Result<VeltSections> split = splitVeltSections(good);
  ASSERT_TRUE(split.hasValue());
  EXPECT_EQ(Bytes(split->token.begin(), split->token.end()), Bytes{0xAA});
  EXPECT_EQ(Bytes(split->literal.begin(), split->literal.end()), (Bytes{0xBB, 0xCC}));
  EXPECT_TRUE(split->extra.empty());
}

// A Huffman block of n one-bit codes for 'x' and 'y', all 'x'.
Bytes tinyHuffmanBlock(uint64_t n) {
  Bytes out;
  // Layout: a varint symbol count, a 256-entry code-length table indexed by byte value, then the
  // coded bits rounded up to whole bytes, so n = 9 gives 2 zero bytes of bits.
  appendVarint(out, n);
  size_t table = out.size();
  out.resize(table + 256, 0);
  out[table + 'x'] = out[table + 'y'] = 1;
  out.resize(out.size() + (n + 7) / 8, 0);
  return out;
}

// Builds a VELT_HUFF payload: the flags byte, one varint length per stream, then the streams back
// to back. In these tests flag 1 marks the first stream as Huffman-coded and flag 2 the second.
Bytes veltHuff(uint8_t flags, std::initializer_list<Bytes> streams) {
  Bytes out = {flags};
  for (const Bytes& s : streams) appendVarint(out, s.size());
  for (const Bytes& s : streams) out.insert(out.end(), s.begin(), s.end());
  return out;
}

struct HuffCase {
  const char* name;
  Bytes payload;
  uint64_t bound;
  std::wstring message;
};

TEST(DecodeVeltHuffTest, RefusesEachMalformation) {
  // A valid payload of three one-byte streams, cut by one byte (each stated length still fits,
  // their sum does not) or given one byte too many.
  Bytes truncated = veltHuff(0, {{1}, {2}, {3}});
  truncated.pop_back();
  Bytes trailing = veltHuff(0, {{1}, {2}, {3}});
  trailing.push_back(0);
  // The bytes 0x80 0x00 encode zero in two bytes and count as malformed. In the bound cases the
  // three raw streams total 9 against a bound of 8. With a coded stream declaring 9 symbols, the
  // Huffman decoder's own bound message comes out ahead of the sum check.
  const HuffCase cases[] = {
      {"empty", {}, 100, L"VELT_HUFF payload has no section flags"},
      {"flag 8", {0x08, 0, 0, 0}, 100, L"VELT_HUFF payload sets unknown section flags"},
      {"missing length", {0x00, 0x00, 0x00}, 100, L"VELT_HUFF payload has a malformed section length"},
      {"non-minimal length", {0x00, 0x80, 0x00, 0x00, 0x00}, 100, L"VELT_HUFF payload has a malformed section length"},
      {"length beyond payload", {0x00, 0x07, 0x00, 0x00, 0, 0}, 100, L"VELT_HUFF section length exceeds the payload"},
      {"truncated", truncated, 100, L"VELT_HUFF payload is truncated"},
      {"huffman failure passes through", veltHuff(1, {{0x00}, {}, {}}), 100, L"Huffman payload declares a zero length"},
      {"over the bound", veltHuff(0, {Bytes(3, 1), Bytes(3, 2), Bytes(3, 3)}), 8,
       L"VELT_HUFF sections exceed the permitted block size"},
      {"huffman stream over the bound", veltHuff(2, {Bytes(3, 1), tinyHuffmanBlock(9), {}}), 8,
       L"Huffman payload declares a length above the permitted bound"},
      {"trailing", trailing, 100, L"VELT_HUFF payload has trailing bytes after the last section"},
  };
  for (const HuffCase& c : cases) {
    Result<Bytes> result = decodeVeltHuff(c.payload, c.bound);
    ASSERT_TRUE(result.failed()) << c.name;
    EXPECT_EQ(result.failure().code, StatusCode::corrupt_archive) << c.name;
    EXPECT_EQ(result.failure().message, c.message) << c.name;
  }
}

TEST(DecodeVeltHuffTest, UnwrapsRawAndCodedStreams) {
  // Flags 0 is legal for the decoder although the encoder never writes it.
  Result<Bytes> raw = decodeVeltHuff(veltHuff(0, {{0x00}, {0x41}, {}}), 100);
  ASSERT_TRUE(raw.hasValue());
  // Decoding rebuilds a plain VELT payload: the three lengths 1, 1 and 0 as varints, then the
  // streams.
  EXPECT_EQ(*raw, (Bytes{0x01, 0x01, 0x00, 0x00, 0x41}));

  // The raw first stream (1 byte) plus 8 decoded symbols makes 9, exactly the bound, which is
  // accepted.
  Result<Bytes> coded = decodeVeltHuff(veltHuff(2, {{0x38}, tinyHuffmanBlock(8), {}}), 9);
  ASSERT_TRUE(coded.hasValue());
  Bytes expected(12, 'x');
  const uint8_t header[] = {0x01, 0x08, 0x00, 0x38};
  std::copy(std::begin(header), std::end(header), expected.begin());
  EXPECT_EQ(*coded, expected);
}

TEST(EncodeVeltHuffTest, WrapsOnlyWhenItPaysAndRoundTrips) {
  // Three streams of one repeated value each: nothing can be coded.
  Bytes flat = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 'a', 'a', 'a'};
  Result<Bytes> none = encodeVeltHuff(flat);
  ASSERT_TRUE(none.hasValue());
  EXPECT_TRUE(none->empty());

  // A lone 0x05 has no room for three lengths, so the splitter's error comes through unchanged.
  Result<Bytes> bad = encodeVeltHuff(Bytes{0x05});
  ASSERT_TRUE(bad.failed());
  EXPECT_EQ(bad.failure().message, L"VELT payload has a malformed section header");

  // Real encoder output at levels 1 and 2 must shrink when wrapped and decode back exactly under
  // the largest block size.
  for (uint8_t level : {1, 2}) {
    Bytes block = testdata::mixed(300000, 11);
    Result<Bytes> payload = veltEncode(block, level);
    ASSERT_TRUE(payload.hasValue());
    ASSERT_FALSE(payload->empty());
    Result<Bytes> wrapped = encodeVeltHuff(*payload);
    ASSERT_TRUE(wrapped.hasValue());
    ASSERT_FALSE(wrapped->empty());
    EXPECT_LT(wrapped->size(), payload->size());
    Result<Bytes> unwrapped = decodeVeltHuff(*wrapped, kVeltMaxBlockSize);
    ASSERT_TRUE(unwrapped.hasValue());
    EXPECT_EQ(*unwrapped, *payload);
  }
}

// The streams are decoded side by side, but failures must come out in storage order: damaged
// payloads give the same bytes or the same message as a one-stream-at-a-time decoder.
TEST(DecodeVeltHuffTest, AgreesWithInOrderDecodingOnDamagedPayloads) {
  testdata::Rng rng{51};
  int compared = 0;
  for (uint8_t level : {1, 2}) {
    for (const Bytes& block : {testdata::mixed(120000, 52), testdata::records(90000, 53)}) {
      Result<Bytes> payload = veltEncode(block, level);
      ASSERT_TRUE(payload.hasValue());
      Result<Bytes> wrapped = encodeVeltHuff(*payload);
      ASSERT_TRUE(wrapped.hasValue());
      ASSERT_FALSE(wrapped->empty());
      for (int trial = 0; trial < 400; ++trial) {
        Bytes damaged = *wrapped;
        // One to three bytes are changed; XOR with 1..255 always alters the byte.
        int flips = 1 + int(rng.below(3));
        for (int f = 0; f < flips; ++f) damaged[rng.below(uint32_t(damaged.size()))] ^= uint8_t(1 + rng.below(255));
        // Every seventh trial also loses 1 to 300 trailing bytes.
        if (trial % 7 == 0) damaged.resize(damaged.size() - 1 - rng.below(300));
        // Every fifth trial decodes under a bound between the undamaged payload's size and 1,999
        // below it.
        uint64_t bound = trial % 5 == 0 ? payload->size() - rng.below(2000) : kVeltMaxBlockSize;
        Result<Bytes> ours = decodeVeltHuff(damaged, bound);
        Result<Bytes> inOrder = reference::decodeVeltHuff(damaged, bound);
        // Only the outcome is compared: equal bytes on success, equal message on failure.
        ASSERT_TRUE(testing::sameOutcome(ours, inOrder)) << trial;
        ++compared;
      }
    }
  }
  // 2 levels × 2 blocks × 400 trials gives 1,600 comparisons.
  EXPECT_EQ(compared, 1600);
}

}  // namespace
}  // namespace tolzeb
