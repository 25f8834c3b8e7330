// The one way every writer (.zeb, zip, 7z, tar, tar.gz) reads a source file's bytes: exactly the
// size the scan saw, never more, so the archive holds a consistent entry whatever the file does
// meanwhile. A file that ends before that size fails the run (code 5 "File shrank while being
// archived: <path>"). One that changed while it was read (it holds more once that size is read, or
// its size, last-write or change time moved between the first byte read and the last) may be held
// in the archive as it never was, part old and part new: the writer keeps what it read, notes the
// file in ArchiveStats::changedWhileRead, and the front end warns (zeb exits with code 1).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/fs.h"
#include "engine/core/status.h"
#include "engine/core/types.h"
#include "engine/create/source_list.h"

namespace tolzeb {

// Read by one thread at a time.
class SourceFile {
 public:
  // The file of the reader's entry at `position`, which stays the reader's entry while the file
  // is read.
  static Result<SourceFile> open(SourceReader& reader, size_t position);

  // Fills `length` bytes at `offset`, which lie within the scanned size. The first read takes the
  // file's stamp, on the open handle, before it reads.
  Status read(uint64_t offset, uint8_t* buffer, uint64_t length);
  // Asked once the last of its bytes was read: whether the file holds bytes past its scanned size,
  // or its stamp is no longer the one the first read took.
  Result<bool> changedWhileRead() const;
  // The stamp the first read took; none before it.
  const std::optional<FileStamp>& firstStamp() const { return firstStamp_; }

 private:
  SourceFile(UniqueHandle file, const SourceEntry& entry) : file_(std::move(file)), entry_(&entry) {}
  bool grewPastScan() const;

  UniqueHandle file_;
  const SourceEntry* entry_;
  std::optional<FileStamp> firstStamp_;
};

using SourceSink = std::function<Status(const uint8_t* data, size_t length)>;

// The whole scanned size of the reader's entry at `position`, in pieces of at most 1 MiB
// (`buffer` keeps its capacity between files), handed to `consume`; a file that changed meanwhile
// is appended to `changedWhileRead`. An empty file goes through noteGrownEmptyFile.
Status readSourceFile(SourceReader& reader, size_t position, Bytes& buffer, const SourceSink& consume,
                      std::vector<std::wstring>& changedWhileRead);

// A file that was empty when scanned has nothing to read, but may have grown since: asked when the
// writer takes it, and then appended to `changedWhileRead`. One that can no longer be opened is
// archived empty, as scanned, without a word, as it always was.
void noteGrownEmptyFile(SourceReader& reader, size_t position, std::vector<std::wstring>& changedWhileRead);

// Tests only: called before each read of a source, with the offset about to be read, on the
// reading thread, so that a test can change the file at a known point of its read. Set while no
// archive is being written; an empty function removes it.
using SourceReadObserver = std::function<void(const SourceEntry& entry, uint64_t offset)>;
void setSourceReadObserverForTesting(SourceReadObserver observer);

}  // namespace tolzeb
