/*
 * Vets shell job files, whose bytes are never taken on trust. checkHeader checks the fixed 32-byte
 * header field by field. parseShellJob walks the length-prefixed UTF-16LE paths and needs the data
 * to end exactly after the last one. checkShellJob adds the file-size checks and the per-path test
 * of findRefusedItem. By path, isShellJobFilePath gates the name by its text;
 * readShellJobFileWaiting then takes the file, retrying while it is busy, and parses it, while
 * lookAtShellJobFile only inspects it, running checkShellJob for small files. Each refusal goes
 * through refuse, so no half-filled job survives.
 */
#include "ui/app/explorer/shell_job_file.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/fs.h"
#include "engine/core/name_folding.h"
#include "ui/app/explorer/shell_job_take.h"

namespace tolzeb::shell {

namespace {

// Clears the job and sets the message, and returns false so callers can write "return
// refuse(...)".
bool refuse(ShellJob& job, std::wstring& message, std::wstring reason) {
  job.operation = 0;
  job.paths.clear();
  message = std::move(reason);
  return false;
}

// The header's checks on a file image of `size` bytes whose first kShellJobHeaderBytes are at
// `data` (all of it when shorter).
bool checkHeader(const uint8_t* data, uint64_t size, std::wstring& message, uint32_t& operation, uint32_t& pathCount) {
  // Given this size check, the fields read below take 8 + 6 × 4 = 32 bytes, exactly the span the
  // reader is given.
  if (data == nullptr || size < kShellJobHeaderBytes) {
    message = L"the job file is shorter than its own header";
    return false;
  }
  // Checked here as well, since parseShellJob can be called without checkShellJob's earlier test.
  if (size > kMaxShellJobFileBytes) {
    message = L"the job file is larger than the format allows";
    return false;
  }
  ByteReader reader(data, kShellJobHeaderBytes);
  // All 8 signature bytes are compared, the trailing zero included.
  if (!std::equal(std::begin(kShellJobSignature), std::end(kShellJobSignature), reader.take(8))) {
    message = L"the job file does not start with the expected signature";
    return false;
  }
  if (*reader.readU32() != kShellJobVersion) {
    message = L"the job file was written by a different version of TOLZEB";
    return false;
  }
  operation = *reader.readU32();
  if (operation < kMinShellOperation || operation > kMaxShellOperation) {
    message = L"the job file names an operation this build does not have";
    return false;
  }
  if (*reader.readU32() != 0) {
    message = L"the job file sets flags this version does not define";
    return false;
  }
  pathCount = *reader.readU32();
  // The upper bound also caps the reserve in parseShellJob at 8192 entries.
  if (pathCount == 0 || pathCount > kMaxShellJobPaths) {
    message = L"the job file holds no paths, or more than the format allows";
    return false;
  }
  const uint32_t reserved1 = *reader.readU32();
  const uint32_t reserved2 = *reader.readU32();
  if (reserved1 != 0 || reserved2 != 0) {
    message = L"the job file uses reserved fields";
    return false;
  }
  return true;
}

}  // namespace

bool checkShellJob(const uint8_t* data, size_t dataSize, uint64_t fileSize, ui::PathForm form, ShellJob& job,
                   std::wstring& message, std::wstring& item) {
  item.clear();
  // The size is tested before the data, so an oversized file is refused even when data holds only
  // part of it.
  if (fileSize > kMaxShellJobFileBytes) return refuse(job, message, L"the job file is larger than the format allows");
  // A shorter read than the file's size would otherwise parse as a truncated job.
  if (dataSize != fileSize) return refuse(job, message, L"the job file could not be read");
  // A refusal leaves the job empty.
  if (!parseShellJob(data, dataSize, job, message)) return false;
  std::wstring reason;
  // item keeps the path that findRefusedItem named, while refuse empties the job.
  if (findRefusedItem(job.paths, form, reason, item)) return refuse(job, message, std::move(reason));
  return true;
}

bool findRefusedItem(const std::vector<std::wstring>& paths, ui::PathForm form, std::wstring& message,
                     std::wstring& item) {
  // Paths are checked in their selection order; message and item are written only when a faulty
  // path is found.
  for (const std::wstring& path : paths) {
    const ui::ItemPathFault fault = ui::itemPathFault(path, form);
    if (fault == ui::ItemPathFault::None) continue;
    item = path;
    // A device name gets its own message; any other fault is NotFull.
    message = fault == ui::ItemPathFault::Device ? kNamesADevice : kNotAFullItemPath;
    return true;
  }
  return false;
}

bool parseShellJob(const uint8_t* data, size_t size, ShellJob& job, std::wstring& message) {
  uint32_t operation = 0;
  uint32_t pathCount = 0;
  std::wstring fault;
  // The header fault is moved into message only through refuse, so the job is emptied as well.
  if (!checkHeader(data, size, fault, operation, pathCount)) return refuse(job, message, std::move(fault));

  ByteReader reader(data, size);
  reader.pos = kShellJobHeaderBytes;  // the paths follow the header
  // Paths are gathered here and moved into the job only after the last check, so a refusal midway
  // leaves nothing partial.
  std::vector<std::wstring> paths;
  paths.reserve(pathCount);
  for (uint32_t index = 0; index < pathCount; ++index) {
    const std::optional<uint32_t> units = reader.readU32();
    if (!units) return refuse(job, message, L"the job file ends in the middle of a path");
    if (*units == 0 || *units > kMaxShellJobPathUnits) {
      return refuse(job, message, L"the job file holds a path of an impossible length");
    }
    // At most 2 × 32767 = 65534 bytes per path. A null result means fewer bytes remain than the
    // length claims.
    const uint8_t* text = reader.take(size_t{2} * *units);
    if (text == nullptr) return refuse(job, message, L"the job file ends in the middle of a path");
    std::wstring path(*units, L'\0');
    for (uint32_t unit = 0; unit < *units; ++unit) path[unit] = static_cast<wchar_t>(readU16le(text + 2 * unit));
    // Refused here so that every path handed out is free of nulls.
    if (path.find(L'\0') != std::wstring::npos) {
      return refuse(job, message, L"the job file holds a path containing a null character");
    }
    paths.push_back(std::move(path));
  }
  // A job with one path of 3 units must be exactly 32 + 4 + 6 = 42 bytes long; a 43rd byte is
  // refused here.
  if (!reader.atEnd()) return refuse(job, message, L"the job file has trailing bytes after its last path");

  job.operation = operation;
  job.paths = std::move(paths);
  return true;
}

namespace {

std::wstring withoutTrailingSeparators(std::wstring path) {
  while (path.size() > 1 && isPathSeparator(path.back())) path.pop_back();
  return path;
}

bool hasJobFileName(const std::wstring& name) {
  const std::wstring extension = kShellJobExtension;
  // The name must be 32 hex digits plus the 6 characters of ".tzjob", so 38 in all.
  if (name.size() != kShellJobNameDigits + extension.size()) return false;
  // Only lower-case hexadecimal passes, so a name with "A" to "F" is refused.
  const auto isLowerHex = [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); };
  return std::all_of(name.begin(), name.begin() + kShellJobNameDigits, isLowerHex) &&
         name.compare(kShellJobNameDigits, extension.size(), extension) == 0;
}

}  // namespace

