/*
 * Unit tests for the VELT block decoder. Each test builds payloads by hand with PayloadBuilder,
 * which fills separate token, literal and extra streams, and passes them to decodeVeltBlock with a
 * declared size and an optional dictionary. Malformed payloads must fail with corrupt_archive and
 * an exact message, and well-formed ones must decode to the expected bytes. The fast-loop tests
 * pad the case under test with a long literal lead and trailing pairs, so it is decoded with room
 * in every stream, and then compare the result with reference::decodeBlock. A final test flips
 * bytes in real encoder output and checks that the two decoders still agree.
 */
#include <gtest/gtest.h>

#include "codecs/velt/velt.h"
#include "support/byte_lists.h"
#include "tests/codecs/velt/payload_builder.h"
#include "tests/codecs/velt/reference_decoder.h"
#include "tests/codecs/velt/same_outcome.h"
#include "tests/codecs/velt/test_data.h"

namespace tolzeb {
namespace {

using testdata::PayloadBuilder;
using testdata::tokenByte;
using testing::concat;

// Token kinds sit in the low three bits of a token byte and the length code in the high five. So
// 0xF8 is a literal run with code 31, the extended length, and 0x07 is kind 7, which the decoder
// refuses as reserved.
constexpr uint8_t kLiteral = 0, kRun = 1, kMatch = 2, kRep = 3, kDict = 4, kPatch = 5, kZero = 6;

// Byte k is k*7+1 modulo 256, giving 1, 8, 15, 22 and so on. Because 7 is odd, any 256 consecutive
// bytes are distinct, so the short sequences used here hold no repeated byte and no internal
// match.
Bytes sequence(size_t count) {
  Bytes out(count);
  for (size_t k = 0; k < count; ++k) out[k] = uint8_t(k * 7 + 1);
  return out;
}

// 32 distinct literal bytes, then a patch of `length` from `distance` back with the given gaps.
PayloadBuilder patchAfterLiterals(uint32_t length, uint64_t distance, std::initializer_list<uint64_t> gaps) {
  PayloadBuilder b;
  // Literal tokens for 31 and 1 give 32 bytes of history. The patch distance goes to the extra
  // stream, while the edit count and each gap go to the token stream and each edit's replacement
  // byte 0xEE goes to the literal stream. The caller declares 32 + length as the block size.
  b.tok({tokenByte(kLiteral, 31), tokenByte(kLiteral, 1), tokenByte(kPatch, length)}).litBytes(sequence(32)).ext(distance);
  // The edit count is the number of gaps given, so an empty list announces zero edits.
  b.tokVarint(gaps.size());
  for (uint64_t gap : gaps) {
    b.tokVarint(gap);
    b.lit({0xEE});
  }
  return b;
}

// One malformed input: the payload, the decoded size declared for it, the dictionary passed
// alongside it, and the exact failure message expected.
struct MalformedPayload {
  const char* name;
  Bytes payload;
  uint32_t declaredSize;
  Bytes dictionary;
  std::wstring message;
};

TEST(VeltDecodeTest, RefusesEachMalformationWithItsMessage) {
  // 64 bytes, so a dict reference is valid only while offset + length stays within 64.
  const Bytes dict(64, 0x55);
  const Bytes oneLiteral = PayloadBuilder().tok({tokenByte(kLiteral, 1)}).lit({9}).build();
  // Returns a fresh builder holding one literal 9, so each case that needs one byte of history can
  // append its own tokens to it.
  auto afterOneLiteral = [] { return PayloadBuilder().tok({tokenByte(kLiteral, 1)}).lit({9}); };
  // An extended literal length of 32 + 4,194,305 overshoots the 4,194,304-byte limit, even though
  // the case declares exactly that size. The refusal therefore comes from the token length and not
  // from a write past the end.
  Bytes tooLongExtension = PayloadBuilder().tok({0xF8}).tokVarint(4194305).build();
  // The first section length is a ten-byte varint with all 64 bits set, so adding the other
  // lengths to it wraps around 64 bits, and the accounting must still be refused.
  Bytes overflowingSections = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0x00, 0x00};

