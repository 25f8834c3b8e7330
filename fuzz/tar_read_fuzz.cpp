// Hostile bytes as a .tar and, wrapped in gzip, as a .tar.gz: probing, listing, testing and
// reading one entry must end with a known failure or with entries whose paths are safe.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "codecs/gzip.h"
#include "engine/core/entry_path.h"
#include "engine/core/fs.h"
#include "formats/tar/tar_read.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace tolzeb;

// A failure counts as expected only with one of these four codes and a non-empty message; anything
// else aborts.
void requireKnownFailure(const Failure& failure) {
  const bool known = failure.code == StatusCode::corrupt_archive || failure.code == StatusCode::resource_limit ||
                     failure.code == StatusCode::unsupported_version || failure.code == StatusCode::path_unsafe;
  if (!known || failure.message.empty()) std::abort();
}

void readWholeArchive(const std::wstring& archive) {
  bool isGzip = false;
  // Probing must succeed on every input, whatever the bytes hold; only listing and testing may
  // refuse.
  if (probeTar(archive, isGzip).failed()) std::abort();
  Result<ArchiveListing> listing = listTar(archive);
  Result<ArchiveStats> tested = testTar(archive, {});
  // Listing and testing must agree: both succeed or both fail, and only the listing's failure is
  // checked further.
  if (listing.failed() != tested.failed()) std::abort();
  if (listing.failed()) {
    requireKnownFailure(listing.failure());
    return;
  }
  uint64_t total = 0;
  for (const ListedEntry& entry : listing->entries) {
    // Every listed path must pass the stored-path check, and the sizes of the non-directory
    // entries must add up to both the listing's total and the bytes testing reports.
    if (validateStoredPath(entry.path).failed()) std::abort();
    if (!entry.isDirectory) total += entry.size;
  }
  if (total != listing->totalBytes || tested->inputBytes != total) std::abort();
  for (const ListedEntry& entry : listing->entries) {
    if (entry.isDirectory) continue;
    // Only the first non-directory entry is read, and its reported full size must equal the listed
    // size; the loop breaks right after it.
    Result<EntryBytes> read = readTarEntry(archive, entry.path, 4096, true);
    if (read.failed() || read->fullSize != entry.size) std::abort();
    break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const fs::path& root = tolzeb::fuzzing::freshScratchFolder("tolzeb-tar-fuzz");
  const fs::path plain = root / "input.tar";
  const fs::path gzipped = root / "input.tar.gz";
  // The same bytes are also written gzip-compressed, so each input goes through both the plain and
  // the gzip-wrapped reading path. Compression must not fail.
  const Result<Bytes> compressed = gzipCompress(data, size, 1);
  if (compressed.failed()) std::abort();
  {
    auto file = openForWrite(tolzeb::fuzzing::widePath(plain), false);
    if (file.failed() || file->writeAll(data, size).failed()) std::abort();
    auto gz = openForWrite(tolzeb::fuzzing::widePath(gzipped), false);
    if (gz.failed() || gz->writeAll(compressed->data(), compressed->size()).failed()) std::abort();
  }
  readWholeArchive(tolzeb::fuzzing::widePath(plain));
  readWholeArchive(tolzeb::fuzzing::widePath(gzipped));
  return 0;
}
