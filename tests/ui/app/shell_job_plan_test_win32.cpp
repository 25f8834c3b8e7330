// Shell jobs against the real Windows file system: planning, where plans join names with '\',
// and a job file another program still writes, which the reader shares for reading only, so it
// never reads a half-written job, waits a little for the writer, and leaves the file alone when
// it takes longer.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "engine/core/fs.h"
#include "shell_job_test_support.h"
#include "ui/app/explorer/shell_job_file.h"
#include "ui/app/explorer/shell_job_plan.h"

namespace tolzeb::ui {
namespace {

// The intake hands in the file layer's own predicates, which put paths into long-path form, so
// an existing archive deep below the 260-character limit is still seen and never replaced.
TEST(ShellPlanningOnDisk, FileLayerPredicatesSeeLongPaths) {
  shell::testing::JobFolder scratch;
  std::wstring folder = scratch.root().wstring();
  while (folder.size() < 300) folder = joinPath(folder, L"a-rather-long-folder-name-for-this-test");
  ASSERT_FALSE(createDirectories(joinPath(folder, L"Photos")).failed());
  ASSERT_FALSE(openForWrite(joinPath(folder, L"Photos.zeb"), true).failed());

  const ShellPlan plan =
      planShellJob(shell::ShellJob{1, {joinPath(folder, L"Photos")}}, pathExists, isDirectory, L".zeb");
  ASSERT_EQ(plan.steps.size(), 1u);
  EXPECT_EQ(pathLeaf(plan.steps[0].target), L"Photos (2).zeb");
}

}  // namespace
}  // namespace tolzeb::ui

namespace tolzeb::shell {
namespace {

using testing::JobFolder;
using testing::jobImage;
using testing::kJobName;

// A writer as the extension opens its file: write access, no sharing.
HANDLE openLikeTheWriter(const std::wstring& path, DWORD sharing = 0) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, sharing, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool writeAll(HANDLE file, const uint8_t* data, size_t size) {
  DWORD written = 0;
  return WriteFile(file, data, DWORD(size), &written, nullptr) && written == size;
}

// Whatever the writer lets others do, a file open for writing is not read until it is closed.
TEST(ShellJobFileBusy, AFileStillBeingWrittenIsWaitedForThenLeftAlone) {
  struct Case {
    const char* what;
    DWORD sharing;
  };
  const Case cases[] = {
      {"a writer sharing nothing", 0},
      {"a writer sharing reading", FILE_SHARE_READ},
      {"a writer sharing reading and deleting", FILE_SHARE_READ | FILE_SHARE_DELETE},
  };
  for (const Case& c : cases) {
    JobFolder folder;
    const std::wstring path = (folder.jobs() / kJobName).wstring();
    const std::vector<uint8_t> image = jobImage(2, {L"C:\\In\\a.zip", L"C:\\In\\b.zip"});
    HANDLE writer = openLikeTheWriter(path, c.sharing);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE) << c.what;
    ASSERT_TRUE(writeAll(writer, image.data(), 40)) << c.what;  // part of the first path only

    ShellJob job;
    std::wstring message;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(readShellJobFile(path, folder.jobsText(), job, message), JobFileRead::Busy) << c.what;
    EXPECT_EQ(message, L"the job file is still being written by another program") << c.what;
    EXPECT_GE(std::chrono::steady_clock::now() - began, kBusyJobFileWait) << c.what;

    // Left for its writer, who finishes it; then it is read whole.
    ASSERT_TRUE(writeAll(writer, image.data() + 40, image.size() - 40)) << c.what;
    CloseHandle(writer);
    EXPECT_EQ(JobFolder::read(folder.jobs() / kJobName), image) << c.what;
    ASSERT_EQ(readShellJobFile(path, folder.jobsText(), job, message), JobFileRead::Read)
        << std::string(message.begin(), message.end());
    EXPECT_EQ(job.paths.size(), 2u) << c.what;
    EXPECT_FALSE(std::filesystem::exists(folder.jobs() / kJobName)) << c.what;
  }
}

TEST(ShellJobFileBusy, AWriterThatFinishesWhileTheReaderWaitsGivesTheWholeJob) {
  JobFolder folder;
  const std::wstring path = (folder.jobs() / kJobName).wstring();
  const std::vector<uint8_t> image = jobImage(1, {L"C:\\In\\Photos"});
  HANDLE writer = openLikeTheWriter(path);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(writeAll(writer, image.data(), 34));

  std::future<std::pair<bool, std::wstring>> reading = std::async(std::launch::async, [&] {
    ShellJob job;
    std::wstring message;
    const bool read = readShellJobFile(path, folder.jobsText(), job, message) == JobFileRead::Read;
    return std::make_pair(read && job.paths.size() == 1, message);
  });
  ASSERT_TRUE(writeAll(writer, image.data() + 34, image.size() - 34));
  CloseHandle(writer);
  const auto [read, message] = reading.get();
  EXPECT_TRUE(read) << std::string(message.begin(), message.end());
}

}  // namespace
}  // namespace tolzeb::shell