bool isShellJobFilePath(const std::wstring& path, const std::wstring& jobFolder) {
  // Nulls are refused before fullPath sees either text.
  if (path.find(L'\0') != std::wstring::npos || jobFolder.find(L'\0') != std::wstring::npos) return false;
  // Both sides are made full, so a relative or differently written path still compares with the
  // folder.
  const Result<std::wstring> file = fullPath(path);
  const Result<std::wstring> folder = fullPath(jobFolder);
  if (!file.hasValue() || !folder.hasValue()) return false;

  std::wstring parent;
  std::wstring name;
  splitPath(*file, parent, name);
  // Only the parent is compared, so a job-like name in a subfolder of the job folder fails.
  return hasJobFileName(name) && sameFileSystemName(withoutTrailingSeparators(parent), withoutTrailingSeparators(*folder));
}

namespace {

// Why a name of the job folder that leads to no plain file of its own was left alone. It was
// opened to find out, so "could not be opened" would not be true.
const wchar_t* leftAloneReason(JobTake found) {
  // Every JobTake value not named here, such as Unreadable, gets the generic sentence.
  switch (found) {
    case JobTake::Link:
      return L"the job file was refused because it is a link to another place";
    case JobTake::SecondName:
      return L"the job file was refused because it has a second name elsewhere on the disk";
    case JobTake::NotAFile:
      return L"the job file was refused because it is not a plain file";
    default:
      return L"the job file could not be opened";
  }
}

JobFileRead readShellJobFileWaiting(const std::wstring& path, const std::wstring& jobFolder, ShellJob& job,
                                    std::wstring& message, std::chrono::milliseconds busyWait) {
  const auto refused = [&](const wchar_t* reason) {
    refuse(job, message, reason);
    return JobFileRead::Refused;
  };
  // The same sentence as for a missing file, so a wrong path is not told apart from a gone one.
  if (!isShellJobFilePath(path, jobFolder)) return refused(L"the job file could not be opened");
  std::wstring folder;
  std::wstring name;
  // value() is reached only after isShellJobFilePath has found fullPath(path) to have a value.
  splitPath(fullPath(path).value(), folder, name);

  // The extension writes a job file in one go; one still open for writing is about to be complete.
  const auto deadline = std::chrono::steady_clock::now() + busyWait;
  TakenJobFile taken = takeJobFile(folder, name, kMaxShellJobFileBytes);
  // Retried every 20 ms: with the default 1500 ms wait, that is about 75 more tries. With a wait
  // of 0 the loop never runs, so there is a single attempt.
  while (taken.result == JobTake::Busy && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    taken = takeJobFile(folder, name, kMaxShellJobFileBytes);
  }
  switch (taken.result) {
    case JobTake::Taken:
      // A parse refusal has already emptied the job and set the message through refuse.
      return parseShellJob(taken.bytes.data(), taken.bytes.size(), job, message) ? JobFileRead::Read
                                                                                 : JobFileRead::Refused;
    case JobTake::Gone:
      // Gone and Busy also empty the job, but return their own values so callers can treat them
      // apart from Refused.
      refuse(job, message, L"the job file could not be opened");
      return JobFileRead::Gone;
    case JobTake::Busy:
      refuse(job, message, L"the job file is still being written by another program");
      return JobFileRead::Busy;
    case JobTake::TooLarge:
      return refused(L"the job file is missing or larger than the format allows");
    case JobTake::Unreadable:
      return refused(L"the job file could not be read");
    default:
      break;
  }
  // Link, SecondName, NotAFile and any other result end here, with the reason leftAloneReason
  // picks.
  return refused(leftAloneReason(taken.result));
}

}  // namespace

