// A job file another program still writes: the reader shares reading only, so it never reads a
// half-written job, waits a little for the writer, and leaves the file alone when it takes longer.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "shell_job_test_support.h"
#include "ui/app/shell_job_file.h"

namespace tolzeb::shell {
namespace {

using testing::JobFolder;
using testing::jobImage;
using testing::kJobName;

// The extension's way of writing: write access, no sharing.
HANDLE openLikeTheWriter(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool writeAll(HANDLE file, const uint8_t* data, size_t size) {
  DWORD written = 0;
  return WriteFile(file, data, DWORD(size), &written, nullptr) && written == size;
}

TEST(ShellJobFileBusy, AFileStillBeingWrittenIsWaitedForThenLeftAlone) {
  JobFolder folder;
  const std::wstring path = (folder.jobs() / kJobName).wstring();
  const std::vector<uint8_t> image = jobImage(2, {L"C:\\In\\a.zip", L"C:\\In\\b.zip"});
  HANDLE writer = openLikeTheWriter(path);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(writeAll(writer, image.data(), 40));  // part of the first path only

  ShellJob job;
  std::wstring message;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(readShellJobFile(path, folder.jobsText(), job, message));
  EXPECT_EQ(message, L"the job file is still being written by another program");
  EXPECT_GE(std::chrono::steady_clock::now() - began, kBusyJobFileWait);

  // Left for its writer, who finishes it; then it is read whole.
  ASSERT_TRUE(writeAll(writer, image.data() + 40, image.size() - 40));
  CloseHandle(writer);
  EXPECT_EQ(JobFolder::read(folder.jobs() / kJobName), image);
  ASSERT_TRUE(readShellJobFile(path, folder.jobsText(), job, message)) << std::string(message.begin(), message.end());
  EXPECT_EQ(job.paths.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(folder.jobs() / kJobName));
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
    const bool read = readShellJobFile(path, folder.jobsText(), job, message);
    return std::make_pair(read && job.paths.size() == 1, message);
  });
  ASSERT_TRUE(writeAll(writer, image.data() + 34, image.size() - 34));
  CloseHandle(writer);
  const auto [read, message] = reading.get();
  EXPECT_TRUE(read) << std::string(message.begin(), message.end());
}

}  // namespace
}  // namespace tolzeb::shell
