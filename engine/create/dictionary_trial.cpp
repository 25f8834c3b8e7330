/*
 * Trains a preset dictionary for a new archive and tests it. collectDictionarySamples reads
 * spread-out slices of the non-empty files into one buffer, and trialDictionary hands these to the
 * trainer. readTrialChunks then builds up to four chunk-sized test buffers, which storedSize
 * compresses with and without the new dictionary. The dictionary is kept only if it shrinks the
 * test buffers and the saving scaled to the whole input is more than twice its size. A shared byte
 * budget caps sampling, and unreadable files only reduce the samples rather than failing the
 * trial.
 */
#include "engine/create/dictionary_trial.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "codecs/dictionary_trainer.h"
#include "codecs/velt/velt.h"
#include "engine/core/bytes.h"
#include "engine/core/fs.h"
#include "engine/create/diagnostic_output.h"

namespace tolzeb {
namespace {

// Sampling limits: each file gives at most this many slices, sharing about kSampleBytesPerFile
// bytes. No slice is capped below kMinSampleLimit, and no slice shorter than kMinSampleBytes is
// kept.
constexpr uint32_t kMaxSamplesPerFile = 8;
constexpr uint64_t kSampleBytesPerFile = 262144;
constexpr uint64_t kMinSampleLimit = 1024;
constexpr uint64_t kMinSampleBytes = 32;
constexpr uint32_t kMinRatio = 8;
constexpr uint32_t kMinSampleCount = 2;
constexpr size_t kProfileValueRoom = 7;  // the value must fit an 8-character buffer

bool isNonEmptyFile(const SourceList& entries, size_t position) {
  return !entries.isDirectory(position) && entries.fileSize(position) > 0;
}

// Appends up to `length` bytes read at `offset`; a failed read leaves `out` as it was.
Result<uint64_t> appendRead(const UniqueHandle& file, uint64_t offset, uint64_t length, std::vector<uint8_t>& out) {
  // Grows `out` by the full request so the read lands in place, then trims it to the bytes
  // actually read. A short read keeps what came; a failure trims back to the old size.
  const size_t before = out.size();
  out.resize(before + length);
  Result<uint64_t> got = file.readAt(offset, out.data() + before, length);
  out.resize(before + (got.hasValue() ? got.value() : 0));
  return got;
}

void sampleFile(const SourceEntry& entry, uint32_t chunkSize, uint64_t& budget, DictionarySamples& samples) {
  const uint64_t size = entry.size;
  // Example: a 10 MiB file with 1 MiB chunks gives count = min(10, 8) = 8 and limit = 32768, so 32
  // KiB slices start every 1310720 bytes. A file no larger than two chunks gives one slice from
  // offset 0, up to 256 KiB.
  const uint64_t count = size > 2 * uint64_t(chunkSize) ? std::min<uint64_t>(size / chunkSize, kMaxSamplesPerFile) : 1;
  const uint64_t limit = std::max(kSampleBytesPerFile / count, kMinSampleLimit);
  Result<UniqueHandle> file = openForRead(entry.sourcePath);
  if (file.failed()) return;
  for (uint64_t i = 0; i < count; ++i) {
    // The shared budget can run out mid-file. Later files then see less than 32 bytes of budget,
    // and collectDictionarySamples stops.
    if (budget == 0) return;
    const uint64_t start = i * (size / count);
    if (start >= size) return;
    const uint64_t length = std::min({size - start, limit, budget});
    // Too short to keep, as with a 20-byte file or a small tail of budget; later slices of the
    // same file are still tried.
    if (length < kMinSampleBytes) continue;
    const uint64_t offset = samples.bytes.size();
    Result<uint64_t> got = appendRead(file.value(), start, length, samples.bytes);
    // A failed or empty read ends this file, keeping the samples already taken.
    if (got.failed() || got.value() == 0) return;
    samples.spans.push_back({offset, got.value()});
    budget -= got.value();
  }
}

// Stored size under the block rule: VELT when strictly shorter, then VELT_HUFF when strictly
// shorter still (not at level 0); the buffer's own length otherwise, encoder failures included.
uint64_t storedSize(const std::vector<uint8_t>& buffer, uint8_t level, std::span<const uint8_t> dictionary) {
  Bytes payload;
  const Result<VeltForm> form = veltEncodeShortest(buffer, level, dictionary, level != 0, payload);
  return form.hasValue() && *form != VeltForm::raw ? payload.size() : buffer.size();
}

}  // namespace

Result<DictionarySamples> collectDictionarySamples(const SourceList& entries, uint32_t chunkSize) {
  DictionarySamples samples;
  uint64_t budget = kDictionarySampleBudget;
  SourceReader reader(entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    // Below 32 bytes of budget no sample can be taken any more, so no further file is opened.
    if (budget < kMinSampleBytes) break;
    if (!isNonEmptyFile(entries, i)) continue;
    sampleFile(reader.entry(i), chunkSize, budget, samples);
  }
  return samples;
}

std::vector<std::vector<uint8_t>> readTrialChunks(const SourceList& entries, uint32_t chunkSize) {
  std::vector<size_t> files;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (isNonEmptyFile(entries, i)) files.push_back(i);
  }
  SourceReader reader(entries);
  std::vector<std::vector<uint8_t>> chunks;
  // Starting points are spread across the file list. Example: 10 non-empty files give step 2, so
  // the buffers start at files 0, 2, 4 and 6.
  const size_t step = std::max<size_t>(1, files.size() / kMaxTrialChunks);
  for (size_t start = 0; chunks.size() < kMaxTrialChunks && start < files.size(); start += step) {
    std::vector<uint8_t> buffer;
    // Each buffer fills from consecutive files beginning at `start`, so buffers from neighbouring
    // starts can reread the same files.
    for (size_t i = start; i < files.size() && buffer.size() < chunkSize; ++i) {
      const SourceEntry& entry = reader.entry(files[i]);
      Result<UniqueHandle> file = openForRead(entry.sourcePath);
      if (file.failed()) continue;
      // Uses the size recorded by the scan; a file that has shrunk since then gives a short read.
      const uint64_t want = std::min<uint64_t>(entry.size, chunkSize - buffer.size());
      Result<uint64_t> got = appendRead(file.value(), 0, want, buffer);
      // A failed or zero-byte read ends this buffer; what it already holds is kept if it reaches 4
      // KiB.
      if (got.failed() || got.value() == 0) break;
    }
    if (buffer.size() >= kMinTrialChunkBytes) chunks.push_back(std::move(buffer));
  }
  return chunks;
}

