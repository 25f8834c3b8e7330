#include "formats/sevenzip/sevenzip_writer.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <optional>

#include "codecs/crc32.h"
#include "codecs/lzma/lzma.h"
#include "engine/core/bytes.h"
#include "engine/core/entry_pulse.h"
#include "engine/core/fs.h"
#include "engine/core/staged_file.h"
#include "engine/create/progress_report.h"
#include "engine/create/source_file.h"
#include "engine/pipeline/processor_count.h"
#include "formats/sevenzip/block_encoders.h"
#include "formats/sevenzip/coder.h"
#include "formats/sevenzip/sevenzip_format.h"
#include "formats/source_collection.h"

namespace tolzeb {
namespace {

// Only the plain attribute bits are stored: link, sparse, placeholder and similar bits describe
// the source file system and make extractors treat the data as something else.
constexpr uint32_t kStoredAttributeBits = 0x01 | 0x02 | 0x04 | 0x10 | 0x20 | 0x2000;

// What the writer learns of an entry of the source list, at the same position.
struct SevenZipWriterItem {
  uint32_t crc = 0;
  bool changedWhileRead = false;
};

struct SevenZipWriterFolder {
  uint64_t packedSize = 0;
  uint64_t unpackSize = 0;
  bool lzma2 = false;
  uint8_t dictionaryByte = 0;
  std::vector<size_t> items;
};

// Source files are read in pieces of at most this size.
constexpr size_t kReadPieceBytes = size_t(1) << 20;

struct WrittenHeader {
  uint64_t size = 0;
  uint32_t crc = 0;
};

// The header on its way to the file: gathered in a buffer that is written whenever it passes a
// MiB, its CRC-32 and length counted as it goes, so that the header of a million names is never
// held whole.
class HeaderOutput {
 public:
  explicit HeaderOutput(const UniqueHandle& file) : file_(file) {}

  Bytes& bytes() { return pending_; }
  // Writes what is gathered once it is large.
  Status pass() { return pending_.size() >= kPassBytes ? flush() : Status(); }
  Status flush() {
    written_.crc = crc32(written_.crc, pending_.data(), pending_.size());
    written_.size += pending_.size();
    TOLZEB_TRY(file_.writeAll(pending_.data(), pending_.size()));
    pending_.clear();
    return {};
  }
  const WrittenHeader& written() const { return written_; }

 private:
  static constexpr size_t kPassBytes = size_t(1) << 20;
  const UniqueHandle& file_;
  Bytes pending_;
  WrittenHeader written_;
};

class SevenZipWriter;

// A block's files, read one after another on the block's encoder thread: the encoder asks for the
// next bytes of the block, and each file's CRC-32 is filled as its last byte goes.
class SevenZipBlockInput {
 public:
  SevenZipBlockInput(SevenZipWriter& writer, const SourceList& entries, std::vector<size_t> items)
      : writer_(writer), reader_(entries), items_(std::move(items)) {}
  Status read(uint8_t* destination, size_t size);

 private:
  SevenZipWriter& writer_;
  SourceReader reader_;  // the block's files are read on its encoder's thread
  std::vector<size_t> items_;
  size_t next_ = 0;  // in items_, the next file to open
  std::optional<SourceFile> file_;
  uint64_t fileLeft_ = 0;  // of the open file's scanned size
  uint32_t crc_ = 0;
};

class SevenZipWriter {
 public:
  SevenZipWriter(const SourceList& entries, int level, uint64_t blockSize, const SevenZipScheduling& scheduling,
                 const std::function<bool(const Progress&)>& progress, const Stopwatch& stopwatch)
      : entries_(entries),
        items_(entries.size()),
        blockSize_(blockSize),
        progress_(progress),
        stopwatch_(stopwatch),
        memoryBudget_(scheduling.memoryBudget),
        encoders_(level, workerCount(scheduling.threads), scheduling.memoryBudget) {}

