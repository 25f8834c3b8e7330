// The streaming LZMA and LZMA2 readers give the whole-buffer decoders' bytes and failures, however
// the input arrives and however small the pieces asked for.
#include "codecs/lzma/lzma_stream_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "codecs/lzma/lzma.h"
#include "tests/codecs/lzma/lzma_stream_builder.h"
#include "tests/codecs/lzma/lzma_test_data.h"

namespace tolzeb {
namespace {

using testdata::LzmaStreamBuilder;
using testdata::noiseBytes;
using testdata::textBytes;

// Passed where the refusal test passes 32 MiB; at 2^40 bytes it is far above any window these
// tests make, so only the stream's contents can make a reader fail.
constexpr uint64_t kNoLimit = uint64_t(1) << 40;

// Hands the stream over at most `piece` bytes at a time.
InflateInput inPieces(const Bytes& stream, size_t piece) {
  // The stream is captured by reference and must outlive the returned input; offset lives in the
  // mutable lambda, so each call resumes where the last one stopped and returns 0 once every byte
  // is handed over.
  return InflateInput([&stream, piece, offset = size_t(0)](uint8_t* buffer, size_t capacity) mutable -> Result<size_t> {
    // The smallest of the three bounds wins: with capacity 4096, piece 7 and 10 bytes left, 7
    // bytes go out, then 3, then 0.
    const size_t n = std::min({capacity, piece, stream.size() - offset});
    std::memcpy(buffer, stream.data() + offset, n);
    offset += n;
    return n;
  });
}

// Asks for at most `piece` bytes per read and stops at the first read that returns 0, so the
// output size tests how the reader splits its output, not the input.
Result<Bytes> readAll(LzmaStreamReader& reader, size_t piece) {
  Bytes out, buffer(piece);
  for (;;) {
    // A failed read leaves the loop with that failure, which is what the malformed-stream tests
    // compare against the whole-buffer decoder.
    TOLZEB_ASSIGN_OR_RETURN(const size_t got, reader.read(buffer.data(), piece));
    if (got == 0) return out;
    out.insert(out.end(), buffer.begin(), buffer.begin() + ptrdiff_t(got));
  }
}

Result<Bytes> streamLzma(const Bytes& stream, const LzmaProperties& properties, uint64_t declared, size_t inputPiece,
                         size_t outputPiece) {
  // The input is a local that the reader is built from, and the reader is used up before the
  // function returns.
  InflateInput input = inPieces(stream, inputPiece);
  TOLZEB_ASSIGN_OR_RETURN(LzmaStreamReader reader, LzmaStreamReader::lzma(input, properties, declared, kNoLimit));
  return readAll(reader, outputPiece);
}

Result<Bytes> streamLzma2(const Bytes& stream, uint32_t dictionarySize, uint64_t cap, size_t inputPiece,
                          size_t outputPiece) {
  InflateInput input = inPieces(stream, inputPiece);
  TOLZEB_ASSIGN_OR_RETURN(LzmaStreamReader reader, LzmaStreamReader::lzma2(input, dictionarySize, cap, kNoLimit));
  return readAll(reader, outputPiece);
}

struct Pieces {
  size_t input, output;
};
// One byte each way, odd sizes that straddle chunk and window edges, output smaller than input,
// and pieces larger than any stream here.
const Pieces kPieces[] = {{1, 1}, {7, 4093}, {70000, 300}, {1 << 20, 1 << 20}};

TEST(LzmaStreamReaderTest, Lzma2GivesTheEncodedBytesInAnyPieces) {
  // Text spans several 2 MiB chunks; random bytes become stored chunks.
  const Bytes inputs[] = {textBytes(5 << 20, 1), noiseBytes(200000, 2), Bytes{}};
  for (const Bytes& data : inputs) {
    uint32_t dictionarySize = 0;
    const Bytes packed = *lzma2Encode(data.data(), data.size(), 1, dictionarySize);
    for (const Pieces& p : kPieces) {
      // The 5 MiB text would take millions of one-byte reads, so it runs only with the larger
      // output pieces.
      if (p.output == 1 && data.size() > 300000) continue;  // a byte at a time only where it is quick
      SCOPED_TRACE(::testing::Message() << data.size() << " in " << p.input << ", out " << p.output);
      // The cap is exactly the data size, so a reader that produced even one byte too many would
      // fail here.
      Result<Bytes> out = streamLzma2(packed, dictionarySize, data.size(), p.input, p.output);
      ASSERT_TRUE(out.hasValue()) << std::string(out.failure().message.begin(), out.failure().message.end());
      EXPECT_TRUE(*out == data);
    }
  }
}

// A dictionary far smaller than the output: matches reach back across the window's wrap. A match
// from nearly a window back reads bytes just ahead of the ones it writes (4000 and 4090 back).
TEST(LzmaStreamReaderTest, LzmaWrapsAWindowSmallerThanTheOutput) {
  LzmaStreamBuilder builder;
  builder.literals(noiseBytes(4096, 3));
  for (int i = 0; i < 60; ++i)
    builder.match(273, 4095).literal(uint8_t(i)).match(100 + i, uint32_t(i * 61)).repeat(1, 5).match(273, 4000).match(
        40, 4090);
  const LzmaStreamBuilder::Built built = builder.build();
  // The last field is the dictionary size, 4096 bytes, far below the 4096 literals plus 60 rounds
  // of roughly 700 matched bytes.
  const LzmaProperties properties{3, 0, 2, 4096};
  // Decoding the whole buffer first confirms the built stream is valid, so a mismatch below lies
  // in the streaming reader.
  const Bytes whole =
      *lzmaDecode(built.stream.data(), built.stream.size(), properties, built.output.size(), built.output.size());
  ASSERT_TRUE(whole == built.output);
  for (const Pieces& p : kPieces) {
    Result<Bytes> out = streamLzma(built.stream, properties, built.output.size(), p.input, p.output);
    ASSERT_TRUE(out.hasValue());
    EXPECT_TRUE(*out == built.output) << p.input << " " << p.output;
  }
}

// Each malformed stream fails as the whole-buffer decoder fails it.
TEST(LzmaStreamReaderTest, MalformedLzmaFailsAsTheWholeDecoderDoes) {
  auto truncated = LzmaStreamBuilder().literals(noiseBytes(2000, 32)).finish();
  // Halving the stream cuts it inside the literals, well before the 2000 declared bytes are
  // produced.
  truncated.resize(truncated.size() / 2);
  LzmaStreamBuilder farBack;
  // 4097 literals, then a match 4096 back, decoded with a 4096-byte dictionary in its case.
  farBack.literals(noiseBytes(4097, 31)).match(2, 4096);
  struct Case {
    const char* name;
    Bytes stream;
    uint32_t dictionarySize;
    uint64_t declaredSize;
  };
  const Case cases[] = {
      {"four bytes", {0, 0, 0, 0}, 0, 1},
      {"nonzero first byte", {1, 0, 0, 0, 0, 0}, 0, 1},
      {"repeat first", LzmaStreamBuilder().repeat(0, 2).finish(), 0, 2},
      {"short repeat first", LzmaStreamBuilder().shortRepeat().finish(), 0, 1},
      {"match as far back as the output", LzmaStreamBuilder().literal('a').match(2, 1).finish(), 0, 3},
      {"match beyond the dictionary", farBack.finish(), 4096, 4099},
      {"end marker before declared end", LzmaStreamBuilder().literals({'a', 'b'}).endMarker().finish(), 0, 5},
      {"match past declared length", LzmaStreamBuilder().literal('a').match(5, 0).finish(), 0, 4},
      {"truncated", truncated, 0, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LzmaProperties properties{3, 0, 2, c.dictionarySize};
    Result<Bytes> whole = lzmaDecode(c.stream.data(), c.stream.size(), properties, c.declaredSize, kNoLimit);
    // Each case must first fail as a whole buffer, otherwise comparing the failures below would
    // pass without testing anything.
    ASSERT_TRUE(whole.failed());
    for (const Pieces& p : kPieces) {
      Result<Bytes> streamed = streamLzma(c.stream, properties, c.declaredSize, p.input, p.output);
      ASSERT_TRUE(streamed.failed());
      // Both the status code and the exact message must match, at every input and output piece
      // size.
      EXPECT_EQ(streamed.failure().code, whole.failure().code);
      EXPECT_EQ(streamed.failure().message, whole.failure().message);
    }
  }
}

TEST(LzmaStreamReaderTest, MalformedLzma2FailsAsTheWholeDecoderDoes) {
  const Bytes data = textBytes(100000, 4);
  uint32_t dictionarySize = 0;
  const Bytes packed = *lzma2Encode(data.data(), data.size(), 6, dictionarySize);
  Bytes cut(packed.begin(), packed.begin() + ptrdiff_t(packed.size() / 2));
  Bytes reserved = packed;
  // Only the first control byte changes, to 0x03; the rest of the stream stays valid.
  reserved[0] = 0x03;
  struct Case {
    const char* name;
    Bytes stream;
    uint64_t cap;
  };
  const Case cases[] = {
      {"cut in the middle", cut, data.size()},
      {"reserved control byte", reserved, data.size()},
      {"more than the cap", packed, data.size() - 1},
      {"stored chunk past the end", {0x01, 0x00, 0x09, 'a', 'b'}, 100},
      {"chunk without properties", {0x80, 0x00, 0x00, 0x00, 0x05, 0, 0, 0, 0, 0, 0}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Bytes> whole = lzma2Decode(c.stream.data(), c.stream.size(), dictionarySize, c.cap);
    ASSERT_TRUE(whole.failed());
    for (const Pieces& p : kPieces) {
      Result<Bytes> streamed = streamLzma2(c.stream, dictionarySize, c.cap, p.input, p.output);
      ASSERT_TRUE(streamed.failed());
      EXPECT_EQ(streamed.failure().code, whole.failure().code);
      EXPECT_EQ(streamed.failure().message, whole.failure().message);
    }
  }
}

// The window is the smaller of the dictionary and the output, and the limit refuses it up front.
TEST(LzmaStreamReaderTest, AWindowAboveTheLimitIsRefusedWithCode8) {
  const Bytes stream = LzmaStreamBuilder().literals({'a', 'b', 'c'}).finish();
  struct Case {
    uint32_t dictionarySize;
    uint64_t outputSize;
    bool refused;
  };
  // The window is the smaller of dictionary and output: 64 MiB with 3 bytes of output gives 3
  // bytes, accepted; 64 MiB with 48 MiB gives 48 MiB, above 32 MiB; 1 MiB with 2^36 gives 1 MiB,
  // accepted; 0xFFFFFFFF gives nearly 4 GiB, refused.
  const Case cases[] = {{64u << 20, 3, false},
                        {64u << 20, 48u << 20, true},
                        {1u << 20, uint64_t(1) << 36, false},
                        {0xFFFFFFFF, uint64_t(1) << 36, true}};
  for (const Case& c : cases) {
    InflateInput input = InflateInput::over(stream.data(), stream.size());
    Result<LzmaStreamReader> lzma2 = LzmaStreamReader::lzma2(input, c.dictionarySize, c.outputSize, 32u << 20);
    Result<LzmaStreamReader> lzma = LzmaStreamReader::lzma(input, {3, 0, 2, c.dictionarySize}, c.outputSize, 32u << 20);
    // The LZMA2 and LZMA readers must agree on each case, both in refusing and in the code and
    // message they refuse with.
    for (Result<LzmaStreamReader>* reader : {&lzma2, &lzma}) {
      EXPECT_EQ(reader->failed(), c.refused) << c.dictionarySize << " " << c.outputSize;
      if (c.refused) {
        EXPECT_EQ(reader->failure().code, StatusCode::resource_limit);
        // The failure message is a wide string and must name the 32 MiB limit passed in.
        EXPECT_NE(reader->failure().message.find(L"more than the memory limit of 32 MiB"), std::wstring::npos);
      }
    }
  }
}

}  // namespace
}  // namespace tolzeb
