// Hand-edited .zeb archives: bytes of an unencrypted manifest changed in place (stored names that
// this system's writer refuses to store, say) and the footer's checksum of it sealed again.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/container/archive_records.h"
#include "engine/container/container_format.h"
#include "engine/container/manifest.h"
#include "engine/core/bytes.h"
#include "engine/core/crc32c.h"

namespace tolzeb::testing {

// Every `from` inside [begin, end) of `bytes` becomes `to`, which is as long.
inline void replaceInPlace(Bytes& bytes, size_t begin, size_t end, const Bytes& from, const Bytes& to) {
  const auto last = bytes.begin() + std::ptrdiff_t(end);
  for (auto at = bytes.begin() + std::ptrdiff_t(begin); at != last;) {
    at = std::search(at, last, from.begin(), from.end());
    if (at == last) break;
    std::copy(to.begin(), to.end(), at);
    at += std::ptrdiff_t(to.size());
  }
}

// Where the manifest lies in the archive's bytes: its first byte and the one past its end.
inline std::pair<size_t, size_t> zebManifestSpan(const Bytes& zeb) {
  const Result<ArchiveHeader> header = parseArchiveHeader(zeb.data(), kHeaderSize);
  EXPECT_TRUE(header.hasValue());
  if (!header.hasValue()) return {0, 0};
  const size_t start = size_t(header->manifestOffset);
  return {start, start + size_t(header->manifestLength)};
}

// The footer's checksum of the manifest, made right again after its bytes were changed.
inline void resealZebManifest(Bytes& zeb) {
  const auto [start, end] = zebManifestSpan(zeb);
  const size_t footerAt = zeb.size() - kFooterSize;
  Result<ArchiveFooter> footer = parseArchiveFooter(&zeb[footerAt], kFooterSize);
  ASSERT_TRUE(footer.hasValue());
  footer->manifestCrc = crc32c(0, &zeb[start], end - start);
  footer->serialize(&zeb[footerAt]);
}

// Every entry's path replaced by `rename` of it, in an unencrypted archive without a recovery
// record: the manifest built anew (its length may change), then the header and footer that
// describe it. For names that no folder of the test's file system could hold side by side.
inline void renameZebEntries(Bytes& zeb, const std::function<std::wstring(const std::wstring&)>& rename) {
  Result<ArchiveHeader> header = parseArchiveHeader(zeb.data(), kHeaderSize);
  ASSERT_TRUE(header.hasValue());
  const size_t start = size_t(header->manifestOffset);
  ASSERT_EQ(header->securityLength, 0u);
  ASSERT_EQ(header->recoveryOffset, 0u);
  ASSERT_EQ(start + header->manifestLength + kFooterSize, zeb.size());
  Result<ArchiveFooter> footer = parseArchiveFooter(&zeb[zeb.size() - kFooterSize], kFooterSize);
  ASSERT_TRUE(footer.hasValue());
  Result<std::vector<ManifestEntry>> entries =
      parseManifest(&zeb[start], size_t(header->manifestLength), header->chunkCount, 0);
  ASSERT_TRUE(entries.hasValue());
  std::vector<ManifestRecord> records = manifestRecords(&zeb[start], *entries);
  for (ManifestRecord& record : records) record.path = rename(record.path);
  Result<Bytes> manifest = buildManifest(records);
  ASSERT_TRUE(manifest.hasValue());

  zeb.resize(start);
  zeb.insert(zeb.end(), manifest->begin(), manifest->end());
  header->manifestLength = manifest->size();
  header->serialize(zeb.data());
  footer->manifestCrc = crc32c(0, manifest->data(), manifest->size());
  footer->footerOffset = zeb.size();
  footer->fileLength = zeb.size() + kFooterSize;
  zeb.resize(zeb.size() + kFooterSize);
  footer->serialize(&zeb[size_t(footer->footerOffset)]);
}

}  // namespace tolzeb::testing