  // Blocks are laid out in item order before anything is read, so how many are encoded at once
  // changes nothing in the archive; they are written in that order as they come back.
  Status writeBlocks(const UniqueHandle& file) {
    Status written = writeEveryBlock(file);
    if (written.failed()) encoders_.cancel();  // a failure on this thread stops the others at once
    return written;
  }

  // Writes the header after the blocks, reporting as it goes; `written` learns its length and CRC-32.
  Status writeHeader(const UniqueHandle& file, WrittenHeader& written);
  uint64_t packedTotal() const {
    uint64_t total = 0;
    for (const SevenZipWriterFolder& folder : folders_) total += folder.packedSize;
    return total;
  }
  std::vector<std::wstring>& changedWhileRead() { return changedWhileRead_; }
  const DictionaryCut& dictionaryCut() const { return dictionaryCut_; }

  // Called from the encoder threads as they read: the file has been read whole, with this CRC-32.
  void fileRead(size_t index, uint32_t crc, bool changed) {
    items_[index].crc = crc;
    items_[index].changedWhileRead = changed;
    lastFileRead_.store(index, std::memory_order_relaxed);
    filesRead_.fetch_add(1, std::memory_order_relaxed);
  }
  // The bytes the archive holds of the entry at `index`: its scanned size, 0 for a folder.
  uint64_t dataSize(size_t index) const { return entries_.fileSize(index); }