  // Each entry isolates one refusal. For example, "dict copy past end" uses offset 61 with length
  // 4, reaching 65 in a 64-byte dictionary, and "patch beyond history" puts distance 33 behind
  // only 32 decoded bytes. The header cases show that a payload opens with three minimal varints,
  // with {0, 0, 0} being a well-formed header whose sections are empty. The trailing cases fill
  // the declared size with the first token and leave a token, literal or extra byte unread.
  const MalformedPayload cases[] = {
      {"zero size", oneLiteral, 0, {}, L"VELT block declares a zero decoded size"},
      {"size above limit", oneLiteral, 4194305, {}, L"VELT block declares a decoded size above the block limit"},
      {"empty payload", {}, 1, {}, L"VELT block has a malformed section header"},
      {"two varints", {0x00, 0x00}, 1, {}, L"VELT block has a malformed section header"},
      {"non-minimal varint", {0x80, 0x00, 0x00, 0x00}, 1, {}, L"VELT block has a malformed section header"},
      {"sections one more", {0x01, 0x00, 0x00}, 1, {}, L"VELT section lengths do not account for the block payload"},
      {"sections one less", {0x00, 0x00, 0x00, 0x00}, 1, {}, L"VELT section lengths do not account for the block payload"},
      {"sections overflow", overflowingSections, 1, {}, L"VELT section lengths do not account for the block payload"},
      {"no tokens", {0x00, 0x00, 0x00}, 1, {}, L"VELT stream ended before the block was complete"},
      {"tokens run out", oneLiteral, 2, {}, L"VELT stream ended before the block was complete"},
      {"reserved kind", PayloadBuilder().tok({0x07}).build(), 1, {}, L"VELT stream uses reserved opcode 7"},
      {"non-minimal length", PayloadBuilder().tok({0xF8, 0x80, 0x00}).build(), 100, {}, L"VELT token has a malformed length"},
      {"missing length", PayloadBuilder().tok({0xF8}).build(), 100, {}, L"VELT token has a malformed length"},
      {"length above limit", tooLongExtension, 4194304, {}, L"VELT token length exceeds the block limit"},
      {"past the end", PayloadBuilder().tok({tokenByte(kLiteral, 2)}).lit({1, 2}).build(), 1, {},
       L"VELT token would write past the end of the block"},
      {"short literals", PayloadBuilder().tok({tokenByte(kLiteral, 2)}).lit({1}).build(), 2, {},
       L"VELT literal run extends past the end of the stream"},
      {"run without value", PayloadBuilder().tok({tokenByte(kRun, 4)}).build(), 4, {}, L"VELT run token has no value"},
      {"match without distance", afterOneLiteral().tok({tokenByte(kMatch, 4)}).build(), 5, {},
       L"VELT match has no distance"},
      {"match distance 0", afterOneLiteral().tok({tokenByte(kMatch, 4)}).ext(0).build(), 5, {},
       L"VELT match distance points outside the decoded history"},
      {"match beyond history", afterOneLiteral().tok({tokenByte(kMatch, 4)}).ext(2).build(), 5, {},
       L"VELT match distance points outside the decoded history"},
      {"rep without slot", afterOneLiteral().tok({tokenByte(kRep, 4)}).build(), 5, {}, L"VELT rep token has no slot"},
      {"rep slot 4", afterOneLiteral().tok({tokenByte(kRep, 4), 4}).build(), 5, {},
       L"VELT rep token names slot 4, but only 0..3 exist"},
      {"rep slot 255", afterOneLiteral().tok({tokenByte(kRep, 4), 255}).build(), 5, {},
       L"VELT rep token names slot 255, but only 0..3 exist"},
      {"rep before any match", afterOneLiteral().tok({tokenByte(kRep, 4), 0}).build(), 5, {},
       L"VELT rep token uses a slot that was never set"},
      {"dict without offset", PayloadBuilder().tok({tokenByte(kDict, 4)}).build(), 4, dict, L"VELT dict token has no offset"},
      {"dict without dictionary", PayloadBuilder().tok({tokenByte(kDict, 4)}).ext(0).build(), 4, {},
       L"VELT block references a dictionary the archive does not have"},
      {"dict offset past end", PayloadBuilder().tok({tokenByte(kDict, 4)}).ext(65).build(), 4, dict,
       L"VELT dict reference lies outside the dictionary"},
      {"dict copy past end", PayloadBuilder().tok({tokenByte(kDict, 4)}).ext(61).build(), 4, dict,
       L"VELT dict reference lies outside the dictionary"},
      {"patch above 4096", PayloadBuilder().tok({0xFD}).tokVarint(4097 - 47).build(), 4097, {},
       L"VELT patch token exceeds the 4096 byte limit"},
      {"patch without distance", PayloadBuilder().tok({tokenByte(kLiteral, 31), tokenByte(kLiteral, 1), tokenByte(kPatch, 16)})
                                     .litBytes(sequence(32)).build(), 48, {}, L"VELT patch has no distance"},
      {"patch overlaps its source", patchAfterLiterals(16, 15, {0}).build(), 48, {},
       L"VELT patch distance is out of range for a disjoint copy"},
      {"patch beyond history", patchAfterLiterals(16, 33, {0}).build(), 48, {},
       L"VELT patch distance is out of range for a disjoint copy"},
      {"patch without edit count", PayloadBuilder().tok({tokenByte(kLiteral, 31), tokenByte(kLiteral, 1), tokenByte(kPatch, 16)})
                                       .litBytes(sequence(32)).ext(16).build(), 48, {}, L"VELT patch has no edit count"},
      {"patch with 0 edits", patchAfterLiterals(16, 16, {}).build(), 48, {}, L"VELT patch edit count is out of range"},
      {"patch with 17 edits", patchAfterLiterals(32, 32, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).build(), 64, {},
       L"VELT patch edit count is out of range"},
      {"edit at the length", patchAfterLiterals(16, 16, {16}).build(), 48, {}, L"VELT patch edit position is outside the token"},
      {"later edit past the length", patchAfterLiterals(16, 16, {3, 12}).build(), 48, {},
       L"VELT patch edit position is outside the token"},
      // A gap of 2^64 - 1 would bring the position back round to the previous one.
      {"gap wraps around", patchAfterLiterals(16, 16, {3, UINT64_MAX}).build(), 48, {},
       L"VELT patch edit position is outside the token"},
      {"trailing token", PayloadBuilder().tok({tokenByte(kLiteral, 1), 0}).lit({1}).build(), 1, {},
       L"VELT stream has trailing bytes after the last token"},
      {"trailing literal", PayloadBuilder().tok({tokenByte(kLiteral, 1)}).lit({1, 2}).build(), 1, {},
       L"VELT stream has trailing bytes after the last token"},
      {"trailing extra", PayloadBuilder().tok({tokenByte(kLiteral, 1)}).lit({1}).ext(5).build(), 1, {},
       L"VELT stream has trailing bytes after the last token"},
  };
  // Every case must fail with corrupt_archive and this exact message, so a check that fires ahead
  // of the intended one shows up as a message mismatch.
  for (const MalformedPayload& c : cases) {
    Result<Bytes> result = decodeVeltBlock(c.payload, c.declaredSize, c.dictionary);
    ASSERT_TRUE(result.failed()) << c.name;
    EXPECT_EQ(result.failure().code, StatusCode::corrupt_archive) << c.name;
    EXPECT_EQ(result.failure().message, c.message) << c.name;
  }
}

// Both payloads stop in the middle of the edit list: the first announces an edit but gives no gap,
// and the second gives the gap but no replacement byte.
TEST(VeltDecodeTest, PatchEditListIsTruncatedWhenGapOrByteIsMissing) {
  PayloadBuilder missingGap = patchAfterLiterals(16, 16, {});
  // The edit-count varint is the last byte written to the token stream (0 for an empty gap list),
  // so this changes only the count.
  missingGap.token.back() = 1;  // announce one edit, give none
  PayloadBuilder missingByte = patchAfterLiterals(16, 16, {2});
  // The last literal byte is the edit's 0xEE, so after this the gap is present but its byte is
  // not.
  missingByte.literal.pop_back();
  for (const PayloadBuilder& b : {missingGap, missingByte}) {
    Result<Bytes> result = decodeVeltBlock(b.build(), 48, {});
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.failure().message, L"VELT patch edit list is truncated");
  }
}

