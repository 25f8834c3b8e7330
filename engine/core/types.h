// The records shared by every operation: progress, options, statistics, listings.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/output_name.h"
#include "engine/core/secure_bytes.h"
#include "engine/core/status.h"

namespace tolzeb {

struct Progress {
  enum class Phase : uint8_t {
    Scanning = 0,
    Analyzing = 1,
    Encoding = 2,
    Writing = 3,
    Verifying = 4,
    Decoding = 5,
    Restoring = 6,
    Done = 7,
  };
  Phase phase = Phase::Scanning;
  uint64_t bytesDone = 0;
  uint64_t bytesTotal = 0;
  uint64_t archiveBytes = 0;
  uint64_t itemsDone = 0;
  uint64_t itemsTotal = 0;
  double seconds = 0;
  std::wstring currentItem;
};

// "Scanning" to "Done", as the front ends print each phase.
const wchar_t* phaseWord(Progress::Phase phase);

// Answering false cancels the operation (code 6). Empty: no reporting.
using ProgressCallback = std::function<bool(const Progress&)>;

using Password = std::shared_ptr<const SecureBytes>;  // UTF-8; null = none

enum class CompressionMode : uint8_t { lightning = 0, balanced = 1, compact = 2 };

inline constexpr uint32_t kMinChunkSize = 256u << 10;
inline constexpr uint32_t kMaxChunkSize = 4u << 20;
inline constexpr uint32_t kMinKdfIterations = 100000;
inline constexpr uint32_t kMaxKdfIterations = 10000000;

struct CompressionOptions {
  bool useDictionary = false;
  CompressionMode mode = CompressionMode::balanced;
  uint32_t threads = 0;  // 0 = one per active processor
  uint64_t memoryBudget = 512ull << 20;
  uint32_t chunkSize = 2u << 20;
  bool verifyAfterWrite = true;
  bool storeOnly = false;
  Password password;  // null or empty = no encryption
  uint32_t kdfIterations = 600000;
  std::shared_ptr<const std::set<std::wstring>> includePaths;  // null = everything
  bool chunkHashes = true;
};

enum class OverwritePolicy : uint8_t { fail = 0, skip = 1, overwrite = 2 };

inline constexpr uint64_t kDefaultMaxEntries = 50000000;

struct ExtractOptions {
  OverwritePolicy overwrite = OverwritePolicy::fail;
  Password password;
  bool restoreTimes = true;
  bool restoreAttributes = true;
  uint64_t maxTotalBytes = 0;  // 0 = no limit
  uint64_t maxEntries = 0;     // 0 = kDefaultMaxEntries
  uint32_t threads = 0;
  uint64_t memoryBudget = 512ull << 20;
  // A regular file already at a target that holds exactly the entry's bytes is taken as this run's
  // own: counted as extracted and left as it is, whatever the policy says of other files. For
  // extracting again into the folder of a run that stopped, which kept the files it had finished.
  bool adoptIdenticalFiles = false;
  // Set: the one entry selected is written not at its path below the destination but under this
  // name (`path`, a name in the destination itself), as a new file or folder that replaces nothing,
  // while the name is taken going for the next one nextFreeName gives, as OutputName says. For an
  // entry taken out on its own (extractEntryAs).
  std::optional<OutputName> entryAs;
};

// Why an entry was extracted under another name than its stored one.
enum class RenameReason : uint8_t {
  windowsCannotHold,  // a name on its stored path is one Windows cannot hold
  nameTaken,          // another entry of the archive has that name on Windows (letter case, a file and a folder)
  fromRoot,           // stored from a root ("/etc/x", "\\\\srv\\share\\x", "\\x"): written below the destination
};

struct RenamedEntry {
  std::wstring path;       // as stored
  std::wstring writtenAs;  // below the destination
  RenameReason reason = RenameReason::windowsCannotHold;
};

// A file extracted in full whose stored time or attributes the file system did not take.
struct UnstampedFile {
  std::wstring path;    // where it was written
  std::wstring reason;  // the file system's refusal, in English
};

// Where a writer's memory budget had no room for its level's dictionary: the smallest dictionary a
// block took instead, the level's for that block, and the budget. All 0 when nothing was cut.
struct DictionaryCut {
  uint32_t taken = 0;
  uint32_t level = 0;
  uint64_t budget = 0;
};

struct ArchiveStats {
  uint64_t entries = 0;
  uint64_t files = 0;
  uint64_t directories = 0;
  uint64_t inputBytes = 0;
  uint64_t archiveBytes = 0;
  double seconds = 0;
  // Entries held but not created: links (hard and symbolic), and devices, pipes and other
  // special entries.
  uint64_t skippedLinks = 0;
  uint64_t skippedSpecial = 0;
  // Files with data stored under a name that is the archive's root itself (a tar's ".").
  uint64_t skippedNameless = 0;
  // Earlier copies of a path that a later entry of the same path replaced (a tar may store one
  // path many times; the last copy is the one extracted).
  uint64_t replacedCopies = 0;
  // Extraction only, in the order the entries were written.
  std::vector<RenamedEntry> renamed;
  // Extraction only: entries not extracted because no path Windows holds leads to them (under
  // its stand-ins, the path passes the length limit), by their stored paths, in entry order.
  std::vector<std::wstring> unplaced;
  // Extraction only: files not written because a file of their name was there, whether it stood
  // there at the start or was put there while they were written (the overwrite policy skip).
  uint64_t skippedExisting = 0;
  // Extraction only: files written whose time or attributes could not be set, in the order written.
  std::vector<UnstampedFile> unstamped;
  // Creation only: source files that changed while they were read (grew, or were written to); the
  // archive holds what was read of them, up to the size the scan saw.
  std::vector<std::wstring> changedWhileRead;
  // Creation of a 7z only.
  DictionaryCut dictionaryCut;
};

class Stopwatch {
 public:
  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

struct SourceEntry {
  std::wstring sourcePath;
  std::wstring archivePath;  // '/'-separated
  bool isDirectory = false;
  uint64_t size = 0;
  uint64_t modified = 0;  // FILETIME, UTC
  uint32_t attributes = 0;
};

struct ListedEntry {
  std::wstring path;  // '/'-separated
  bool isDirectory = false;
  uint64_t size = 0;
  uint64_t modified = 0;  // FILETIME, UTC
  uint32_t attributes = 0;
  uint64_t chunkCount = 0;  // 0 outside the own container
};

struct ArchiveListing {
  uint16_t versionMajor = 0;
  uint16_t versionMinor = 0;
  uint32_t flags = 0;
  uint32_t chunkSize = 0;
  uint64_t chunkCount = 0;
  uint64_t totalBytes = 0;
  uint64_t archiveBytes = 0;
  std::vector<ListedEntry> entries;
  // Entries held but neither listed nor extracted, as in ArchiveStats.
  uint64_t skippedLinks = 0;
  uint64_t skippedSpecial = 0;
  uint64_t skippedNameless = 0;
  uint64_t replacedCopies = 0;
  // A ".zeb" whose shared dictionary is damaged lists in full, since a listing decodes nothing;
  // this is that damage (code 3, DamagedPart::dictionary). Its files cannot be extracted until
  // it is repaired.
  std::optional<Failure> dictionaryDamage;
};

struct EntryBytes {
  std::vector<uint8_t> bytes;
  uint64_t fullSize = 0;
  bool truncated = false;  // only a leading part, up to the caller's ceiling
};

// Windows file attribute bits the engine reads and writes.
inline constexpr uint32_t kAttributeReadOnly = 0x01;
inline constexpr uint32_t kAttributeHidden = 0x02;
inline constexpr uint32_t kAttributeSystem = 0x04;
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeArchive = 0x20;
inline constexpr uint32_t kAttributeNormal = 0x80;
inline constexpr uint32_t kAttributeReparsePoint = 0x400;

}  // namespace tolzeb
