#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <string>
#include <tuple>

#include "codecs/crc32.h"
#include "codecs/lzma/lzma.h"
#include "codecs/lzma/lzma_encoder.h"
#include "support/hex_text.h"
#include "tests/codecs/lzma/lzma_test_data.h"

namespace tolzeb {
namespace {

using testdata::binaryBytes;
using testdata::noiseBytes;
using testdata::readChunks;
using testdata::textBytes;
using testing::concat;

// Each shape's stream at levels 1, 6 and 9, as the encoder wrote it before any work on its speed:
// however it changes inside, it must give exactly these bytes.
struct KnownStream {
  uint32_t size;
  uint32_t crc;
};

struct Lzma2Input {
  const char* name;
  std::vector<uint8_t> (*make)();
  KnownStream streams[3];
};

using Data = std::vector<uint8_t>;

const Lzma2Input kLzma2Inputs[] = {
    {"empty", [] { return Data{}; }, {{1, 0xD202EF8D}, {1, 0xD202EF8D}, {1, 0xD202EF8D}}},
    {"one byte", [] { return Data{0x42}; }, {{5, 0x390DF32A}, {5, 0x390DF32A}, {5, 0x390DF32A}}},
    {"two bytes",
     [] {
       return Data{0x00, 0x00};
     },
     {{6, 0xC2221563}, {6, 0xC2221563}, {6, 0xC2221563}}},
    {"run of zeros", [] { return Data(300000, 0); }, {{119, 0xCAFD4440}, {119, 0xCAFD4440}, {119, 0xCAFD4440}}},
    {"short text", [] { return textBytes(1000, 20); }, {{379, 0x4A44DA8B}, {379, 0x4A44DA8B}, {379, 0x4A44DA8B}}},
    {"alternating",
     [] {
       Data v(70000);
       for (size_t i = 0; i < v.size(); ++i) v[i] = "ab"[i & 1];
       return v;
     },
     {{88, 0x125AE72E}, {88, 0x125AE72E}, {88, 0x125AE72E}}},
    {"text", [] { return textBytes(200000, 1); }, {{44852, 0xFEE3ABF1}, {38094, 0xA9675C48}, {37187, 0x477D4AFE}}},
    {"binary records",
     [] { return binaryBytes(300000, 2); },
     {{102833, 0x45AABBBA}, {104065, 0xF0AA0FB2}, {102391, 0x7F02FFFB}}},
    {"random, stored chunks",
     [] { return noiseBytes(150000, 3); },
     {{150010, 0x6F02BA9C}, {150010, 0x6F02BA9C}, {150010, 0x6F02BA9C}}},
    {"random then its repeat",
     [] {
       const Data random100k = noiseBytes(100 << 10, 7);
       return concat({random100k, random100k});
     },
     {{103022, 0x5471C075}, {103022, 0x5471C075}, {103022, 0x5471C075}}},
    {"text, random, text",
     [] {
       return concat({textBytes(90000, 4), noiseBytes(140000, 5), textBytes(90000, 4)});
     },
     {{161724, 0xF83BFE94}, {158710, 0x1FD09120}, {158343, 0x100C476A}}},
    {"exactly 2 MiB",
     [] { return textBytes(2 << 20, 6); },
     {{466215, 0x84391E96}, {396276, 0xA405751C}, {384443, 0xE77DD637}}},
    {"2 MiB and one byte",
     [] { return textBytes((2 << 20) + 1, 6); },
     {{466217, 0x8DF3E1BB}, {396277, 0xF7A8EF6B}, {384444, 0x5F92545B}}},
    {"several MiB mixed",
     [] {
       return concat({textBytes(2500000, 8), binaryBytes(1500000, 9), noiseBytes(300000, 10), textBytes(1000000, 8)});
     },
     {{1599516, 0x94B1DA62}, {1493823, 0x0993A2D1}, {1465792, 0x7AF99EB7}}},
};

// The stream's framing follows the encoder's rules: E0 or 01 first, C0 right after stored chunks,
// 80 or 02 otherwise, chunk sizes inside their header limits, one end byte.
void expectWellFramed(const std::vector<uint8_t>& stream, size_t inputSize) {
  bool ok = false;
  const auto chunks = readChunks(stream, ok);
  ASSERT_TRUE(ok);
  uint64_t covered = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const auto& c = chunks[i];
    const bool previousStored = i > 0 && chunks[i - 1].control < 0x80;
    if (c.control < 0x80) {
      EXPECT_EQ(c.control, i == 0 ? 1 : 2) << "chunk " << i;
      EXPECT_LE(c.unpackedSize, 0x10000u);
    } else {
      EXPECT_EQ(c.control, i == 0 ? 0xE0 : previousStored ? 0xC0 : 0x80) << "chunk " << i;
      EXPECT_LE(c.unpackedSize, 2u << 20);
      EXPECT_LE(c.packedSize, 0x10000u);
    }
    covered += c.unpackedSize;
  }
  EXPECT_EQ(covered, inputSize);
}

// One test per shape and level, so that the slow ones spread over the test shards.
class Lzma2RoundTripTest : public ::testing::TestWithParam<std::tuple<size_t, int>> {};

TEST_P(Lzma2RoundTripTest, GivesTheKnownStreamAndDecodesBack) {
  const auto [shapeIndex, level] = GetParam();
  const Lzma2Input& shape = kLzma2Inputs[shapeIndex];
  const Data data = shape.make();
  uint32_t dictionarySize = 0;
  Result<Bytes> stream = lzma2Encode(data.data(), data.size(), level, dictionarySize);
  ASSERT_TRUE(stream.hasValue());
  const KnownStream& known = shape.streams[level == 1 ? 0 : level == 6 ? 1 : 2];
  EXPECT_EQ(stream->size(), known.size);
  EXPECT_EQ(crc32(0, stream->data(), stream->size()), known.crc);
  expectWellFramed(*stream, data.size());
  Result<Bytes> decoded = lzma2Decode(stream->data(), stream->size(), dictionarySize, data.size() + 1);
  ASSERT_TRUE(decoded.hasValue()) << std::string(decoded.failure().message.begin(), decoded.failure().message.end());
  EXPECT_TRUE(*decoded == data);

  // Read in pieces into a window of the dictionary and little more, which slides wherever the
  // block is longer, with the match finder's tables as small as they go: the same stream.
  size_t read = 0;
  const Lzma2Read reader = [&](uint8_t* destination, size_t size) {
    EXPECT_LE(read + size, data.size());
    std::copy_n(data.begin() + ptrdiff_t(read), size, destination);
    read += size;
    return Status();
  };
  Bytes streamed;
  const Lzma2Write append = [&](const uint8_t* bytes, size_t size) {
    streamed.insert(streamed.end(), bytes, bytes + size);
    return Status();
  };
  LzmaEncoderInput window(data.size(), reader, dictionarySize, 0);
  Result<uint64_t> streamedSize = lzma2EncodeInput(window, level, append, {}, 0);
  ASSERT_TRUE(streamedSize.hasValue());
  EXPECT_EQ(*streamedSize, streamed.size());
  EXPECT_TRUE(streamed == *stream);

  // The same with searches on other threads.
  read = 0;
  streamed.clear();
  LzmaEncoderInput threadedWindow(data.size(), reader, dictionarySize, 0);
  ASSERT_TRUE(lzma2EncodeInput(threadedWindow, level, append, {}, 0, kLzma2MostSearchThreads).hasValue());
  EXPECT_TRUE(streamed == *stream);
}

std::string roundTripName(const ::testing::TestParamInfo<std::tuple<size_t, int>>& info) {
  std::string name;
  for (const char c : std::string(kLzma2Inputs[std::get<0>(info.param)].name))
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name + "AtLevel" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryShapeAtEveryLevel, Lzma2RoundTripTest,
                         ::testing::Combine(::testing::Range(size_t(0), std::size(kLzma2Inputs)),
                                            ::testing::Values(1, 6, 9)),
                         roundTripName);

TEST(Lzma2EncodeTest, CompressesWhatRepeatsAndStoresWhatDoesNot) {
  uint32_t dictionarySize = 0;
  const auto text = textBytes(1 << 20, 11);
  Result<Bytes> packedText = lzma2Encode(text.data(), text.size(), 6, dictionarySize);
  ASSERT_TRUE(packedText.hasValue());
  EXPECT_LT(packedText->size(), text.size() / 3);

  // Random bytes: stored chunks only, each costing its 3-byte header.
  const auto random = noiseBytes(200000, 12);
  Result<Bytes> packedRandom = lzma2Encode(random.data(), random.size(), 6, dictionarySize);
  ASSERT_TRUE(packedRandom.hasValue());
  bool ok = false;
  const auto chunks = readChunks(*packedRandom, ok);
  for (const auto& c : chunks) EXPECT_LT(c.control, 0x80);
  EXPECT_EQ(packedRandom->size(), random.size() + 3 * chunks.size() + 1);

  // A repeat of stored bytes is coded by matches into them, under a C0 chunk.
  const auto repeated = concat({random, random});
  Result<Bytes> packedRepeat = lzma2Encode(repeated.data(), repeated.size(), 1, dictionarySize);
  ASSERT_TRUE(packedRepeat.hasValue());
  EXPECT_LT(packedRepeat->size(), random.size() + 2000);
  const auto repeatChunks = readChunks(*packedRepeat, ok);
  ASSERT_GE(repeatChunks.size(), 2u);
  EXPECT_EQ(repeatChunks.back().control, 0xC0);
}

TEST(Lzma2EncodeTest, KnownStreams) {
  // Made by an independent model of the encoder and checked with a peer decoder.
  struct Case {
    const char* name;
    std::vector<uint8_t> input;
    std::string streamHexPrefix;
    size_t streamSize;
  };
  const Case cases[] = {
      {"empty", {}, "00", 1},
      {"one byte", {'a'}, "0100006100", 5},
      {"ababab", {'a', 'b', 'a', 'b', 'a', 'b'}, "01000561626162616200", 10},
      {"5000 zeros", std::vector<uint8_t>(5000, 0), "e01387001e5d00", 38},
  };
  for (const Case& c : cases) {
    for (int level : {1, 6, 9}) {
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
      uint32_t dictionarySize = 0;
      Result<Bytes> stream = lzma2Encode(c.input.data(), c.input.size(), level, dictionarySize);
      ASSERT_TRUE(stream.hasValue());
      EXPECT_EQ(stream->size(), c.streamSize);
      EXPECT_EQ(testing::toHex(*stream).substr(0, c.streamHexPrefix.size()), c.streamHexPrefix);
      EXPECT_EQ(stream->back(), 0);
    }
  }
}

TEST(Lzma2EncodeTest, ReportsTheDictionarySizeForTheInput) {
  struct Case {
    size_t size;
    int level;
    uint32_t dictionarySize;
  };
  const Case cases[] = {
      {0, 6, 4096},           {1, 1, 4096},           {4095, 9, 4096},        {4096, 6, 4096},
      {4097, 6, 4096},        {100000, 6, 65536},     {3 << 20, 1, 1u << 20}, {3 << 20, 6, 2u << 20},
      {3 << 20, 9, 2u << 20}, {3 << 20, 0, 1u << 20}, {3 << 20, 3, 2u << 20}, {3 << 20, 12, 2u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes at level " + std::to_string(c.level));
    const std::vector<uint8_t> zeros(c.size, 0);
    uint32_t dictionarySize = 0;
    Result<Bytes> stream = lzma2Encode(zeros.data(), zeros.size(), c.level, dictionarySize);
    ASSERT_TRUE(stream.hasValue());
    EXPECT_EQ(dictionarySize, c.dictionarySize);
  }
}

TEST(Lzma2EncodeTest, RefusesBadArguments) {
  // The size guard runs before any byte is read, so a one-byte buffer can stand for a huge one.
  static const uint8_t stand_in = 0;
  struct Case {
    const uint8_t* data;
    size_t size;
    StatusCode code;
    std::wstring message;
  };
  const Case cases[] = {
      {nullptr, 1, StatusCode::invalid_argument, L"lzma2Encode: null input"},
      {&stand_in, size_t(0x80000001), StatusCode::resource_limit,
       L"lzma2Encode: block is larger than this encoder handles"},
  };
  for (const Case& c : cases) {
    uint32_t dictionarySize = 12345;
    Result<Bytes> stream = lzma2Encode(c.data, c.size, 6, dictionarySize);
    ASSERT_TRUE(stream.failed());
    EXPECT_EQ(stream.failure().code, c.code);
    EXPECT_EQ(stream.failure().message, c.message);
    EXPECT_EQ(dictionarySize, 12345u);
  }
  uint32_t dictionarySize = 0;
  Result<Bytes> empty = lzma2Encode(nullptr, 0, 6, dictionarySize);
  ASSERT_TRUE(empty.hasValue());
  EXPECT_EQ(*empty, Bytes{0x00});
  EXPECT_EQ(dictionarySize, 4096u);
}

TEST(Lzma2EncodeTest, SameInputGivesSameStream) {
  const auto data = concat({textBytes(300000, 13), binaryBytes(100000, 14)});
  uint32_t d1 = 0, d2 = 0;
  Result<Bytes> a = lzma2Encode(data.data(), data.size(), 9, d1);
  Result<Bytes> b = lzma2Encode(data.data(), data.size(), 9, d2);
  ASSERT_TRUE(a.hasValue() && b.hasValue());
  EXPECT_TRUE(*a == *b);
  EXPECT_EQ(d1, d2);
}

// Searches on other threads give the stream one thread gives, however far they run ahead and
// fall behind: on noise of few symbols (coded as literals, mostly, with some matches), where the
// searches go to the other threads, past the dictionary, where the fine links are reused.
TEST(Lzma2EncodeTest, SearchThreadsLeaveTheStreamAsItIs) {
  Data data = noiseBytes(3 << 20, 21);
  testdata::Lcg rng(22);
  for (uint8_t& byte : data) byte %= 200;
  for (size_t at = 4096; at + 300 < data.size(); at += 20000 + rng.next() % 20000) {
    const size_t back = 1 + rng.next() % std::min<size_t>(at, 3u << 20);
    std::copy_n(data.begin() + ptrdiff_t(at - back), 5 + rng.next() % 200, data.begin() + ptrdiff_t(at));
  }
  const auto encode = [&](int level, uint32_t threads) {
    uint32_t dictionarySize = 0;
    size_t read = 0;
    const Lzma2Read reader = [&](uint8_t* destination, size_t size) {
      std::copy_n(data.begin() + ptrdiff_t(read), size, destination);
      read += size;
      return Status();
    };
    Bytes stream;
    const Lzma2Write append = [&](const uint8_t* bytes, size_t size) {
      stream.insert(stream.end(), bytes, bytes + size);
      return Status();
    };
    EXPECT_TRUE(
        lzma2EncodeStream(data.size(), level, reader, append, dictionarySize, {}, UINT64_MAX, threads).hasValue());
    return stream;
  };
  for (const int level : {1, 6}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const Bytes alone = encode(level, 0);
    EXPECT_LT(alone.size(), data.size());
    for (const uint32_t threads : {1u, kLzma2MostSearchThreads})
      EXPECT_TRUE(encode(level, threads) == alone) << threads;
  }
}

// A block taken in pieces ends at the first failure to read it or to take its stream, with that
// failure as it was.
TEST(Lzma2EncodeTest, StreamedBlockStopsAtTheFirstFailure) {
  const Data data = concat({textBytes(600000, 17), noiseBytes(300000, 18)});
  const struct {
    const char* name;
    int failingRead;   // 0: none
    int failingWrite;  // 0: none
  } cases[] = {{"first read", 1, 0}, {"a later read", 2, 0}, {"first write", 0, 1}, {"a later write", 0, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int reads = 0, writes = 0;
    size_t offset = 0;
    const Lzma2Read reader = [&](uint8_t* destination, size_t size) {
      if (++reads == c.failingRead) return Status(StatusCode::io_failure, L"cannot read");
      std::copy_n(data.begin() + ptrdiff_t(offset), size, destination);
      offset += size;
      return Status();
    };
    const Lzma2Write writer = [&](const uint8_t*, size_t) {
      if (++writes == c.failingWrite) return Status(StatusCode::io_failure, L"cannot write");
      return Status();
    };
    // A window of 64 KiB beside the dictionary of 512 KiB: the block is read in several pieces.
    LzmaEncoderInput window(data.size(), reader, 1u << 19, 0);
    Result<uint64_t> encoded = lzma2EncodeInput(window, 6, writer, {});
    ASSERT_TRUE(encoded.failed());
    EXPECT_EQ(encoded.failure().code, StatusCode::io_failure);
    EXPECT_EQ(encoded.failure().message, c.failingRead != 0 ? L"cannot read" : L"cannot write");
    EXPECT_EQ(c.failingRead != 0 ? reads : writes, c.failingRead != 0 ? c.failingRead : c.failingWrite);
  }
}

// The watch hears the position every 256 KiB and the end; it never changes the stream, and a
// false answer stops the encoding right there.
TEST(Lzma2EncodeTest, WatchHearsProgressAndStops) {
  const auto data = concat({textBytes(900000, 15), binaryBytes(300000, 16)});
  uint32_t plainDictionary = 0;
  Result<Bytes> plain = lzma2Encode(data.data(), data.size(), 6, plainDictionary);
  ASSERT_TRUE(plain.hasValue());

  std::vector<uint64_t> heard;
  uint32_t dictionarySize = 0;
  Result<Bytes> watched = lzma2Encode(data.data(), data.size(), 6, dictionarySize, [&](uint64_t encoded) {
    heard.push_back(encoded);
    return true;
  });
  ASSERT_TRUE(watched.hasValue());
  EXPECT_TRUE(*watched == *plain);
  ASSERT_EQ(heard.size(), 5u);  // at 256, 512, 768 and 1024 KiB (or a match later), and at the end
  for (size_t i = 0; i + 1 < heard.size(); ++i) {
    EXPECT_GE(heard[i], (i + 1) * kLzma2WatchInterval);
    EXPECT_LT(heard[i], (i + 1) * kLzma2WatchInterval + 273);
  }
  EXPECT_EQ(heard.back(), data.size());

  int calls = 0;
  Result<Bytes> stopped = lzma2Encode(data.data(), data.size(), 6, dictionarySize, [&](uint64_t) {
    ++calls;
    return false;
  });
  ASSERT_TRUE(stopped.failed());
  EXPECT_EQ(stopped.failure().code, StatusCode::canceled);
  EXPECT_EQ(stopped.failure().message, L"Compression canceled");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tolzeb
