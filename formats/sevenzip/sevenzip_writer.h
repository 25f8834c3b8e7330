// Writing new 7z archives: solid blocks of whole files, each one folder with one LZMA2 coder (or
// Copy when LZMA2 gains nothing), under a plain header with names, times, attributes and CRCs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/output_name.h"
#include "engine/core/status.h"
#include "engine/core/types.h"

namespace tolzeb {

// The default and the largest solid block.
inline constexpr uint64_t kSevenZipDefaultSolidBlock = 0x4000000;
inline constexpr uint64_t kSevenZipLargestSolidBlock = 0x80000000;

// How many blocks are encoded at once; it changes nothing in the archive.
struct SevenZipScheduling {
  uint32_t threads = 0;  // 0: one per active processor
  // The encoders' tables and input windows and the streams not yet written stay within it (their
  // match finders' tables made smaller where that lets them fit); a block that alone does not fit
  // is still encoded, on its own. No file or block is ever held whole.
  uint64_t memoryBudget = 512ull << 20;
};

// `level` goes to the LZMA2 encoder unchanged; a `solidBlockSize` of 0 means 64 MiB. Files are
// read in pieces, each block's by its encoder. The archive reaches the output through the staging
// and commit step of staged_file.h at the end. Progress is reported on the calling thread and
// counts the input bytes encoded and the files read; answering false stops every encoder within a
// few hundred KiB of input and leaves the output untouched (code 6).
Result<ArchiveStats> createSevenZip(const std::vector<std::wstring>& sources, const OutputName& output, int level,
                                    uint64_t solidBlockSize, const std::function<bool(const Progress&)>& progress,
                                    const SevenZipScheduling& scheduling = {});

// The smallest LZMA2 property byte whose dictionary holds `dictionarySize`.
Result<uint8_t> lzma2DictionaryByte(uint32_t dictionarySize);

}  // namespace tolzeb