Result<std::vector<uint8_t>> trialDictionary(const SourceList& entries, uint32_t chunkSize, uint64_t totalInputBytes,
                                             uint8_t level) {
  TOLZEB_ASSIGN_OR_RETURN(DictionarySamples samples, collectDictionarySamples(entries, chunkSize));
  // Fewer than two samples means no dictionary, not an error.
  if (samples.spans.size() < 2) return std::vector<uint8_t>();

  std::vector<std::span<const uint8_t>> views;
  views.reserve(samples.spans.size());
  for (const DictionarySampleSpan& span : samples.spans) {
    views.emplace_back(samples.bytes.data() + span.offset, span.length);
  }
  DictionaryTrainingOptions options;
  options.targetSize = kDictionaryTarget;
  options.minRatio = kMinRatio;
  options.inputBytes = totalInputBytes;
  options.minSampleCount = kMinSampleCount;
  std::vector<uint8_t> dictionary = trainVeltDictionary(views, options);
  if (dictionary.empty()) return dictionary;

  const std::vector<std::vector<uint8_t>> chunks = readTrialChunks(entries, chunkSize);
  if (chunks.empty()) return std::vector<uint8_t>();

  uint64_t trialBytes = 0;
  uint64_t withoutTotal = 0;
  uint64_t withTotal = 0;
  for (const auto& chunk : chunks) {
    trialBytes += chunk.size();
    withoutTotal += storedSize(chunk, level, {});
    withTotal += storedSize(chunk, level, dictionary);
  }
  // The dictionary must strictly shrink the test buffers, which also keeps the subtraction below
  // positive.
  if (trialBytes == 0 || withTotal >= withoutTotal) return std::vector<uint8_t>();

  // Example: 4000000 trial bytes that store as 2000000 without and 1900000 with, over 100000000
  // input bytes, project a saving of 100000 * 25 = 2500000. That is above 2 * 262144, so a 256 KiB
  // dictionary is kept.
  const double projected = double(withoutTotal - withTotal) * double(totalInputBytes) / double(trialBytes);
  // Clamped so a projection beyond the uint64_t range cannot make the conversion undefined.
  const uint64_t saving = projected >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(projected);
  if (saving <= 2 * uint64_t(dictionary.size())) return std::vector<uint8_t>();

  if (profilingEnabled()) {
    writeDiagnosticLine(dictionaryProfileLine(dictionary.size(), trialBytes, withoutTotal, withTotal));
  }
  return dictionary;
}

bool profilingRequested(const char* value) {
  // Example: "1" and "1abc" pass, "0" fails, and any value of 8 or more characters fails.
  return value != nullptr && std::strlen(value) <= kProfileValueRoom && value[0] == '1';
}

bool profilingEnabled() { return profilingRequested(std::getenv("TOLZEB_PROFILE")); }

std::wstring dictionaryProfileLine(uint64_t dictionaryBytes, uint64_t trialBytes, uint64_t withoutTotal,
                                   uint64_t withTotal) {
  return L"[tolzeb] dictionary " + decimal(dictionaryBytes) + L" bytes; trial over " + decimal(trialBytes) +
         L" bytes: " + decimal(withoutTotal) + L" without, " + decimal(withTotal) + L" with\n";
}

}  // namespace tolzeb