 private:
  Status writeEveryBlock(const UniqueHandle& file) {
    report_.phase = Progress::Phase::Encoding;
    report_.itemsTotal = items_.size();
    for (size_t i = 0; i < items_.size(); ++i) report_.bytesTotal += dataSize(i);
    for (std::vector<size_t>& blockItems : planBlocks()) {
      uint64_t blockBytes = 0;
      for (size_t index : blockItems) blockBytes += dataSize(index);
      while (!encoders_.hasRoomFor(blockBytes)) TOLZEB_TRY(writeOldestBlock(file));
      auto input = std::make_shared<SevenZipBlockInput>(*this, entries_, blockItems);
      TOLZEB_TRY(encoders_.start(
          blockBytes, [input](uint8_t* destination, size_t size) { return input->read(destination, size); }));
      blocksInFlight_.push_back(std::move(blockItems));
      if (!reportWork(encoders_.bytesEncoded())) return canceled();
    }
    while (!encoders_.empty()) TOLZEB_TRY(writeOldestBlock(file));
    // Empty files are taken with the header, which follows the blocks.
    SourceReader reader(entries_);
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].changedWhileRead) changedWhileRead_.push_back(entries_.sourcePath(i));
      if (dataSize(i) > 0) continue;
      if (!entries_.isDirectory(i)) noteGrownEmptyFile(reader, i, changedWhileRead_);
      // Folders and empty files are items done too, taken here.
      if (++itemsWithoutData_ % kItemsBetweenReports == 0 && !reportWork(encoders_.bytesEncoded())) return canceled();
    }
    return reportWork(encoders_.bytesEncoded()) ? Status() : Status(canceled());
  }

  // Whole files in item order; a block is closed before a file that would take it past the block
  // size, and as soon as it reaches that size.
  std::vector<std::vector<size_t>> planBlocks() const {
    std::vector<std::vector<size_t>> blocks;
    std::vector<size_t> current;
    uint64_t currentBytes = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
      const uint64_t size = dataSize(i);
      if (size == 0) continue;
      if (!current.empty() && blockSize_ < currentBytes + size) {
        blocks.push_back(std::move(current));
        current.clear();
        currentBytes = 0;
      }
      current.push_back(i);
      currentBytes += size;
      if (currentBytes >= blockSize_) {
        blocks.push_back(std::move(current));
        current.clear();
        currentBytes = 0;
      }
    }
    if (!current.empty()) blocks.push_back(std::move(current));
    return blocks;
  }

  // Progress counts the input encoded, so that the figures move with the work, not with reading;
  // the files are counted as the encoders have read them.
  bool reportWork(uint64_t bytesEncoded) {
    report_.bytesDone = bytesEncoded;
    report_.seconds = stopwatch_.seconds();
    const uint64_t filesRead = filesRead_.load(std::memory_order_relaxed);
    report_.itemsDone = filesRead + itemsWithoutData_;
    if (filesRead > 0 && itemsWithoutData_ == 0) {
      report_.currentItem = entries_.archivePath(lastFileRead_.load(std::memory_order_relaxed));
    }
    return reportProgress(progress_, report_);
  }

  static Failure canceled() { return Failure{StatusCode::canceled, L"Compression canceled"}; }

  // The block's stream goes to the file as it is made. When it comes out no shorter than the
  // block, it gives way to the block's own bytes, read again (their CRCs with them).
  Status writeOldestBlock(const UniqueHandle& file) {
    const uint64_t blockStart = kSevenZipSignatureHeaderSize + packedTotal();
    TOLZEB_ASSIGN_OR_RETURN(
        const FinishedBlock block,
        encoders_.finishOldest([&file](const uint8_t* data, size_t size) { return file.writeAll(data, size); },
                               [this](uint64_t bytesEncoded) { return reportWork(bytesEncoded); }));
    SevenZipWriterFolder folder;
    folder.unpackSize = block.inputSize;
    folder.items = std::move(blocksInFlight_.front());
    blocksInFlight_.pop_front();
    if (block.streamSize < block.inputSize) {
      // Only a block stored with its dictionary shows the cut; one stored as it is does not.
      if (block.dictionarySize < block.levelDictionarySize &&
          (dictionaryCut_.taken == 0 || block.dictionarySize < dictionaryCut_.taken)) {
        dictionaryCut_.taken = block.dictionarySize;
        dictionaryCut_.level = block.levelDictionarySize;
        dictionaryCut_.budget = memoryBudget_;
      }
      TOLZEB_ASSIGN_OR_RETURN(folder.dictionaryByte, lzma2DictionaryByte(block.dictionarySize));
      folder.lzma2 = true;
      folder.packedSize = block.streamSize;
    } else {
      TOLZEB_TRY(file.setFileLength(blockStart));
      TOLZEB_TRY(copyFiles(file, folder.items));
      folder.packedSize = block.inputSize;
    }
    folders_.push_back(std::move(folder));
    return reportWork(encoders_.bytesEncoded()) ? Status() : Status(canceled());
  }

  Status copyFiles(const UniqueHandle& file, const std::vector<size_t>& indexes) {
    Bytes buffer;
    std::vector<std::wstring> changed;
    SourceReader reader(entries_);
    for (size_t index : indexes) {
      SevenZipWriterItem& item = items_[index];
      uint32_t crc = 0;
      TOLZEB_TRY(readSourceFile(
          reader, index, buffer,
          [&](const uint8_t* data, size_t length) {
            crc = crc32(crc, data, length);
            return file.writeAll(data, length);
          },
          changed));
      item.crc = crc;
      item.changedWhileRead = item.changedWhileRead || !changed.empty();
      changed.clear();
    }
    return Status();
  }

  void appendStreamsInfo(Bytes& out) const;
  Status writeFilesInfo(HeaderOutput& out, EntryPulse& pulse) const;

  const SourceList& entries_;
  std::vector<SevenZipWriterItem> items_;  // never resized: encoder threads fill CRCs
  uint64_t blockSize_;
  const std::function<bool(const Progress&)>& progress_;
  const Stopwatch& stopwatch_;
  Progress report_;
  std::vector<std::wstring> changedWhileRead_;  // sources that changed while read, in item order
  std::vector<SevenZipWriterFolder> folders_;
  std::atomic<uint64_t> filesRead_{0};
  std::atomic<size_t> lastFileRead_{0};
  uint64_t memoryBudget_;
  DictionaryCut dictionaryCut_;
  BlockEncoders encoders_;
  std::deque<std::vector<size_t>> blocksInFlight_;  // the items of each block being encoded, in order
  uint64_t itemsWithoutData_ = 0;                   // folders and empty files taken so far
};

