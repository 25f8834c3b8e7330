// Failures the tests put in the way of the file layer's moves inside a held folder and of giving a file its time and
// attributes, so that what a caller does when one fails can be seen on every platform, without another program holding
// the file or another user owning the folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tolzeb::fs_testing {

// Asked before each move of HeldDirectory::rename and renameToFreeName, with the two names: an error number (errno on
// POSIX, a Windows error code) fails that move as the system would with it, 0 lets it happen. An empty function, the
// default, fails nothing.
using MoveFailure = std::function<uint32_t(const std::wstring& from, const std::wstring& to)>;
void setMoveFailureForTesting(MoveFailure failure);

// Asked before each UniqueHandle::setTimeAndAttributes: an error number fails it as the system would with it, 0 lets
// it happen. An empty function, the default, fails nothing.
using StampFailure = std::function<uint32_t()>;
void setStampFailureForTesting(StampFailure failure);

}  // namespace tolzeb::fs_testing