JobFileRead readShellJobFile(const std::wstring& path, const std::wstring& jobFolder, ShellJob& job,
                             std::wstring& message) {
  // Waits up to kBusyJobFileWait, so the calling thread blocks for as long as 1.5 s.
  return readShellJobFileWaiting(path, jobFolder, job, message, kBusyJobFileWait);
}

JobFileRead readShellJobFileNow(const std::wstring& path, const std::wstring& jobFolder, ShellJob& job,
                                std::wstring& message) {
  // A wait of zero makes a busy file come back as Busy after one try.
  return readShellJobFileWaiting(path, jobFolder, job, message, std::chrono::milliseconds(0));
}

JobFileLook lookAtShellJobFile(const std::wstring& path, const std::wstring& jobFolder, std::wstring& message,
                               std::wstring& item) {
  // Both are cleared first, so a result without a refusal leaves them empty.
  message.clear();
  item.clear();
  if (!isShellJobFilePath(path, jobFolder)) {
    message = L"the job file could not be opened";
    return JobFileLook::Refused;
  }
  std::wstring folder;
  std::wstring name;
  splitPath(fullPath(path).value(), folder, name);
  // A file larger than a click's job is read by the worker, never here: reading and checking
  // megabytes on every hand-off would keep the window from answering a flood of them.
  bool large = false;
  // Runs on up to kJobCheckedOnReceiptBytes of the file. A fileSize of 100000 is above 65536 but
  // within 8388608, so it is marked large and not refused. A fileSize of 9000000 is refused by
  // checkShellJob's size test.
  const JobRefusal refuses = [&](const uint8_t* data, size_t dataSize, uint64_t fileSize) {
    large = fileSize > kJobCheckedOnReceiptBytes && fileSize <= kMaxShellJobFileBytes;
    if (large) return false;
    ShellJob job;
    // The parsed job is discarded; only message and item are kept.
    return !checkShellJob(data, dataSize, fileSize, ui::nativePathForm(), job, message, item);
  };
  const JobTake found = lookAtJobFile(folder, name, kJobCheckedOnReceiptBytes, refuses);
  switch (found) {
    case JobTake::Kept:
      // large tells a file left unread from one that passed the whole check.
      return large ? JobFileLook::LargeJob : JobFileLook::MayBeAJob;
    case JobTake::Busy:  // its reader waits for it
      return JobFileLook::MayBeAJob;
    case JobTake::Gone:
      return JobFileLook::Gone;
    case JobTake::Refused:
      // message was already set by checkShellJob inside the callback.
      return JobFileLook::Refused;
    case JobTake::Unreadable:
      // Refused but not deleted keeps its reason.
      if (message.empty()) message = L"the job file could not be read";
      return JobFileLook::Refused;
    default:
      message = leftAloneReason(found);
      return JobFileLook::Refused;
  }
}

}  // namespace tolzeb::shell
