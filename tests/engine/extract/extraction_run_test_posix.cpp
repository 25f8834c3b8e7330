#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "engine/extract/extraction_run.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

// The descriptors this process has open now.
size_t openDescriptors() {
  size_t count = 0;
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(listing);
  return count;
}

// Lowers the process's limit of open descriptors for a scope.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    set_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool set() const { return set_; }

 private:
  rlimit saved_{};
  bool set_ = false;
};

// A tree of far more folders than the process may have open at once is written, and a run that
// fails in such a tree still removes every empty folder it made: what the writer keeps of the
// folders it made must not hold them open.
TEST(ExtractedFileWriterLimitTest, MoreFoldersThanOpenDescriptorsAllowed) {
  constexpr int kFolders = 300;
  for (const bool succeeded : {true, false}) {
    SCOPED_TRACE(succeeded ? "a run that succeeds" : "a run that fails");
    ScratchTree tree;
    // What went wrong is reported once the limit is lifted again, which the test framework's own
    // output may need.
    Status failed;
    {
      const DescriptorLimit limit(openDescriptors() + 40);
      ASSERT_TRUE(limit.set());
      const ExtractOptions options;
      ExtractedFileWriter writer(tree.path(L"out"), tree.path(L"a.zeb"), options, L"exists: ");
      for (int i = 0; i < kFolders && failed.ok(); ++i) {
        const std::wstring folder = L"out/d" + std::to_wstring(i) + L"/e";
        if (!succeeded) {
          failed = writer.createFolder(tree.path(folder));
          continue;
        }
        Result<bool> begun = writer.begin(tree.path(folder + L"/f.txt"));
        failed = begun.status();
        if (failed.ok()) failed = writer.write("f", 1);
        if (failed.ok()) failed = writer.finish(0, 0).status();
      }
      if (succeeded) writer.keepFolders();
    }
    ASSERT_TRUE(failed.ok()) << printable(failed.message());
    EXPECT_EQ(tree.exists(L"out/d0/e/f.txt"), succeeded);
    EXPECT_EQ(tree.exists(L"out/d299/e/f.txt"), succeeded);
    EXPECT_EQ(tree.exists(L"out"), succeeded);
  }
}

}  // namespace
}  // namespace tolzeb
