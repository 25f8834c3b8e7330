// Taking a job file: the one platform step of reading a shell job. The file is opened once, by
// handle, without following links, and everything after that (the checks, the read and the
// deletion) goes through that handle, so a link or a swapped file can never make the program
// read or delete something outside the job folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolzeb::shell {

enum class JobTake : uint8_t {
  Taken = 0,       // read whole and deleted; `bytes` holds the file
  NotOurs = 1,     // missing, a link, a folder, a file with other names, or not in the folder: left alone
  Busy = 2,        // another program still has it open for writing: left alone, worth another try
  TooLarge = 3,    // larger than the limit: deleted unread
  Unreadable = 4,  // could not be read or deleted: left as the system leaves it
  Gone = 5,        // no file of that name (nor the folder): another reader took it already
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

}  // namespace tolzeb::shell
