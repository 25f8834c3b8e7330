// What each platform's file layer supplies to the shared part in fs.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/file_tree.h"
#include "engine/core/fs.h"
#include "engine/core/fs_testing.h"
#include "engine/core/status.h"

namespace tolzeb::fs_platform {

// The operating system's text for an error number, trailing line breaks removed; empty when
// the system has none.
std::wstring systemMessage(uint32_t error);
// 11 for "not found", 10 for "already exists", 5 for everything else.
StatusCode statusCodeFor(uint32_t error);
// A full disk, a refused access or a file held by another program; None for everything else.
FileProblem fileProblemFor(uint32_t error);
// Stands for the path in the messages of operations on an open handle, which knows none.
inline const std::wstring kHandleName = L"<handle>";
// The calling thread's current error number.
uint32_t currentError();
// The error number a test asked the move from `from` to `to` to fail with (fs_testing.h); 0 for none.
uint32_t injectedMoveFailure(const std::wstring& from, const std::wstring& to);
// The error number a test asked this call of the write path to fail with (fs_testing.h); 0 for none.
uint32_t injectedWriteFailure(fs_testing::WriteCall call);
// The error number a test asked this flush of `file` to fail with, by either hook of fs_testing.h;
// 0 for none.
uint32_t injectedFlushFailure(const UniqueHandle& file);
// The error number a test asked a file's time and attributes to fail with, by either hook of
// fs_testing.h; 0 for none.
uint32_t injectedStampFailure();
// Gives `copy` the last-write time and the read-only state (Windows: the attributes) of `from`.
Status copyStampInto(const UniqueHandle& from, const UniqueHandle& copy);
// Told of each item as it is listed; answering false stops the listing.
using ItemListed = std::function<bool()>;
// Appends the items directly inside `directory` to `listing`. A directory removed since it was
// listed may be empty. A listing that `listed` stops fails with code 6.
Status listDirectory(const std::wstring& directory, DirectoryListing& listing, const ItemListed& listed = {});
// The failure of a listing stopped by its ItemListed.
Failure listingStopped();

}  // namespace tolzeb::fs_platform