Status SevenZipBlockInput::read(uint8_t* destination, size_t size) {
  while (size > 0) {
    if (fileLeft_ == 0) {
      if (next_ == items_.size()) return Status(StatusCode::general, L"7z: a block was read past its files");
      TOLZEB_ASSIGN_OR_RETURN(file_, SourceFile::open(reader_, items_[next_]));
      fileLeft_ = writer_.dataSize(items_[next_]);
      crc_ = 0;
      ++next_;
    }
    const size_t length = size_t(std::min<uint64_t>({fileLeft_, size, kReadPieceBytes}));
    TOLZEB_TRY(file_->read(writer_.dataSize(items_[next_ - 1]) - fileLeft_, destination, length));
    crc_ = crc32(crc_, destination, length);
    fileLeft_ -= length;
    if (fileLeft_ == 0) {
      TOLZEB_ASSIGN_OR_RETURN(const bool changed, file_->changedWhileRead());
      writer_.fileRead(items_[next_ - 1], crc_, changed);
      file_.reset();
    }
    destination += length;
    size -= length;
  }
  return Status();
}

void appendProperty(Bytes& out, uint8_t id, const Bytes& body) {
  out.push_back(id);
  appendSevenZipNumber(out, body.size());
  out.insert(out.end(), body.begin(), body.end());
}

// A property whose body of `size` bytes follows.
void appendPropertyStart(Bytes& out, uint8_t id, uint64_t size) {
  out.push_back(id);
  appendSevenZipNumber(out, size);
}

void SevenZipWriter::appendStreamsInfo(Bytes& out) const {
  out.push_back(sevenzip_id::kMainStreamsInfo);
  out.push_back(sevenzip_id::kPackInfo);
  appendSevenZipNumber(out, 0);
  appendSevenZipNumber(out, folders_.size());
  out.push_back(sevenzip_id::kSize);
  for (const SevenZipWriterFolder& folder : folders_) appendSevenZipNumber(out, folder.packedSize);
  out.push_back(sevenzip_id::kEnd);

  out.push_back(sevenzip_id::kUnpackInfo);
  out.push_back(sevenzip_id::kFolder);
  appendSevenZipNumber(out, folders_.size());
  out.push_back(0);  // folders follow here
  for (const SevenZipWriterFolder& folder : folders_) {
    appendSevenZipNumber(out, 1);
    if (folder.lzma2) {
      out.insert(out.end(), {0x21, uint8_t(sevenzip_method::kLzma2)});
      appendSevenZipNumber(out, 1);
      out.push_back(folder.dictionaryByte);
    } else {
      out.insert(out.end(), {0x01, uint8_t(sevenzip_method::kCopy)});
    }
  }
  out.push_back(sevenzip_id::kCodersUnpackSize);
  for (const SevenZipWriterFolder& folder : folders_) appendSevenZipNumber(out, folder.unpackSize);
  out.push_back(sevenzip_id::kEnd);

  out.push_back(sevenzip_id::kSubStreamsInfo);
  out.push_back(sevenzip_id::kNumUnpackStream);
  for (const SevenZipWriterFolder& folder : folders_) appendSevenZipNumber(out, folder.items.size());
  out.push_back(sevenzip_id::kSize);
  for (const SevenZipWriterFolder& folder : folders_)
    for (size_t k = 0; k + 1 < folder.items.size(); ++k) appendSevenZipNumber(out, dataSize(folder.items[k]));
  out.push_back(sevenzip_id::kCrc);
  out.push_back(1);  // all defined
  for (const SevenZipWriterFolder& folder : folders_)
    for (size_t index : folder.items) appendU32le(out, items_[index].crc);
  out.push_back(sevenzip_id::kEnd);
  out.push_back(sevenzip_id::kEnd);
}