// A well-formed input and the exact bytes it must decode to.
struct ValidCase {
  const char* name;
  Bytes payload;
  uint32_t declaredSize;
  Bytes dictionary;
  Bytes expected;
};

TEST(VeltDecodeTest, DecodesEachTokenKind) {
  Bytes seq32 = sequence(32);
  Bytes dict = sequence(100);
  // The patch case copies seq32 from 32 back. Its gaps 0, 4 and 25 give edit positions 0, 5 and
  // 31, since each later position is the previous one plus the gap plus one, so output bytes 32,
  // 37 and 63 become 0xEE.
  Bytes patched = concat({seq32, seq32});
  patched[32] = patched[37] = patched[63] = 0xEE;
  Bytes sixteenEdits = concat({seq32, seq32});
  // Sixteen gaps of 1 give positions 1, 3, ..., 31, that is 2k + 1 for edit k, and each edit
  // writes its own byte 0xB0 + k.
  for (int k = 0; k < 16; ++k) sixteenEdits[32 + 2 * k + 1] = uint8_t(0xB0 + k);
  PayloadBuilder sixteen;
  // A patch of length 32 from distance 32, the longest disjoint copy that 32 bytes of history
  // allow.
  sixteen.tok({tokenByte(kLiteral, 31), tokenByte(kLiteral, 1), tokenByte(kPatch, 32)}).litBytes(seq32).ext(32);
  // Sixteen edits, the most the decoder accepts. The first gap of 1 and its byte 0xB0 are written
  // here, and the other fifteen in the loop.
  sixteen.tokVarint(16).tokVarint(1);
  sixteen.lit({0xB0});
  for (int k = 1; k < 16; ++k) {
    sixteen.tokVarint(1);
    sixteen.lit({uint8_t(0xB0 + k)});
  }

  // The hex in the names shows the length codes. A literal run of 31 is code 30 (0xF0), a run of
  // 32 takes the extended code with extension 0, and a match is 35 plus its extension. The largest
  // zero run is 35 + 4,194,269 = 4,194,304, the whole block limit.
  const ValidCase cases[] = {
      {"literal run of 1 (0x00)", PayloadBuilder().tok({0x00}).lit({7}).build(), 1, {}, {7}},
      {"literal run of 31 (0xF0)", PayloadBuilder().tok({0xF0}).litBytes(sequence(31)).build(), 31, {}, sequence(31)},
      {"literal run of 32 (0xF8 00)", PayloadBuilder().tok({0xF8, 0x00}).litBytes(seq32).build(), 32, {}, seq32},
      {"match of 35 (0xFA 00)", PayloadBuilder().tok({0x00, 0xFA, 0x00}).lit({3}).ext(1).build(), 36, {}, Bytes(36, 3)},
      {"distance 1 repeats the last byte", PayloadBuilder().tok({0x00, 0xFA}).tokVarint(100 - 35).lit({4}).ext(1).build(), 101,
       {}, Bytes(101, 4)},
      {"distance equal to the history", PayloadBuilder().tok({tokenByte(kLiteral, 5), tokenByte(kMatch, 5)})
                                             .lit({1, 2, 3, 4, 5}).ext(5).build(), 10, {}, {1, 2, 3, 4, 5, 1, 2, 3, 4, 5}},
      {"run", PayloadBuilder().tok({tokenByte(kRun, 6)}).lit({0xAB}).build(), 6, {}, Bytes(6, 0xAB)},
      {"zero run after a wide copy", PayloadBuilder().tok({tokenByte(kLiteral, 31), tokenByte(kLiteral, 1), tokenByte(kMatch, 17),
                                                           tokenByte(kZero, 20), tokenByte(kLiteral, 1)})
                                          .litBytes(seq32).lit({9}).ext(32).build(), 70, {},
       concat({seq32, Bytes(seq32.begin(), seq32.begin() + 17), Bytes(20, 0), {9}})},
      {"dict copy from offset 0, even with the dictionary's last byte",
       PayloadBuilder().tok({tokenByte(kDict, 4), tokenByte(kDict, 4)}).ext(0).ext(96).build(), 8, dict,
       concat({Bytes(dict.begin(), dict.begin() + 4), Bytes(dict.end() - 4, dict.end())})},
      {"patch with distance equal to length and an edit on its last byte",
       patchAfterLiterals(32, 32, {0, 4, 25}).build(), 64, {}, patched},
      {"patch with 16 edits", sixteen.build(), 64, {}, sixteenEdits},
      {"largest block", PayloadBuilder().tok({0xFE}).tokVarint(4194304 - 35).build(), 4194304, {}, Bytes(4194304, 0)},
  };
  for (const ValidCase& c : cases) {
    Result<Bytes> result = decodeVeltBlock(c.payload, c.declaredSize, c.dictionary);
    // The failure message is streamed only when the assertion fails, and its wide characters are
    // narrowed one by one for printing.
    ASSERT_TRUE(result.hasValue()) << c.name << ": " << std::string(result.failure().message.begin(), result.failure().message.end());
    EXPECT_EQ(*result, c.expected) << c.name;
  }
}

