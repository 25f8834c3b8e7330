// A file held open the way another program often holds one: reading and writing shared, deleting
// and renaming not. Windows then refuses to move the file, delete it or move another over it.
#pragma once

#include <windows.h>

#include <string>

#include "engine/core/fs.h"

namespace tolzeb::testing {

class HeldByAnotherProgram {
 public:
  explicit HeldByAnotherProgram(const std::wstring& path)
      : handle_(CreateFileW(toLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr)) {}
  ~HeldByAnotherProgram() { release(); }
  HeldByAnotherProgram(const HeldByAnotherProgram&) = delete;
  HeldByAnotherProgram& operator=(const HeldByAnotherProgram&) = delete;

  bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
  void release() {
    if (holds()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

}  // namespace tolzeb::testing