Status SevenZipWriter::writeFilesInfo(HeaderOutput& header, EntryPulse& pulse) const {
  Bytes& out = header.bytes();
  out.push_back(sevenzip_id::kFilesInfo);
  appendSevenZipNumber(out, items_.size());

  std::vector<bool> emptyStream, emptyFile;
  bool anyEmptyFile = false;
  for (size_t i = 0; i < items_.size(); ++i) {
    const bool hasData = dataSize(i) > 0;
    emptyStream.push_back(!hasData);
    if (hasData) continue;
    emptyFile.push_back(!entries_.isDirectory(i));
    anyEmptyFile = anyEmptyFile || !entries_.isDirectory(i);
  }
  if (std::find(emptyStream.begin(), emptyStream.end(), true) != emptyStream.end()) {
    Bytes bits;
    appendBitVector(bits, emptyStream);
    appendProperty(out, sevenzip_id::kEmptyStream, bits);
    if (anyEmptyFile) {
      bits.clear();
      appendBitVector(bits, emptyFile);
      appendProperty(out, sevenzip_id::kEmptyFile, bits);
    }
  }

  // The names, each as UTF-16LE with its terminator, made twice one entry at a time: to learn
  // their length, then to write them.
  SourceReader reader(entries_);
  uint64_t namesSize = 1;  // stored here, not outside
  for (size_t i = 0; i < items_.size(); ++i) {
    namesSize += 2 * (reader.entry(i).archivePath.size() + 1);
    TOLZEB_TRY(pulse.step());
  }
  appendPropertyStart(out, sevenzip_id::kName, namesSize);
  out.push_back(0);
  for (size_t i = 0; i < items_.size(); ++i) {
    for (wchar_t unit : reader.entry(i).archivePath) appendU16le(out, uint16_t(unit));
    appendU16le(out, 0);
    TOLZEB_TRY(header.pass());
    TOLZEB_TRY(pulse.step());
  }

  // A source without a known time is left undefined rather than stored as the year 1601.
  std::vector<bool> timeDefined;
  uint64_t timesDefined = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    timeDefined.push_back(entries_.modified(i) != 0);
    timesDefined += timeDefined.back() ? 1 : 0;
  }
  const bool allTimes = timesDefined == items_.size();
  Bytes definedBits;
  if (!allTimes) appendBitVector(definedBits, timeDefined);
  appendPropertyStart(out, sevenzip_id::kMTime, 1 + definedBits.size() + 1 + 8 * timesDefined);
  out.push_back(allTimes ? 1 : 0);
  out.insert(out.end(), definedBits.begin(), definedBits.end());
  out.push_back(0);  // stored here, not outside
  for (size_t i = 0; i < items_.size(); ++i) {
    if (entries_.modified(i) != 0) appendU64le(out, entries_.modified(i));
    TOLZEB_TRY(header.pass());
  }

  appendPropertyStart(out, sevenzip_id::kWinAttributes, 2 + 4 * uint64_t(items_.size()));
  out.insert(out.end(), {1, 0});  // all defined, stored here
  for (size_t i = 0; i < items_.size(); ++i) {
    uint32_t word = entries_.attributes(i) & kStoredAttributeBits;
    if (entries_.isDirectory(i)) word |= kAttributeDirectory;
    appendU32le(out, word);
    TOLZEB_TRY(header.pass());
  }
  out.push_back(sevenzip_id::kEnd);
  return {};
}

Status SevenZipWriter::writeHeader(const UniqueHandle& file, WrittenHeader& written) {
  // The header repeats the last report as it is made: the blocks are all written by now.
  EntryPulse pulse(progress_, report_, &stopwatch_, L"Compression canceled");
  HeaderOutput header(file);
  header.bytes().push_back(sevenzip_id::kHeader);
  if (!folders_.empty()) appendStreamsInfo(header.bytes());
  TOLZEB_TRY(header.pass());
  TOLZEB_TRY(writeFilesInfo(header, pulse));
  header.bytes().push_back(sevenzip_id::kEnd);
  TOLZEB_TRY(header.flush());
  written = header.written();
  return {};
}