// Distances 10..50 fill the list with 50, 40, 30, 20; match 30 gives 30, 50, 40, 20; rep slot 3
// copies from 20 and gives 20, 30, 50, 40; rep slot 3 again copies from 40.
TEST(VeltDecodeTest, RecentDistancesMoveToFront) {
  PayloadBuilder b;
  // Literal tokens of 31 and 29 give 60 bytes of history, enough for every distance up to 50.
  b.tok({tokenByte(kLiteral, 31), tokenByte(kLiteral, 29)}).litBytes(sequence(60));
  Bytes expected = sequence(60);
  // Each expected copy is four bytes from the given distance, appended by appendCopy, whose
  // overlap rule is checked in the next test.
  auto copy = [&](uint64_t distance) { appendCopy(expected, distance, 4); };
  for (uint64_t d : {10, 20, 30, 40, 50, 30}) {
    b.tok({tokenByte(kMatch, 4)}).ext(d);
    copy(d);
  }
  // Three reps of four bytes: slot 3, slot 3 again, then slot 0. The second slot-3 rep brings 40
  // to the front, so slot 0 also copies from 40, which is why 40 is appended twice below.
  b.tok({tokenByte(kRep, 4), 3, tokenByte(kRep, 4), 3, tokenByte(kRep, 4), 0});
  copy(20);
  copy(40);
  copy(40);
  // Declared size is 60 + 9 × 4 = 96 bytes.
  Result<Bytes> result = decodeVeltBlock(b.build(), uint32_t(expected.size()), {});
  ASSERT_TRUE(result.hasValue());
  EXPECT_EQ(*result, expected);
}

