// Single-thread speed of the LZMA2 decoder on a raw LZMA2 stream made by another program, so ours
// and the peer decode the very same bytes. Both of our roads are timed: the whole-buffer decoder and
// the stream reader handing out 1 MiB pieces, as the 7z reader uses it. Best of --repeat runs.
// Usage: lzma_decode_bench [--repeat n] [--only whole|stream] dictionary-size stream-file
#include <chrono>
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

constexpr uint64_t kCap = uint64_t(1) << 34;
constexpr size_t kOutputPiece = size_t(1) << 20;

// Decoded size and CRC-32 of the whole output, or nothing on failure.
bool decodeWhole(const Bytes& stream, uint32_t dictionarySize, uint64_t& size, uint32_t& crc) {
  Result<Bytes> out = lzma2Decode(stream.data(), stream.size(), dictionarySize, kCap);
  if (out.failed()) return false;
  size = out->size();
  crc = crc32(0, out->data(), out->size());
  return true;
}

bool decodeStream(const Bytes& stream, uint32_t dictionarySize, uint64_t& size, uint32_t& crc) {
  InflateInput input = InflateInput::over(stream.data(), stream.size());
  Result<LzmaStreamReader> reader = LzmaStreamReader::lzma2(input, dictionarySize, kCap, kCap);
  if (reader.failed()) return false;
  std::vector<uint8_t> piece(kOutputPiece);
  size = 0;
  crc = 0;
  for (;;) {
    Result<size_t> got = reader->read(piece.data(), piece.size());
    if (got.failed()) {
      std::fprintf(stderr, "%ls\n", got.failure().message.c_str());
      return false;
    }
    if (*got == 0) return true;
    crc = crc32(crc, piece.data(), *got);
    size += *got;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::string only;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }
  if (argc - i != 2) {
    std::fprintf(stderr, "usage: lzma_decode_bench [--repeat n] [--only whole|stream] dictionary-size stream-file\n");
    return 2;
  }
  const uint32_t dictionarySize = uint32_t(std::strtoul(argv[i], nullptr, 0));
  std::ifstream in(argv[i + 1], std::ios::binary);
  const Bytes stream((std::istreambuf_iterator<char>(in)), {});
  struct Road {
    const char* name;
    bool (*decode)(const Bytes&, uint32_t, uint64_t&, uint32_t&);
  };
  for (const Road& road : {Road{"whole", decodeWhole}, Road{"stream", decodeStream}}) {
    if (!only.empty() && only != road.name) continue;
    double best = 1e30;
    uint64_t size = 0;
    uint32_t crc = 0;
    for (int r = 0; r < repeat; ++r) {
      const double start = now();
      if (!road.decode(stream, dictionarySize, size, crc)) {
        std::fprintf(stderr, "%s: decoding failed\n", road.name);
        return 1;
      }
      best = std::min(best, now() - start);
    }
    std::printf("%-6s %12llu bytes  %7.1f MB/s  %8.4f s  crc %08X\n", road.name, (unsigned long long)size,
                double(size) / 1e6 / best, best, unsigned(crc));
  }
  return 0;
}
