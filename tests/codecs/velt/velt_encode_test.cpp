#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "codecs/velt/velt.h"
#include "codecs/velt/velt_encoder.h"
#include "codecs/velt/velt_format.h"
#include "codecs/velt/velt_huff.h"
#include "engine/core/crc32c.h"
#include "tests/codecs/velt/reference_encoder.h"
#include "tests/codecs/velt/test_data.h"

namespace tolzeb {
namespace {

std::string toHex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

Bytes encodeOrDie(const Bytes& block, uint8_t level, const Bytes& dictionary = {}) {
  Result<Bytes> result = veltEncodeWithDictionary(block, level, dictionary);
  EXPECT_TRUE(result.hasValue());
  return result.hasValue() ? *result : Bytes{};
}

TEST(VeltEncodeTest, RefusesArgumentsOutsideTheLimits) {
  const Bytes empty;
  const Bytes largest(kVeltMaxBlockSize, 'a');
  const Bytes tooLarge(kVeltMaxBlockSize + 1, 'a');
  struct Case {
    const Bytes* block;
    const Bytes* dictionary;
    const wchar_t* message;
  } cases[] = {
      {&empty, &tooLarge, L"VELT encoder was given an empty block"},
      {&tooLarge, &tooLarge, L"VELT encoder was given a block above the 4 MiB limit"},
      {&largest, &tooLarge, L"VELT encoder was given a dictionary above the 4 MiB limit"},
  };
  for (const Case& c : cases) {
    Result<Bytes> result = veltEncodeWithDictionary(*c.block, 1, *c.dictionary);
    ASSERT_TRUE(result.failed()) << std::string(c.message, c.message + 20);
    EXPECT_EQ(result.failure().code, StatusCode::invalid_argument);
    EXPECT_EQ(result.failure().message, c.message);
  }
  EXPECT_TRUE(veltEncodeWithDictionary(largest, 1, largest).hasValue());
}

// The block rule in one call: the payload when it is shorter than the block, its VELT_HUFF form
// when that is shorter still and asked for. One buffer serves every case, whatever it held.
TEST(VeltEncodeTest, ShortestFormIsThePayloadOrItsHuffmanForm) {
  const Bytes mixed = testdata::mixed(300000, 12);
  const Bytes dictionary = testdata::text(20000, 13);
  const Bytes zeros(100, 0);  // a five-byte payload, which no Huffman block shortens
  struct Case {
    const char* name;
    Bytes block;
    uint8_t level;
    const Bytes* dictionary;
    bool tryHuffman;
    VeltForm form;
  };
  const Bytes none;
  const Case cases[] = {
      {"random bytes", testdata::randomBytes(200000, 14), 1, &none, true, VeltForm::raw},
      {"lightning", mixed, 0, &none, false, VeltForm::velt},
      {"balanced", mixed, 1, &none, true, VeltForm::veltHuff},
      {"compact without the Huffman stage", mixed, 2, &none, false, VeltForm::velt},
      {"compact with a dictionary", mixed, 2, &dictionary, true, VeltForm::veltHuff},
      {"a payload too short to code", zeros, 1, &none, true, VeltForm::velt},
  };
  Bytes out(kVeltMaxBlockSize + 1, 0xA5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes payload = encodeOrDie(c.block, c.level, *c.dictionary);
    Bytes expected;
    if (c.form == VeltForm::velt) expected = payload;
    if (c.form == VeltForm::veltHuff) expected = *encodeVeltHuff(payload);
    const Result<VeltForm> form = veltEncodeShortest(c.block, c.level, *c.dictionary, c.tryHuffman, out);
    ASSERT_TRUE(form.hasValue());
    EXPECT_EQ(*form, c.form);
    EXPECT_EQ(out, expected);
  }
  const Result<VeltForm> refused = veltEncodeShortest({}, 1, {}, true, out);
  ASSERT_TRUE(refused.failed());
  EXPECT_EQ(refused.failure().message, L"VELT encoder was given an empty block");
}

// The encoder prices candidates by varintSize, computed without a loop: at every width it must
// agree with the varint actually written.
TEST(VeltEncodeTest, VarintSizeMatchesTheWrittenVarint) {
  for (unsigned bits = 0; bits <= 64; ++bits) {
    const uint64_t widest = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    for (uint64_t value : {widest, widest + 1}) {
      Bytes written;
      appendVarint(written, value);
      EXPECT_EQ(varintSize(value), written.size()) << value;
    }
  }
}

TEST(VeltEncodeTest, KnownPayloads) {
  struct Case {
    Bytes block;
    const char* payloadHex;
  } cases[] = {
      {Bytes(5, 0), "0100000E"},  // one zero run of 5
      {Bytes(4, 0), ""},          // 01 00 00 06 would not be shorter than the block
      {Bytes(100, 0), "020000FE41"},
      {Bytes(1, 'x'), ""},
      {Bytes(3, 'x'), ""},
      {{'a', 'b', 'c'}, ""},
  };
  for (const Case& c : cases) {
    for (uint8_t level : {0, 1, 2}) EXPECT_EQ(toHex(encodeOrDie(c.block, level)), c.payloadHex) << int(level);
  }
}

// Goldens pin the exact parse. The hex and checksums below were produced by the literal
// transcription in reference_encoder.h and matched this encoder when recorded; regenerate
// them only for a deliberate format change.
struct GoldenCase {
  const char* name;
  std::function<Bytes()> block;
  bool withDictionary;
  uint8_t level;
  uint32_t payloadSize;
  uint32_t payloadCrc32c;
  const char* payloadHex;  // for the small ones
};

Bytes goldenDictionary() { return testdata::text(4096, 99); }

TEST(VeltEncodeTest, GoldenPayloads) {
  const GoldenCase cases[] = {
#include "tests/codecs/velt/velt_golden.inc"
  };
  for (const GoldenCase& c : cases) {
    Bytes block = c.block();
    Bytes dictionary = c.withDictionary ? goldenDictionary() : Bytes{};
    Bytes payload = encodeOrDie(block, c.level, dictionary);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(payload.size(), c.payloadSize);
    EXPECT_EQ(crc32c(0, payload.data(), payload.size()), c.payloadCrc32c);
    if (c.payloadHex[0] != 0) {
      EXPECT_EQ(toHex(payload), c.payloadHex);
    }
    Result<Bytes> decoded = decodeVeltBlock(payload, uint32_t(block.size()), dictionary);
    ASSERT_TRUE(decoded.hasValue());
    EXPECT_EQ(*decoded, block);
  }
}

// The production parser against the literal one, below the size where the pre-check starts.
TEST(VeltEncodeTest, MatchesTheLiteralParse) {
  const std::function<Bytes(size_t, uint64_t)> shapes[] = {testdata::text, testdata::records, testdata::runs,
                                                           testdata::mixed, testdata::randomBytes};
  const size_t sizes[] = {4, 17, 100, 1000, 5000, 70000, 131071};
  const Bytes dictionaries[] = {{}, Bytes{1, 2, 3}, testdata::text(30000, 7), testdata::records(5000, 8)};
  uint64_t seed = 1;
  for (const auto& shape : shapes) {
    for (size_t size : sizes) {
      Bytes block = shape(size, seed++);
      for (uint8_t level : {0, 1, 2, 3}) {
        for (const Bytes& dictionary : dictionaries) {
          if (size > 5000 && dictionary.size() == 3) continue;
          VeltEncoder encoder(block, level, dictionary);
          Result<Bytes> ours = encoder.encode();
          ASSERT_TRUE(ours.hasValue());
          Bytes expected = reference::Encoder(block, level, dictionary).encode();
          ASSERT_EQ(*ours, expected) << "size " << size << " seed " << seed - 1 << " level " << int(level)
                                     << " dictionary " << dictionary.size();
        }
      }
    }
  }
}

// The production parser against the literal one where patched copies, recent distances and
// look-aheads meet in every combination, at every level.
TEST(VeltEncodeTest, MatchesTheLiteralParseOnNearCopies) {
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    const Bytes block = testdata::nearCopies(seed % 2 == 0 ? 131071 : 40000, seed);
    for (uint8_t level : {0, 1, 2}) {
      Result<Bytes> ours = VeltEncoder(block, level, {}).encode();
      ASSERT_TRUE(ours.hasValue());
      ASSERT_EQ(*ours, reference::Encoder(block, level, {}).encode()) << "seed " << seed << " level " << int(level);
    }
  }
}

// A chain link spans at most 65,535 bytes, and balanced and compact use a head candidate only
// within that span: a copy from exactly that far back is found, one from a byte further is not.
// Zeros between the two copies leave the phrase's slots to the phrase.
TEST(VeltEncodeTest, HeadCandidateAtTheLinkReachAndOnePast) {
  const Bytes phrase = testdata::randomBytes(40, 11);
  for (size_t distance : {65535, 65536}) {
    Bytes block(distance + phrase.size(), 0);
    std::copy(phrase.begin(), phrase.end(), block.begin());
    std::copy(phrase.begin(), phrase.end(), block.begin() + distance);
    for (uint8_t level : {0, 1, 2})
      EXPECT_EQ(encodeOrDie(block, level), reference::Encoder(block, level, {}).encode())
          << "distance " << distance << " level " << int(level);
  }
}

// A look-ahead that defers for a recent-distance copy of 35 bytes or more, whose length takes an
// extension byte, leaves the chain at the next position to be searched there: a shorter chain
// copy that the look-ahead passed over can still cover more bytes per byte spent. Laid out so
// that at i the best is a 4-byte copy from 2,000 back, at i + 1 the copy from the recent distance
// runs 40 bytes, and 101 bytes back 30 of them stand first on the chain, ahead of three 4-byte
// starts that keep the 40-byte original beyond the chain's depth.
TEST(VeltEncodeTest, SearchAfterALookAheadFindsTheShorterCheaperChainCopy) {
  Bytes block = testdata::randomBytes(4200, 9);
  const Bytes phrase = testdata::randomBytes(40, 10);
  const size_t original = 1000, far = 2000, near = 3900, copy = 3980;
  std::copy(phrase.begin(), phrase.end(), block.begin() + original);
  // The 20 bytes before the phrase come again at `copy`, which makes their distance a recent one;
  // the byte between is changed, and the phrase follows at i + 1 = copy + 21.
  std::copy(block.begin() + original - 21, block.begin() + original - 1, block.begin() + copy);
  block[copy + 20] = uint8_t(block[original - 1] ^ 0x55);
  std::copy(phrase.begin(), phrase.end(), block.begin() + copy + 21);
  block[copy + 61] = uint8_t(block[original + 40] ^ 0x55);
  block[far] = block[copy + 20];
  std::copy(phrase.begin(), phrase.begin() + 3, block.begin() + far + 1);
  block[far + 4] = uint8_t(phrase[3] ^ 0x55);
  for (size_t start : {1500, 1600, 1700}) {
    std::copy(phrase.begin(), phrase.begin() + 4, block.begin() + start);
    block[start + 4] = uint8_t(phrase[4] ^ 0x55);
  }
  std::copy(phrase.begin(), phrase.begin() + 30, block.begin() + near);
  block[near + 30] = uint8_t(phrase[30] ^ 0x55);
  EXPECT_EQ(encodeOrDie(block, 1), reference::Encoder(block, 1, {}).encode());
}

// Another dictionary of the same length in the same buffer must not meet the old index.
TEST(VeltEncodeTest, DictionaryReusedInPlaceIsReindexed) {
  Bytes block = testdata::text(20000, 31);
  Bytes dictionary = testdata::text(8192, 32);
  Bytes other = testdata::text(8192, 33);
  ASSERT_FALSE(encodeOrDie(block, 1, dictionary).empty());
  std::copy(other.begin(), other.end(), dictionary.begin());
  Bytes expected = reference::Encoder(block, 1, other).encode();
  EXPECT_EQ(encodeOrDie(block, 1, dictionary), expected);
}

// A thread's tables outlive each encode: what one block, at any level or size, left in them must
// not reach the next payload. Each sequence runs on one thread, checked against the literal parse
// after every step.
TEST(VeltEncodeTest, PayloadsDoNotDependOnEarlierEncodes) {
  struct Step {
    const Bytes* block;
    uint8_t level;
  };
  const Bytes text = testdata::text(131071, 70);
  const Bytes records = testdata::records(131071, 71);
  const Bytes smallText = testdata::text(3000, 72);
  // Repeats of a random stretch 70,000 bytes back, beyond a link's reach, among repeats nearby.
  Bytes farRepeats = testdata::randomBytes(40000, 73);
  const Bytes between = testdata::text(30000, 74);
  farRepeats.insert(farRepeats.end(), between.begin(), between.end());
  farRepeats.insert(farRepeats.end(), farRepeats.begin(), farRepeats.begin() + 40000);
  const std::vector<Step> sequences[] = {
      {{&text, 2}, {&records, 2}, {&smallText, 2}, {&text, 2}},
      {{&records, 2}, {&text, 1}, {&records, 2}, {&smallText, 1}, {&text, 2}},
      {{&text, 1}, {&farRepeats, 2}, {&records, 0}, {&farRepeats, 1}, {&smallText, 2}},
  };
  for (size_t s = 0; s < std::size(sequences); ++s) {
    for (size_t k = 0; k < sequences[s].size(); ++k) {
      const Step& step = sequences[s][k];
      Bytes expected = reference::Encoder(*step.block, step.level, {}).encode();
      ASSERT_EQ(encodeOrDie(*step.block, step.level), expected) << "sequence " << s << " step " << k;
    }
  }
}

// Pipeline workers encode and exit all the time: their scratch must neither change a payload nor
// outlive the thread in a way that touches freed memory when the thread ends.
TEST(VeltEncodeTest, ShortLivedThreadsEncodeAsTheCallerDoes) {
  struct Job {
    Bytes block;
    Bytes dictionary;
    uint8_t level;
  };
  std::vector<Job> jobs;
  for (uint64_t k = 0; k < 4; ++k) {
    jobs.push_back(Job{testdata::text(12000 + 5000 * k, 40 + k), {}, uint8_t(k % 3)});
    jobs.push_back(Job{testdata::mixed(9000 + 3000 * k, 50 + k), testdata::text(4096, 60 + k), uint8_t(k % 3)});
  }
  std::vector<Bytes> expected;
  for (const Job& job : jobs) expected.push_back(encodeOrDie(job.block, job.level, job.dictionary));

  for (int round = 0; round < 25; ++round) {
    std::vector<Bytes> got(jobs.size());
    std::vector<std::thread> threads;
    for (size_t j = 0; j < jobs.size(); ++j) {
      threads.emplace_back([&, j] {
        Result<Bytes> encoded = veltEncodeWithDictionary(jobs[j].block, jobs[j].level, jobs[j].dictionary);
        if (encoded.hasValue()) got[j] = std::move(encoded).value();
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t j = 0; j < jobs.size(); ++j) ASSERT_EQ(got[j], expected[j]) << "round " << round << " job " << j;
  }
}

// Token kinds of a payload, in order.
std::vector<VeltTokenKind> tokenKinds(const Bytes& payload) {
  ByteReader reader(payload);
  uint64_t tokenSize = *readVarint(reader);
  readVarint(reader);
  readVarint(reader);
  ByteReader tokens(payload.data() + reader.pos, size_t(tokenSize));
  std::vector<VeltTokenKind> kinds;
  while (!tokens.atEnd()) {
    uint8_t byte = *tokens.readU8();
    VeltTokenKind kind = VeltTokenKind(byte & kVeltKindMask);
    kinds.push_back(kind);
    if ((byte >> kVeltKindBits) == kVeltExtendedLengthCode) readVarint(tokens);
    if (kind == VeltTokenKind::rep) tokens.readU8();
    if (kind == VeltTokenKind::patch) {
      uint64_t edits = *readVarint(tokens);
      for (uint64_t e = 0; e < edits; ++e) readVarint(tokens);
    }
  }
  return kinds;
}

TEST(VeltEncodeTest, ParseChoices) {
  using K = VeltTokenKind;
  // Where 4 equal bytes start, the run is taken although a 20-byte match starts there too.
  Bytes runFirst = {'x', 'y', 'z', 'w', 'Q', 'Q', 'Q', 'Q', 'Q', 'Q', 'r', 's', 't', 'u', 'v', 'w', 'a', 'b', 'c', 'd'};
  Bytes runBlock = runFirst;
  runBlock.insert(runBlock.end(), runFirst.begin(), runFirst.end());
  EXPECT_EQ(tokenKinds(encodeOrDie(runBlock, 0)), (std::vector<K>{K::literalRun, K::run, K::literalRun, K::match}));

  // Records with scattered single-byte differences call for patches, except at level 0.
  Bytes records = testdata::records(60000, 4);
  for (uint8_t level : {0, 1, 2}) {
    std::vector<K> kinds = tokenKinds(encodeOrDie(records, level));
    bool anyPatch = std::find(kinds.begin(), kinds.end(), K::patch) != kinds.end();
    EXPECT_EQ(anyPatch, level != 0) << int(level);
  }

  // A dictionary copy covers the block when the dictionary holds it.
  Bytes dictionary = testdata::randomBytes(10000, 5);
  Bytes fromDictionary(dictionary.begin() + 1000, dictionary.begin() + 1400);
  EXPECT_EQ(tokenKinds(encodeOrDie(fromDictionary, 1, dictionary)), std::vector<K>{K::dict});
}

}  // namespace
}  // namespace tolzeb
