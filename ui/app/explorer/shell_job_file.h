// Reading shell job files. Every field is checked: the file is untrusted, and no partial job is
// ever handed out. Failures are one English sentence without a final stop, shown inside the
// localised "could not read the request" text.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/app/explorer/shell_job.h"

namespace tolzeb::shell {

// Checks a complete file image. Only on success are the job's operation and paths set; on
// failure `message` names the first fault and the job is left with operation 0 and no paths.
bool parseShellJob(const uint8_t* data, size_t size, ShellJob& job, std::wstring& message);

// What the first bytes of a job file of `fileSize` bytes say of it before the rest is read: the
// header's checks, in parseShellJob's order and with its messages, then whether the size can hold
// the paths the header counts. `head` holds the first kShellJobHeaderBytes (fewer only when the
// file has fewer). False with `message` naming the fault; every file parseShellJob accepts passes.
bool checkShellJobHead(const uint8_t* head, size_t headSize, uint64_t fileSize, std::wstring& message);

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

enum class JobFileLook : uint8_t {
  MayBeAJob = 0,  // left in place for readShellJobFile (also one another program still writes)
  Refused = 1,    // it cannot be a job, `message` says why; deleted when readShellJobFile would have
  Gone = 2,       // no such file
};

// The look at a job file on receipt, before it takes a place among the jobs waiting to be read:
// its header and size only (checkShellJobHead), and what the name leads to, with readShellJobFile's
// messages. Reads at most kShellJobHeaderBytes and never waits, so the window's thread may call it.
JobFileLook lookAtShellJobFile(const std::wstring& path, const std::wstring& jobFolder, std::wstring& message);

}  // namespace tolzeb::shell
