/*
 * Reads a source file's scanned bytes through one handle: open ties it to the reader's entry, read
 * fills ranges and keeps the first stamp, and changedWhileRead, asked afterwards, checks that
 * stamp and one byte past the scanned size. readSourceFile drives these in pieces for a sink.
 */
#include "engine/create/source_file.h"

#include <algorithm>

namespace tolzeb {
namespace {

// 1 MiB; it also caps how large the shared buffer grows.
constexpr uint64_t kSourcePieceBytes = 1u << 20;

SourceReadObserver& sourceReadObserver() {
  static SourceReadObserver observer;
  return observer;
}

}  // namespace

Result<SourceFile> SourceFile::open(SourceReader& reader, size_t position) {
  TOLZEB_ASSIGN_OR_RETURN(UniqueHandle file, reader.open(position));
  return SourceFile(std::move(file), reader.entry(position));
}

Status SourceFile::read(uint64_t offset, uint8_t* buffer, uint64_t length) {
  if (const SourceReadObserver& observer = sourceReadObserver()) observer(*entry_, offset);
  // Taken before the first byte, so a change during any later read shows.
  if (!firstStamp_) {
    TOLZEB_ASSIGN_OR_RETURN(firstStamp_, file_.stamp());
  }
  for (uint64_t done = 0; done < length;) {
    TOLZEB_ASSIGN_OR_RETURN(const uint64_t got, file_.readAtNoSeek(offset + done, buffer + done, length - done));
    // A zero-byte read before `length` is reached means the file now ends short of its scanned
    // size.
    if (got == 0) return Failure{StatusCode::io_failure, L"File shrank while being archived: " + entry_->sourcePath};
    done += got;
  }
  return {};
}

bool SourceFile::grewPastScan() const {
  uint8_t next = 0;
  // One byte at the scanned size: any byte read back means the file grew; a failed read counts as
  // no growth.
  const Result<uint64_t> got = file_.readAt(entry_->size, &next, 1);
  return got.hasValue() && *got > 0;
}

Result<bool> SourceFile::changedWhileRead() const {
  if (grewPastScan()) return true;
  if (!firstStamp_) return false;
  TOLZEB_ASSIGN_OR_RETURN(const FileStamp now, file_.stamp());
  return now != *firstStamp_;
}

Status readSourceFile(SourceReader& reader, size_t position, Bytes& buffer, const SourceSink& consume,
                      std::vector<std::wstring>& changedWhileRead) {
  const SourceEntry& entry = reader.entry(position);
  if (entry.size == 0) {
    noteGrownEmptyFile(reader, position, changedWhileRead);
    return {};
  }
  TOLZEB_ASSIGN_OR_RETURN(SourceFile file, SourceFile::open(reader, position));
  for (uint64_t done = 0; done < entry.size;) {
    const uint64_t piece = std::min(entry.size - done, kSourcePieceBytes);
    // The buffer only grows: a 3 MiB file reads three 1 MiB pieces after one resize.
    if (buffer.size() < piece) buffer.resize(size_t(piece));
    TOLZEB_TRY(file.read(done, buffer.data(), piece));
    TOLZEB_TRY(consume(buffer.data(), size_t(piece)));
    done += piece;
  }
  TOLZEB_ASSIGN_OR_RETURN(const bool changed, file.changedWhileRead());
  if (changed) changedWhileRead.push_back(entry.sourcePath);
  return {};
}

void noteGrownEmptyFile(SourceReader& reader, size_t position, std::vector<std::wstring>& changedWhileRead) {
  if (reader.grewSinceScan(position)) changedWhileRead.push_back(reader.entry(position).sourcePath);
}

void setSourceReadObserverForTesting(SourceReadObserver observer) { sourceReadObserver() = std::move(observer); }

}  // namespace tolzeb
