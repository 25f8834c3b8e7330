// Single-thread throughput and ratio of the three VELT levels against lz4 -1 and zstd -1/-3 on
// the same data, cut into the same 4 MiB blocks the container uses.
// Usage: codec_bench [--repeat N] [--only CODEC] file...
// --only runs one codec (by its name in the table), for profiling it alone.
#include <lz4.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/velt/velt.h"
#include "codecs/velt/velt_format.h"
#include "codecs/velt/velt_huff.h"
#include "engine/core/crc32c.h"

using namespace tolzeb;

namespace {

using Block = std::vector<uint8_t>;

// One compressed block, with the flags that tell decompress which path to take; lz4 and zstd leave
// both flags false.
struct Encoded {
  Block bytes;
  bool stored = false;  // the block is kept raw
  // True when `bytes` is the Huffman stage's output around a VELT payload, which decompress must
  // unwrap first.
  bool huffman = false;
};

// `name` is what --only matches and what the tables print. decompress receives the original block
// size, since no codec here stores it in its output.
struct Codec {
  std::string name;
  std::function<Encoded(const Block&)> compress;
  std::function<void(const Encoded&, size_t, Block&)> decompress;
};

struct Measure {
  // Start far above any real time, so the first pass's std::min replaces them; each ends as the
  // best of the repeats.
  double compressSeconds = 1e300;
  double decompressSeconds = 1e300;
  uint64_t compressedBytes = 0;
  uint32_t compressedCrc = 0;  // of every block's output in order: shows that a change kept the bytes
};

// Seconds on the steady clock; only differences between two calls are used.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Block compression as the container does it: VELT, then the Huffman stage except at level 0,
// each kept only when smaller; raw when VELT gains nothing.
Codec velt(uint8_t level, const char* name) {
  return Codec{
      name,
      [level](const Block& block) {
        Encoded out;
        Result<Bytes> payload = veltEncode(block, level);
        if (payload.failed()) {
          std::fprintf(stderr, "encode failed\n");
          std::exit(1);
        }
        // An empty payload means VELT gained nothing, so the block is kept raw and counts at its
        // full size.
        if (payload->empty()) {
          out.stored = true;
          out.bytes = block;
          return out;
        }
        out.bytes = std::move(*payload);
        // Level 0 never runs the Huffman stage. A failed or empty Huffman result leaves the plain
        // VELT payload in place rather than stopping the run.
        if (level != 0) {
          Result<Bytes> wrapped = encodeVeltHuff(out.bytes);
          if (wrapped.hasValue() && !wrapped->empty()) {
            out.bytes = std::move(*wrapped);
            out.huffman = true;
          }
        }
        return out;
      },
      [](const Encoded& in, size_t size, Block& out) {
        if (in.stored) {
          out = in.bytes;
          return;
        }
        // Into the caller's buffer, as the peers below decode; the Huffman stage's streams into
        // one kept buffer, as the archive's chunk decoder keeps it.
        static LargeArray<uint8_t> streams;
        Status decoded;
        if (in.huffman) {
          // The returned span points into `streams`, so it is used at once, before the next block
          // overwrites it.
          Result<std::span<const uint8_t>> payload = decodeVeltHuffInto(in.bytes, kVeltMaxBlockSize, streams);
          if (payload.failed()) std::exit(2);
          decoded = decodeVeltBlockInto(*payload, uint32_t(size), {}, out);
        } else {
          decoded = decodeVeltBlockInto(in.bytes, uint32_t(size), {}, out);
        }
        // Exit 2 for a decode failure, apart from 1 for an encode failure and 3 for a block that
        // decodes to other bytes.
        if (decoded.failed()) std::exit(2);
      }};
}

Codec lz4Fast() {
  return Codec{"lz4 -1",
               [](const Block& block) {
                 Encoded out;
                 // The worst-case bound, so compression always has room; the resize below trims to
                 // the written length.
                 out.bytes.resize(size_t(LZ4_compressBound(int(block.size()))));
                 int n = LZ4_compress_default(reinterpret_cast<const char*>(block.data()),
                                              reinterpret_cast<char*>(out.bytes.data()), int(block.size()),
                                              int(out.bytes.size()));
                 out.bytes.resize(size_t(n));
                 return out;
               },
               [](const Encoded& in, size_t size, Block& out) {
                 out.resize(size);
                 // The return value is not checked here: run compares every block's output on the
                 // first pass.
                 LZ4_decompress_safe(reinterpret_cast<const char*>(in.bytes.data()), reinterpret_cast<char*>(out.data()),
                                     int(in.bytes.size()), int(size));
               }};
}

Codec zstdLevel(int level, const char* name) {
  return Codec{name,
               [level](const Block& block) {
                 // Created once and shared by every zstd level, since the closure type is the same
                 // for each; the level goes with each call.
                 static ZSTD_CCtx* context = ZSTD_createCCtx();
                 Encoded out;
                 out.bytes.resize(ZSTD_compressBound(block.size()));
                 size_t n = ZSTD_compressCCtx(context, out.bytes.data(), out.bytes.size(), block.data(), block.size(), level);
                 out.bytes.resize(n);
                 return out;
               },
               [](const Encoded& in, size_t size, Block& out) {
                 static ZSTD_DCtx* context = ZSTD_createDCtx();
                 out.resize(size);
                 ZSTD_decompressDCtx(context, out.data(), size, in.bytes.data(), in.bytes.size());
               }};
}

// Compresses every block `repeat` times, timing each full pass and keeping the fastest, then
// decodes the last pass's output. Output size and CRC are taken once, from that last pass.
Measure run(const Codec& codec, const std::vector<Block>& blocks, int repeat) {
  Measure m;
  std::vector<Encoded> encoded(blocks.size());
  for (int r = 0; r < repeat; ++r) {
    double start = now();
    for (size_t b = 0; b < blocks.size(); ++b) encoded[b] = codec.compress(blocks[b]);
    m.compressSeconds = std::min(m.compressSeconds, now() - start);
  }
  for (const Encoded& e : encoded) {
    m.compressedBytes += e.bytes.size();
    // Chained block after block from 0, so the CRC depends on both the bytes and how they are
    // split into blocks.
    m.compressedCrc = crc32c(m.compressedCrc, e.bytes.data(), e.bytes.size());
  }
  // One buffer reused for every block and pass, since the decoders fill the caller's buffer.
  Block out;
  for (int r = 0; r < repeat; ++r) {
    double start = now();
    for (size_t b = 0; b < blocks.size(); ++b) {
      codec.decompress(encoded[b], blocks[b].size(), out);
      // Compared only on the first pass; that pass's time includes the compare, so with --repeat 1
      // the decode figure is slightly pessimistic.
      if (r == 0 && out != blocks[b]) {
        std::fprintf(stderr, "%s: block %zu did not round-trip\n", codec.name.c_str(), b);
        std::exit(3);
      }
    }
    m.decompressSeconds = std::min(m.decompressSeconds, now() - start);
  }
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::string only;
  std::vector<std::string> files;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--repeat") == 0 && k + 1 < argc) {
      // A value atoi cannot read gives 0, raised to 1 so at least one pass runs.
      repeat = std::max(1, std::atoi(argv[++k]));
    } else if (std::strcmp(argv[k], "--only") == 0 && k + 1 < argc) {
      only = argv[++k];
    } else {
      files.push_back(argv[k]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: codec_bench [--repeat N] [--only CODEC] file...\n");
    return 1;
  }
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    Block data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Block> blocks;
    // Cut like the container: a 10 MiB file gives blocks of 4, 4 and 2 MiB.
    for (size_t at = 0; at < data.size(); at += kVeltMaxBlockSize)
      blocks.emplace_back(data.begin() + at, data.begin() + std::min(data.size(), at + kVeltMaxBlockSize));
    // Decimal megabytes, so every MB/s figure is in units of 10^6 bytes.
    const double megabytes = double(data.size()) / 1e6;

    // The order matters: `compare` below refers to these codecs by index.
    const Codec codecs[] = {velt(0, "VELT lightning"), velt(1, "VELT balanced"), velt(2, "VELT compact"),
                            lz4Fast(),                 zstdLevel(1, "zstd -1"),      zstdLevel(3, "zstd -3")};
    if (!only.empty()) {
      for (const Codec& codec : codecs) {
        // The name must match exactly; an unknown name prints nothing for that file.
        if (codec.name != only) continue;
        Measure m = run(codec, blocks, repeat);
        std::printf("%s %s: ratio %.4f, output crc32c %08x, comp %.1f MB/s, decomp %.1f MB/s\n", file.c_str(),
                    codec.name.c_str(), double(m.compressedBytes) / double(data.size()), m.compressedCrc,
                    megabytes / m.compressSeconds, megabytes / m.decompressSeconds);
      }
      continue;
    }
    Measure results[6];
    std::printf("\n%s: %zu bytes in %zu blocks, best of %d runs, one thread\n", file.c_str(), data.size(), blocks.size(),
                repeat);
    std::printf("%-16s %9s %12s %12s\n", "codec", "ratio", "comp MB/s", "decomp MB/s");
    for (int c = 0; c < 6; ++c) {
      results[c] = run(codecs[c], blocks, repeat);
      std::printf("%-16s %9.4f %12.1f %12.1f\n", codecs[c].name.c_str(), double(results[c].compressedBytes) / double(data.size()),
                  megabytes / results[c].compressSeconds, megabytes / results[c].decompressSeconds);
    }
    // Size is ours over peer; speed is peer seconds over ours, so ours at 2 s against a peer at 3
    // s shows 1.50.
    auto compare = [&](int ours, int peer) {
      std::printf("%-15s / %-8s  size %.3f  comp speed %.2f  decomp speed %.2f\n", codecs[ours].name.c_str(),
                  codecs[peer].name.c_str(), double(results[ours].compressedBytes) / double(results[peer].compressedBytes),
                  results[peer].compressSeconds / results[ours].compressSeconds,
                  results[peer].decompressSeconds / results[ours].decompressSeconds);
    };
    std::printf("ours / peer (size below 1 is smaller; speeds above 1 are faster):\n");
    // Each level against its nearest peer (lightning and lz4 -1, balanced and zstd -1, compact and
    // zstd -3), then lightning and compact against zstd -1.
    compare(0, 3);
    compare(1, 4);
    compare(2, 5);
    compare(0, 4);
    compare(2, 4);
  }
  return 0;
}
