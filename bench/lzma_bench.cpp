// Single-thread throughput and ratio of the LZMA2 encoder at levels 1, 6 and 9, and of the LZMA2
// decoder (whole buffer, and in 1 MiB pieces through the stream reader), each file compressed as
// one block as the 7z writer does with a folder. Each figure is
// the best of --repeat runs.
// Usage: lzma_bench [--repeat n] [--levels 1,6,9] file...
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/crc32.h"
#include "codecs/lzma/lzma.h"
#include "codecs/lzma/lzma_stream_reader.h"

using namespace tolzeb;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Decodes through the stream reader in 1 MiB pieces, as the 7z reader does; false unless it gives
// back `expected`.
bool decodeInPieces(const Bytes& stream, uint32_t dictionarySize, const std::vector<uint8_t>& expected) {
  InflateInput input = InflateInput::over(stream.data(), stream.size());
  Result<LzmaStreamReader> reader = LzmaStreamReader::lzma2(input, dictionarySize, expected.size(), expected.size());
  if (reader.failed()) return false;
  std::vector<uint8_t> piece(size_t(1) << 20);
  size_t at = 0;
  for (;;) {
    Result<size_t> got = reader->read(piece.data(), piece.size());
    if (got.failed() || *got > expected.size() - at) return false;
    if (*got == 0) return at == expected.size();
    if (!std::equal(piece.begin(), piece.begin() + ptrdiff_t(*got), expected.begin() + ptrdiff_t(at))) return false;
    at += *got;
  }
}

// "1,6" -> {1, 6}.
std::vector<int> parseLevels(const char* text) {
  std::vector<int> levels;
  char* end = nullptr;
  for (const char* p = text; *p != 0; p = *end == ',' ? end + 1 : end) {
    levels.push_back(int(std::strtol(p, &end, 10)));
    if (end == p) break;
  }
  return levels;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 1;
  std::vector<int> levels = {1, 6, 9};
  int first = 1;
  for (; first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0; first += 2) {
    if (std::strcmp(argv[first], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[first + 1]));
    if (std::strcmp(argv[first], "--levels") == 0) levels = parseLevels(argv[first + 1]);
  }
  for (int i = first; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    const double megabytes = double(data.size()) / 1e6;
    std::printf("%s: %zu bytes\n", argv[i], data.size());
    for (int level : levels) {
      uint32_t dictionarySize = 0;
      Result<Bytes> stream = Bytes();
      double compressSeconds = 1e30, decompressSeconds = 1e30;
      for (int run = 0; run < repeat; ++run) {
        double start = now();
        stream = lzma2Encode(data.data(), data.size(), level, dictionarySize);
        compressSeconds = std::min(compressSeconds, now() - start);
        if (stream.failed()) {
          std::fprintf(stderr, "encode failed\n");
          return 1;
        }
      }
      for (int run = 0; run < repeat; ++run) {
        const double start = now();
        Result<Bytes> decoded = lzma2Decode(stream->data(), stream->size(), dictionarySize, data.size());
        decompressSeconds = std::min(decompressSeconds, now() - start);
        if (decoded.failed() || *decoded != data) {
          std::fprintf(stderr, "round trip failed\n");
          return 1;
        }
      }
      double pieceSeconds = 1e30;
      for (int run = 0; run < repeat; ++run) {
        const double start = now();
        if (!decodeInPieces(*stream, dictionarySize, data)) {
          std::fprintf(stderr, "round trip through the stream reader failed\n");
          return 1;
        }
        pieceSeconds = std::min(pieceSeconds, now() - start);
      }
      // The CRC shows that a change to the encoder kept its bytes.
      std::printf(
          "  level %d: %10zu bytes  ratio %.3f  compress %6.2f MB/s  decompress %6.1f MB/s  in pieces %6.1f MB/s  "
          "crc %08X\n",
          level, stream->size(), double(data.size()) / double(stream->size()), megabytes / compressSeconds,
          megabytes / decompressSeconds, megabytes / pieceSeconds, unsigned(crc32(0, stream->data(), stream->size())));
    }
  }
  return 0;
}
