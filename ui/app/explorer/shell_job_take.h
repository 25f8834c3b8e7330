// Taking a job file: the one platform step of reading a shell job. The file is opened once, by
// handle, without following links, and everything after that (the checks, the read and the
// deletion) goes through that handle, so a link or a swapped file can never make the program
// read or delete something outside the job folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolzeb::shell {

enum class JobTake : uint8_t {
  Taken = 0,       // read whole and deleted; `bytes` holds the file
  NotOurs = 1,     // could not be opened or looked at: left alone
  Busy = 2,        // another program still has it open for writing: left alone, worth another try
  TooLarge = 3,    // larger than the limit: deleted unread
  Unreadable = 4,  // could not be read or deleted: left as the system leaves it
  Gone = 5,        // no file of that name (nor the folder): another reader took it already
  Link = 6,        // a name that leads elsewhere (a symbolic link, a junction): left alone with its target
  SecondName = 7,  // a file with another name elsewhere (a hard link): left alone
  NotAFile = 8,    // a folder, a device or a pipe: left alone
  Kept = 9,        // (looked at only) what it holds may be a job: left for the reader
  Refused = 10,    // (looked at only) what it holds cannot be a job: deleted
};

struct TakenJobFile {
  JobTake result = JobTake::NotOurs;
  std::vector<uint8_t> bytes;
};

// The end of a take once the file was read and its name removed: Taken only when all the bytes
// came and the name is gone; otherwise Unreadable, with nothing handed out.
inline void settleTake(TakenJobFile& taken, size_t bytesRead, bool removed) {
  taken.result = bytesRead == taken.bytes.size() && removed ? JobTake::Taken : JobTake::Unreadable;
  if (taken.result != JobTake::Taken) taken.bytes.clear();
}

// Takes the file `name` directly inside `folder`. It must be a regular file with a single link
// whose final location is `name` in that folder; it is opened sharing reading only, so a file
// still being written is Busy, not half read.
TakenJobFile takeJobFile(const std::wstring& folder, const std::wstring& name, uint64_t maxBytes);

// Whether a file's bytes (`data`: all of them, or none when the file is larger than asked for) and
// its size rule out a job.
using JobRefusal = std::function<bool(const uint8_t* data, size_t dataSize, uint64_t fileSize)>;

// Opens the file as takeJobFile does and reads all of it when it holds at most `maxBytes`, none of
// it otherwise: Kept (the file left as it was), or Refused when `refuses` says the bytes cannot
// be a job (the file deleted through the handle that was checked, as a take deletes a refused job),
// or what takeJobFile would have found instead. One open and one bounded read of a local file, so
// the window's own thread may call it.
JobTake lookAtJobFile(const std::wstring& folder, const std::wstring& name, uint64_t maxBytes,
                      const JobRefusal& refuses);

}  // namespace tolzeb::shell
