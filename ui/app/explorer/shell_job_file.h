// Reading shell job files. Every field is checked: the file is untrusted, and no partial job is
// ever handed out. Failures are one English sentence without a final stop, shown inside the
// localised "could not read the request" text.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/app/explorer/shell_item_path.h"
#include "ui/app/explorer/shell_job.h"

namespace tolzeb::shell {

// Checks a complete file image. Only on success are the job's operation and paths set; on
// failure `message` names the first fault and the job is left with operation 0 and no paths.
bool parseShellJob(const uint8_t* data, size_t size, ShellJob& job, std::wstring& message);

// Everything a job file's bytes can say of it, as it is received: a file of `fileSize` bytes larger
// than the format allows is refused unread (`data` may then hold none of it); otherwise `data`
// holds all of it, and parseShellJob must accept it, and every path must be a full path of a file
// or folder in `form` (isFullItemPath). False with `message` naming the first fault and `item` the
// path it is about (empty when it is about no one path); the job is filled in only on success.
bool checkShellJob(const uint8_t* data, size_t dataSize, uint64_t fileSize, ui::PathForm form, ShellJob& job,
                   std::wstring& message, std::wstring& item);
// Its message for an item that is not a full path of a file or folder.
inline constexpr wchar_t kNotAFullItemPath[] = L"the job file names an item that is not a full path of a file or folder";
// Its message for an item whose name Windows keeps for a device.
inline constexpr wchar_t kNamesADevice[] =
    L"the job file names an item whose name Windows keeps for a device (such as CON, AUX, NUL or COM1, "
    L"whatever its extension), so it cannot be a file or folder";
// The first item of `paths` that is no full path of a file or folder in `form`, and the message
// that says why; false when every one is.
bool findRefusedItem(const std::vector<std::wstring>& paths, ui::PathForm form, std::wstring& message,
                     std::wstring& item);

// Whether `path` names a job file of `jobFolder` by its text: directly in that folder, named by 32
// lower-case hexadecimal digits and ".tzjob". Any other path could be someone's document, handed
// over by a command line or a window message. What the name leads to is checked when it is read.
bool isShellJobFilePath(const std::wstring& path, const std::wstring& jobFolder);

// How long a job file still open for writing by another program is waited for.
inline constexpr std::chrono::milliseconds kBusyJobFileWait{1500};

enum class JobFileRead : uint8_t {
  Read = 0,     // the job is filled in
  Gone = 1,     // no such file: another reader took it first, so the job runs there
  Refused = 2,  // `message` says why
  Busy = 3,     // another program still writes it: left alone, `message` says so
};

// Reads the job file at `path`, deletes it, and parses it. A path that is not a job file of
// `jobFolder` is refused with "the job file could not be opened"; a name that leads anywhere but a
// plain file of that folder with one link (a symbolic link, a hard link, a folder) is refused
// saying which it is, and left alone with what it points to; every job file that could be taken is
// deleted, whatever it held. A file another program keeps open for writing is retried for
// kBusyJobFileWait, then left for that program to finish (Busy); the caller waits that long, so it
// is never the window's own thread. A job file that is not there (any more) is Gone, with the same
// message.
JobFileRead readShellJobFile(const std::wstring& path, const std::wstring& jobFolder, ShellJob& job,
                             std::wstring& message);
// The same without the wait: a file another program keeps open for writing is Busy at once, for a
// caller that tries it again later and goes on with other work meanwhile.
JobFileRead readShellJobFileNow(const std::wstring& path, const std::wstring& jobFolder, ShellJob& job,
                                std::wstring& message);

enum class JobFileLook : uint8_t {
  MayBeAJob = 0,  // left in place for readShellJobFile (also one another program still writes)
  Refused = 1,    // it cannot be a job, `message` says why; deleted when readShellJobFile would have
  Gone = 2,       // no such file
  LargeJob = 3,   // left in place for readShellJobFile, unread: larger than kJobCheckedOnReceiptBytes
};

// Job files up to this size, as large as the jobs of clicks on thousands of items, are checked
// whole as they are received; a larger one, rare and costly to read, is read by the worker.
inline constexpr uint64_t kJobCheckedOnReceiptBytes = 64 * 1024;

// The look at a job file on receipt, before it takes a place among the jobs waiting to be read:
// what the name leads to and, for a file of at most kJobCheckedOnReceiptBytes, all of its bytes
// (checkShellJob, in this system's path form), with readShellJobFile's messages; `item` names the
// path a refusal is about. It reads at most kJobCheckedOnReceiptBytes of a local file and never
// waits, so the window's thread may call it on every hand-off, and no junk small enough to be
// sent by the thousand takes a place.
JobFileLook lookAtShellJobFile(const std::wstring& path, const std::wstring& jobFolder, std::wstring& message,
                               std::wstring& item);

}  // namespace tolzeb::shell
