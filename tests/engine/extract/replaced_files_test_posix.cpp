#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "engine/extract/replaced_files.h"

namespace tolzeb {
namespace {

bool isOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Every reference handed over is closed by the end, whatever the threads and however many are left
// short of a batch: one kept open would hold a replaced file's blocks until the process ends.
TEST(ReplacedFilesTest, EveryReferenceIsClosedByTheEnd) {
  for (const unsigned helpers : {0u, 2u}) {
    for (const int count : {1, 63, 64, 65, 200}) {
      SCOPED_TRACE(::testing::Message() << helpers << " helpers, " << count << " references");
      std::vector<int> opened;
      {
        ReplacedFiles replaced(helpers);
        for (int i = 0; i < count; ++i) {
          const int fd = ::open("/", O_PATH | O_CLOEXEC);
          ASSERT_GE(fd, 0);
          opened.push_back(fd);
          replaced.letGo(UniqueHandle(fd));
        }
        replaced.letGo(UniqueHandle());  // nothing to let go of
      }
      for (const int fd : opened) EXPECT_FALSE(isOpenDescriptor(fd)) << fd;
    }
  }
}

}  // namespace
}  // namespace tolzeb