TEST(VeltDecodeTest, AppendCopyRepeatsOverlappingSources) {
  Bytes out = {1, 2, 3};
  // Distance 3 with length 7 overlaps the bytes being written, so the pattern 1, 2, 3 keeps
  // repeating. Distance 10 from an output of 10 bytes then starts at the first byte and gives 1,
  // 2.
  appendCopy(out, 3, 7);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1}));
  appendCopy(out, 10, 2);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 1, 2}));
}

// A match distance of every varint width, and refused non-minimal forms, met by the fast loop
// (deep in a block, with room in every stream): same bytes or same message as the plain decoder.
TEST(VeltDecodeTest, MatchDistancesOfEveryVarintWidthInTheFastLoop) {
  const uint32_t leadLength = 2200000;  // history for a distance of four varint bytes
  const struct {
    const char* name;
    Bytes distanceBytes;
    bool valid;
  } cases[] = {
      {"one byte", {100}, true},
      {"two bytes", {0xE8, 0x07}, true},                     // 1000
      {"three bytes", {0xA0, 0x8D, 0x06}, true},             // 100000
      {"four bytes", {0xC0, 0x9D, 0x86, 0x01}, true},        // 2,199,232
      {"two bytes, non-minimal", {0x85, 0x00}, false},
      {"three bytes, non-minimal", {0x85, 0x80, 0x00}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PayloadBuilder b;
    // An extended literal run of 32 + (2,200,000 − 32) bytes, all 0x3C before the changes below.
    // The four-byte distance 2,199,232 fits inside this history.
    b.tok({0xF8}).tokVarint(leadLength - 32).litBytes(Bytes(leadLength, 0x3C));
    // Every 4,099th byte takes a value from its index, so the history is not uniform and a wrong
    // distance yields different bytes.
    for (size_t k = 0; k < leadLength; k += 4099) b.literal[k] = uint8_t(k >> 3);
    b.tok({tokenByte(kLiteral, 1), tokenByte(kMatch, 4)}).lit({0x11});
    // The case's distance bytes go into the extra stream exactly as listed, so the non-minimal
    // forms reach the decoder unchanged.
    b.extra.insert(b.extra.end(), c.distanceBytes.begin(), c.distanceBytes.end());
    // Ten more pairs after the tested match keep every stream from running short, so that match is
    // decoded in the fast loop.
    for (int k = 0; k < 10; ++k) b.tok({tokenByte(kLiteral, 1), tokenByte(kMatch, 4)}).lit({uint8_t(k)}).ext(5);
    b.tok({tokenByte(kLiteral, 31), tokenByte(kLiteral, 31)}).litBytes(Bytes(62, 0x22));
    // The lead, then one literal plus a 4-byte match, ten pairs of 5 bytes each, and 62 closing
    // literals.
    const uint32_t size = leadLength + 5 + 10 * 5 + 62;
    const Bytes payload = b.build();
    Result<Bytes> fast = decodeVeltBlock(payload, size, {});
    Result<Bytes> plain = reference::decodeBlock(payload, size, {});
    // Valid distances must decode in both decoders, and invalid ones must fail in both with the
    // same message.
    ASSERT_EQ(fast.hasValue(), c.valid);
    ASSERT_EQ(plain.hasValue(), c.valid);
    if (c.valid)
      EXPECT_TRUE(*fast == *plain);
    else
      EXPECT_EQ(fast.failure().message, plain.failure().message);
  }
}

// Patches met by the fast loop (after a literal run, with room in every stream and in the
// output), of an inline length and of one- and two-byte extensions: gap lists of one-byte
// varints, longer gaps among them, and edits on and past the last byte, with room for many
// pairs after the patch and for few. Same bytes or same message as the plain decoder.
TEST(VeltDecodeTest, PatchEditListsInTheFastLoop) {
  // Length 40 uses an inline code, while 150 and 300 take an extension over 47, of one byte (103)
  // and two bytes (253).
  for (uint32_t patchLength : {40u, 150u, 300u}) {
    SCOPED_TRACE(patchLength);
    const struct {
      const char* name;
      std::vector<uint64_t> gaps;
      uint64_t distance = 700;
    } cases[] = {
        {"one edit", {7}},
        {"a distance equal to the length", {7}, patchLength},
        {"a distance one short of the length", {7}, patchLength - 1},
        {"sixteen one-byte gaps", {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0}},
        {"sixteen gaps, one past the end", {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, patchLength - 31}},
        {"a two-byte gap after one-byte gaps", {3, 5, 200, 1}},
        {"a two-byte gap first", {150, 0, 0}},
        {"a gap of 128 among one-byte gaps", {1, 128, 2}},
        {"the last gap reaches the last byte", {2, 3, patchLength - 8}},
        {"the last gap is one past the end", {2, 3, patchLength - 7}},
        {"a one-byte gap past the end after a two-byte gap", {250, 40, 127}},
        {"a gap of a non-minimal form", {}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      uint64_t lastPosition = 0;
      // Positions follow the decoder's rule: the first is the first gap, and each later one is the
      // previous position plus the gap plus one. So {2, 3, L − 8} ends at 2 + 4 + (L − 7) = L − 1,
      // the last byte, while a last gap of L − 7 ends at L, one past it.
      for (size_t k = 0; k < c.gaps.size(); ++k) lastPosition += c.gaps[k] + (k > 0);
      // A patch is accepted only with at least one edit, its last edit inside the token, and a
      // distance no shorter than its length. History is 1,005 bytes, beyond every distance used
      // here.
      const bool valid = !c.gaps.empty() && lastPosition < patchLength && c.distance >= patchLength;
      // The match distances after the patch decide the batch's room: forty leave it room
      // to spare, twenty-eight just enough for a patch, two too little.
      for (int tailPairs : {40, 28, 2}) {
        SCOPED_TRACE(tailPairs);
        PayloadBuilder b;
        // A 1,000-byte literal lead (the extended code with 968) and a five-byte run before the
        // patch provide the history for distance 700.
        b.tok({0xF8}).tokVarint(1000 - 32).litBytes(sequence(1000));
        b.tok({tokenByte(kLiteral, 5)}).litBytes(sequence(5));
        // Lengths from 47 up take the extended patch code with the excess as the extension;
        // shorter ones use an inline code.
        if (patchLength >= 47)
          b.tok({tokenByte(kPatch, 47)}).tokVarint(patchLength - 47);
        else
          b.tok({tokenByte(kPatch, patchLength)});
        b.ext(c.distance);
        if (c.gaps.empty()) {
          // For the non-minimal case: a count of 2, a gap of 4, then a gap written as the two-byte
          // form 0x85 0x00, with two edit bytes. Its gaps list is empty, so valid is false for it.
          b.tokVarint(2).tok({4, 0x85, 0x00}).lit({0xEE, 0xEF});
        } else {
          b.tokVarint(c.gaps.size());
          // Each edit byte is derived from the literal stream's current size, so successive edits
          // carry different values.
          for (uint64_t gap : c.gaps) b.tokVarint(gap).lit({uint8_t(0xE0 + b.literal.size() % 16)});
        }
        // Each tail pair is four literals and an 8-byte match from 33 + k back, adding a distance
        // to the extra stream.
        for (int k = 0; k < tailPairs; ++k) b.tok({tokenByte(kLiteral, 4), tokenByte(kMatch, 8)}).litBytes(sequence(4)).ext(33 + k);
        // Literal runs at the end, so that the literal stream does not limit the batch.
        for (int k = 0; k < 8; ++k) b.tok({tokenByte(kLiteral, 31)}).litBytes(sequence(31));
        // 1,000 lead bytes + 5 literals + the patch + 12 bytes per pair + 248 closing literals.
        const uint32_t size = 1000 + 5 + patchLength + tailPairs * (4 + 8) + 8 * 31;
        const Bytes payload = b.build();
        Result<Bytes> decoded = decodeVeltBlock(payload, size, {});
        EXPECT_EQ(decoded.hasValue(), valid);
        // The fast decoder must match the plain one whether the patch decodes or fails.
        EXPECT_TRUE(testing::sameOutcome(decoded, reference::decodeBlock(payload, size, {})));
      }
    }
  }
}

// Matches and reps of an extended length met by the fast loop: one-byte extensions at both
// ends, a two-byte one, near distances, slots, and a last copy that needs more room than is
// left. Same bytes or same message as the plain decoder.
TEST(VeltDecodeTest, ExtendedCopiesInTheFastLoop) {
  // The extended length code: 31 + 4 + the extension.
  const uint8_t kExtendedMatch = tokenByte(kMatch, 35), kExtendedRep = tokenByte(kRep, 35);
  // extension holds the bytes as written, and length is the copy length they encode, 35 plus the
  // extension: 127 gives 162, and 0x80 0x01, the varint 128, gives 163.
  const struct {
    const char* name;
    uint8_t token;
    Bytes extension;
    uint8_t slot;        // reps only
    uint64_t distance;   // matches only
    uint32_t length;
    bool valid;
  } cases[] = {
      {"match, extension 0", kExtendedMatch, {0}, 0, 500, 35, true},
      {"match, extension 127", kExtendedMatch, {127}, 0, 500, 162, true},
      {"match, extension 128", kExtendedMatch, {0x80, 0x01}, 0, 500, 163, true},
      {"match, distance 1", kExtendedMatch, {60}, 0, 1, 95, true},
      {"match, distance 3", kExtendedMatch, {61}, 0, 3, 96, true},
      {"match, distance 9", kExtendedMatch, {62}, 0, 9, 97, true},
      {"match, distance 15", kExtendedMatch, {100}, 0, 15, 135, true},
      {"match, distance of the whole history", kExtendedMatch, {5}, 0, 1023, 40, true},
      {"match, distance one past the history", kExtendedMatch, {5}, 0, 1024, 40, false},
      {"match, non-minimal extension", kExtendedMatch, {0x85, 0x00}, 0, 500, 40, false},
      {"rep of slot 0", kExtendedRep, {20}, 0, 0, 55, true},
      {"rep of slot 3", kExtendedRep, {90}, 3, 0, 125, true},
      {"rep of slot 4", kExtendedRep, {20}, 4, 0, 55, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Thirty pairs after the copy leave the batch room for it; four do not.
    for (uint32_t tailPairs : {30u, 4u}) {
      SCOPED_TRACE(tailPairs);
      PayloadBuilder b;
      // A 1,000-byte literal lead, the extended code carrying 968.
      b.tok({0xF8}).tokVarint(1000 - 32).litBytes(sequence(1000));
      // Four distances in the list, then a pair of the case's kind.
      for (uint64_t distance : {40, 30, 20, 10}) b.tok({tokenByte(kLiteral, 1), tokenByte(kMatch, 4)}).lit({0x5A}).ext(distance);
      // Three literals bring the history to 1,000 + 4 × 5 + 3 = 1,023 bytes, so distance 1,023
      // reaches the first byte and 1,024 is one past it.
      b.tok({tokenByte(kLiteral, 3), c.token}).litBytes(sequence(3));
      // The extension follows the token byte in the token stream, ahead of a rep's slot byte; a
      // match's distance goes to the extra stream instead.
      b.token.insert(b.token.end(), c.extension.begin(), c.extension.end());
      // After the four matches, by move-to-front, slot 0 holds 10 and slot 3 holds 40. So the reps
      // copy 55 bytes from 10 back and 125 from 40 back, both overlapping their source.
      if (c.token == kExtendedRep)
        b.tok({c.slot});
      else
        b.ext(c.distance);
      for (uint32_t k = 0; k < tailPairs; ++k) b.tok({tokenByte(kLiteral, 1), tokenByte(kMatch, 4)}).lit({0x33}).ext(50 + k);
      // Literal runs at the end, so that the literal stream does not limit the batch.
      for (int k = 0; k < 16; ++k) b.tok({tokenByte(kLiteral, 31)}).litBytes(sequence(31));
      // Lead, four pairs of 5 bytes, three literals, the copy, 5 bytes per tail pair, and 16 × 31
      // closing literals.
      const uint32_t size = 1000 + 4 * 5 + 3 + c.length + tailPairs * 5 + 16 * 31;
      const Bytes payload = b.build();
      Result<Bytes> decoded = decodeVeltBlock(payload, size, {});
      EXPECT_EQ(decoded.hasValue(), c.valid);
      EXPECT_TRUE(testing::sameOutcome(decoded, reference::decodeBlock(payload, size, {})));
    }
  }
}

// Runs and zero runs met by the fast loop: inline lengths at both ends, one-byte extensions
// at both ends and a two-byte one, with room after them to spare and too little. Same bytes
// or same message as the plain decoder.
TEST(VeltDecodeTest, RunsInTheFastLoop) {
  // Runs use kind 1 and zero runs kind 6. An inline code covers lengths 4 to 34; from 35 on the
  // extended code adds a varint, one byte long up to 162 and two bytes from 163.
  const struct {
    const char* name;
    uint8_t kind;
    uint32_t length;
  } cases[] = {
      {"run of 4", kRun, 4},          {"run of 34", kRun, 34},         {"run of 35", kRun, 35},
      {"run of 162", kRun, 162},      {"run of 163", kRun, 163},       {"zero run of 4", kZero, 4},
      {"zero run of 34", kZero, 34},  {"zero run of 162", kZero, 162}, {"zero run of 163", kZero, 163},
      {"run of 17", kRun, 17},        {"zero run of 49", kZero, 49},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int tailPairs : {40, 2}) {
      SCOPED_TRACE(tailPairs);
      PayloadBuilder b;
      b.tok({0xF8}).tokVarint(1000 - 32).litBytes(sequence(1000));
      b.tok({tokenByte(kLiteral, 5)}).litBytes(sequence(5));
      // 0xF8 | kind is the extended length code for that kind.
      if (c.length >= 35)
        b.tok({uint8_t(0xF8 | c.kind)}).tokVarint(c.length - 35);
      else
        b.tok({tokenByte(c.kind, c.length)});
      // Only a run carries a value byte, in the literal stream; a zero run has none.
      if (c.kind == kRun) b.lit({0xA7});
      // A copy over the run's end shows the bytes just past it were not left scribbled on.
      b.tok({tokenByte(kMatch, 30)}).ext(c.length + 1);
      for (int k = 0; k < tailPairs; ++k) b.tok({tokenByte(kLiteral, 4), tokenByte(kMatch, 8)}).litBytes(sequence(4)).ext(33 + k);
      for (int k = 0; k < 8; ++k) b.tok({tokenByte(kLiteral, 31)}).litBytes(sequence(31));
      // Lead, five literals, the run, the 30-byte match, 12 bytes per tail pair and 248 closing
      // literals.
      const uint32_t size = 1000 + 5 + c.length + 30 + tailPairs * (4 + 8) + 8 * 31;
      const Bytes payload = b.build();
      Result<Bytes> decoded = decodeVeltBlock(payload, size, {});
      // Every case here is well formed, so the fast decoder must succeed as well as agree with the
      // plain one.
      EXPECT_TRUE(decoded.hasValue());
      EXPECT_TRUE(testing::sameOutcome(decoded, reference::decodeBlock(payload, size, {})));
    }
  }
}

// Damaged encoder output, bytes flipped at deterministic places: the fast decoder gives the
// same bytes or the same message as the plain one, whichever path each token takes.
TEST(VeltDecodeTest, AgreesWithThePlainDecoderOnDamagedPayloads) {
  const Bytes dictionary = testdata::text(3000, 41);
  // One dictionary and three blocks of different shapes, each encoded at levels 0 to 2, give nine
  // payloads of 300 trials each.
  const Bytes blocks[] = {testdata::mixed(20000, 42), testdata::records(9000, 43), testdata::runs(7000, 44)};
  testdata::Rng rng{45};
  int compared = 0;
  for (const Bytes& block : blocks) {
    for (uint8_t level : {0, 1, 2}) {
      Result<Bytes> payload = veltEncodeWithDictionary(block, level, dictionary);
      ASSERT_TRUE(payload.hasValue());
      ASSERT_FALSE(payload->empty());
      for (int trial = 0; trial < 300; ++trial) {
        Bytes damaged = *payload;
        // One to three flips per trial.
        int flips = 1 + int(rng.below(3));
        // Flip positions start at index 3, so the first three bytes of each payload stay as
        // encoded.
        for (int f = 0; f < flips; ++f) damaged[3 + rng.below(uint32_t(damaged.size() - 3))] ^= uint8_t(1 + rng.below(255));
        // Every tenth trial declares up to 49 bytes fewer than the block holds, so size mismatches
        // are compared as well.
        uint32_t size = trial % 10 == 0 ? uint32_t(block.size()) - rng.below(50) : uint32_t(block.size());
        Result<Bytes> fast = decodeVeltBlock(damaged, size, dictionary);
        Result<Bytes> plain = reference::decodeBlock(damaged, size, dictionary);
        ASSERT_EQ(fast.hasValue(), plain.hasValue()) << trial;
        if (fast.hasValue())
          ASSERT_TRUE(*fast == *plain) << trial;
        else
          ASSERT_EQ(fast.failure().message, plain.failure().message) << trial;
        ++compared;
      }
    }
  }
  // 3 blocks × 3 levels × 300 trials = 2,700, showing that no trial was skipped.
  EXPECT_EQ(compared, 2700);
}

}  // namespace
}  // namespace tolzeb