Bytes signatureHeader(uint64_t nextHeaderOffset, const WrittenHeader& header) {
  Bytes out(kSevenZipSignatureHeaderSize, 0);
  std::copy(std::begin(kSevenZipSignature), std::end(kSevenZipSignature), out.begin());
  out[7] = 0x04;  // format version 0.4
  writeU64le(&out[12], nextHeaderOffset);
  writeU64le(&out[20], header.size);
  writeU32le(&out[28], header.crc);
  writeU32le(&out[8], crc32(0, &out[12], 20));
  return out;
}

}  // namespace

Result<uint8_t> lzma2DictionaryByte(uint32_t dictionarySize) {
  for (uint8_t code = 0; code < 40; ++code)
    if (lzma2DictionarySize(code) >= dictionarySize) return code;
  if (dictionarySize == 0xFFFFFFFF) return uint8_t(40);
  return makeFailure(StatusCode::general, L"7z: dictionary size cannot be written");
}

Result<ArchiveStats> createSevenZip(const std::vector<std::wstring>& sources, const OutputName& output, int level,
                                    uint64_t solidBlockSize, const std::function<bool(const Progress&)>& progress,
                                    const SevenZipScheduling& scheduling) {
  const Stopwatch stopwatch;
  if (sources.empty()) return makeFailure(StatusCode::invalid_argument, L"No files or folders were given");
  if (output.path.empty()) return makeFailure(StatusCode::invalid_argument, L"No archive path was given");
  TOLZEB_ASSIGN_OR_RETURN(OutputTarget target, OutputTarget::claim(output));
  const uint64_t blockSize =
      solidBlockSize == 0 ? kSevenZipDefaultSolidBlock : std::min(solidBlockSize, kSevenZipLargestSolidBlock);
  TOLZEB_ASSIGN_OR_RETURN(const SourceList entries, collectArchiveSources(sources, target.path(), progress, stopwatch));

  // The encoders' tables are allocated here, so this is where memory runs out when it does: the
  // staging file goes with the unwinding.
  TOLZEB_ASSIGN_OR_RETURN(StagedFile staged, StagedFile::create(std::move(target), kPartialSuffix));
  const UniqueHandle& file = staged.file();
  SevenZipWriter writer(entries, level, blockSize, scheduling, progress, stopwatch);

  const Bytes placeholder(kSevenZipSignatureHeaderSize, 0);
  Status written = file.writeAll(placeholder.data(), placeholder.size());
  if (written.ok()) written = writer.writeBlocks(file);
  WrittenHeader header;
  if (written.ok()) written = writer.writeHeader(file, header);
  if (written.ok()) {
    const Bytes start = signatureHeader(writer.packedTotal(), header);
    written = file.writeAt(0, start.data(), start.size());
  }
  TOLZEB_TRY(written);
  TOLZEB_ASSIGN_OR_RETURN(const uint64_t size, file.fileSize());
  TOLZEB_TRY(staged.commit(StagedFile::Durability::onDisk));

  ArchiveStats stats;
  stats.entries = entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries.isDirectory(i)) {
      ++stats.directories;
    } else {
      ++stats.files;
      stats.inputBytes += entries.fileSize(i);
    }
  }
  stats.archiveBytes = size;
  stats.changedWhileRead = std::move(writer.changedWhileRead());
  stats.dictionaryCut = writer.dictionaryCut();
  stats.seconds = stopwatch.seconds();
  Progress done;
  done.phase = Progress::Phase::Done;
  done.seconds = stats.seconds;
  if (progress) (void)reportProgress(progress, done);
  return stats;
}

}  // namespace tolzeb
