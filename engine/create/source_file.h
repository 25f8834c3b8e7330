// The one way every writer (.zeb, zip, 7z, tar, tar.gz) reads a source file's bytes: exactly the
// size the scan saw, never more, so the archive holds a consistent entry whatever the file does
// meanwhile. A file that ends before that size fails the run (code 5 "File shrank while being
// archived: <path>"). One that holds more once that size is read grew while it was read: the
// writer keeps what it read, notes the file in ArchiveStats::changedWhileRead, and the front end
// warns (zeb exits with code 1).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/fs.h"
#include "engine/core/status.h"
#include "engine/core/types.h"

namespace tolzeb {

class SourceFile {
 public:
  static Result<SourceFile> open(const SourceEntry& entry);

  // Fills `length` bytes at `offset`, which lie within the scanned size. From any thread.
  Status read(uint64_t offset, uint8_t* buffer, uint64_t length) const;
  // Whether the file now holds bytes past its scanned size: asked once the last of them was read.
  bool grewPastScan() const;

 private:
  SourceFile(UniqueHandle file, const SourceEntry& entry) : file_(std::move(file)), entry_(&entry) {}
  UniqueHandle file_;
  const SourceEntry* entry_;
};

using SourceSink = std::function<Status(const uint8_t* data, size_t length)>;

// The whole scanned size, in pieces of at most 1 MiB (`buffer` keeps its capacity between
// files), handed to `consume`; a file that grew meanwhile is appended to `changedWhileRead`. An
// empty file goes through noteGrownEmptyFile.
Status readSourceFile(const SourceEntry& entry, Bytes& buffer, const SourceSink& consume,
                      std::vector<std::wstring>& changedWhileRead);

// A file that was empty when scanned has nothing to read, but may have grown since: asked when the
// writer takes it, and then appended to `changedWhileRead`. One that can no longer be opened is
// archived empty, as scanned, without a word, as it always was.
void noteGrownEmptyFile(const SourceEntry& entry, std::vector<std::wstring>& changedWhileRead);

}  // namespace tolzeb
