// Failures the tests put in the way of the file layer's write path (moves inside a held folder, giving a
// file its time and attributes, and every other call a new file goes through), so that what every
// caller does when a call fails can be seen on every platform, without another program holding the
// file, another user owning the folder, a full disk or a share that drops.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tolzeb::fs_testing {

// Asked before each move of HeldDirectory::rename, renameToFreeName and moveOpenFile, and before nameOpenFile gives a
// file without a name its name (`from` empty), with the two names: an error number (errno on POSIX, a Windows error
// code) fails that move as the system would with it, 0 lets it happen. An empty function, the default, fails nothing.
// A new file Windows makes at its own name (HeldDirectory::claimFreeName, on a volume that marks a file for deletion
// in the call that makes it and can clear that mark) is not moved and not asked about; on other volumes (Wine's
// among them) a new file is made under a staging name and moved to its own, which is asked about like any move.
using MoveFailure = std::function<uint32_t(const std::wstring& from, const std::wstring& to)>;
void setMoveFailureForTesting(MoveFailure failure);

// Asked before each UniqueHandle::setTimeAndAttributes: an error number fails it as the system would with it, 0 lets
// it happen. An empty function, the default, fails nothing.
using StampFailure = std::function<uint32_t()>;
void setStampFailureForTesting(StampFailure failure);

// Asked before each flush of a file's bytes, with the file's length, on the thread that flushes it: an
// error number fails that flush as the system would with it, 0 lets it happen. Files flushed side by
// side are told apart by their lengths, whichever thread flushes which. An empty function, the
// default, fails nothing.
using FlushFailure = std::function<uint32_t(uint64_t length)>;
void setFlushFailureForTesting(FlushFailure failure);

// The calls a new file goes through, from its making to its place, and the removal of one left unplaced.
enum class WriteCall : uint8_t {
  create,         // a file made under a name in a held folder: a staging file, a claim on a name
  mark,           // a file just made marked for deletion by a call of its own, where the volume cannot
                  // mark it in the call that makes it (Windows): a kill before it leaves the file
  createUnnamed,  // a file made without a name (POSIX); failing it with EOPNOTSUPP stands for a file
                  // system that cannot, which the run stages under names instead
  write,          // bytes written through an open file
  flush,          // a file's bytes, or a folder's moves, sent to the disk
  stamp,          // the time and attributes given through an open file
  move,           // a file given its name: moved, linked or kept where it was made
  close,          // an open file closed, where closing can report a failure
  remove,         // a file of the run's deleted
};

// Asked before each such call, on the thread that makes it: an error number fails the call as the
// system would with it, 0 lets it happen. An empty function, the default, fails nothing.
using WriteFailure = std::function<uint32_t(WriteCall call)>;
void setWriteFailureForTesting(WriteFailure failure);

}  // namespace tolzeb::fs_testing
