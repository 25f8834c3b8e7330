/*
 * Checks the POSIX side of the fs path helpers. toLongPath returns its input unchanged, and
 * joinPath and splitPath treat only '/' as a separator. fullPath resolves "." and ".." lexically
 * against the current directory, whether or not the folders exist. errorStatus maps errno values
 * to a StatusCode and a FileProblem and keeps the file's path in the failure facts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "engine/core/fs.h"
#include "engine/core/text.h"

namespace tolzeb {
namespace {

struct PathCase {
  std::wstring input;
  std::wstring expected;
};

TEST(FsPathsTest, ToLongPathLeavesPosixPathsAlone) {
  // Drive-letter and UNC look-alikes also come back unchanged here.
  const std::wstring inputs[] = {L"/a/b", L"a/b", L"C:/a", L"\\\\srv\\share", L""};
  for (const std::wstring& path : inputs) EXPECT_EQ(toLongPath(path), path);
}

// A slash is added only when the left side does not already end in one, and an empty side gives
// the other side as it is.
TEST(FsPathsTest, JoinPathAddsASlashOnlyWhenNeeded) {
  const std::pair<std::wstring, std::wstring> inputs[] = {
      {L"/", L"x"}, {L"", L"x"}, {L"a/", L"b"}, {L"a", L""}, {L"a", L"b"}, {L"a\\", L"b"}, {L"", L""},
  };
  // A backslash is an ordinary character in POSIX names.
  const std::wstring expected[] = {L"/x", L"x", L"a/b", L"a", L"a/b", L"a\\/b", L""};
  for (size_t i = 0; i < std::size(inputs); ++i) {
    EXPECT_EQ(joinPath(inputs[i].first, inputs[i].second), expected[i]) << i;
  }
}

struct SplitCase {
  std::wstring path;
  std::wstring parent;
  std::wstring name;
};

// At the root the parent keeps its "/". A trailing slash gives an empty name, and a backslash
// stays inside the name.
TEST(FsPathsTest, SplitPathSplitsAtTheLastSlash) {
  const SplitCase cases[] = {
      {L"/file", L"/", L"file"},  // the root keeps its separator
      {L"/dir/file", L"/dir", L"file"}, {L"name", L"", L"name"}, {L"a/b\\c", L"a", L"b\\c"},
      {L"dir/", L"dir", L""},           {L"", L"", L""},
  };
  for (const SplitCase& c : cases) {
    // Both outputs start as "stale", to show that splitPath overwrites each one, even with an
    // empty string.
    std::wstring parent = L"stale";
    std::wstring name = L"stale";
    splitPath(c.path, parent, name);
    EXPECT_EQ(parent, c.parent) << ::testing::PrintToString(c.path);
    EXPECT_EQ(name, c.name) << ::testing::PrintToString(c.path);

    std::wstring inPlace = c.path;
    std::wstring otherName;
    // The parent output is the input string itself, so the split must not depend on reading the
    // input after the parent has been written.
    splitPath(inPlace, inPlace, otherName);
    EXPECT_EQ(inPlace, c.parent);
    EXPECT_EQ(otherName, c.name);
  }
}

TEST(FsPathsTest, FullPathResolvesLexically) {
  char current[4096];
  ASSERT_NE(::getcwd(current, sizeof current), nullptr);
  // getcwd gives UTF-8 bytes, which are converted so they can be compared with the wide results.
  Result<std::wstring> cwd = utf8ToUtf16(reinterpret_cast<const uint8_t*>(current), strlen(current));
  ASSERT_TRUE(cwd.hasValue());
  // "/.." and "/../../x" stop at the root, and "//a//b/" collapses its slashes and loses the
  // trailing one. A path that does not exist still resolves, which shows that no folder is looked
  // up.
  const PathCase cases[] = {
      {L"/a/./b/../c", L"/a/c"},
      {L"//a//b/", L"/a/b"},
      {L"/..", L"/"},
      {L"/../../x", L"/x"},
      {L"/", L"/"},
      {L"/does/not/exist/../x.txt", L"/does/not/x.txt"},
      {L"/a/b\\..", L"/a/b\\.."},  // a backslash is no separator
      {L"rel/a/../b.txt", joinPath(*cwd, L"rel/b.txt")},
      {L".", *cwd},
  };
  for (const PathCase& c : cases) {
    Result<std::wstring> full = fullPath(c.input);
    ASSERT_TRUE(full.hasValue()) << full.failure().message;
    EXPECT_EQ(*full, c.expected) << ::testing::PrintToString(c.input);
  }
  Result<std::wstring> empty = fullPath(L"");
  // An empty path is refused rather than read as the current directory.
  ASSERT_TRUE(empty.failed());
  EXPECT_EQ(empty.failure().code, StatusCode::invalid_argument);
  EXPECT_EQ(empty.failure().message, L"Empty path");
}

TEST(FsErrorNumbersTest, MatchTheErrnoValues) {
  // ENOTDIR counts as not_found, like ENOENT. EACCES, EISDIR and ENOTEMPTY give io_failure.
  const std::pair<uint32_t, StatusCode> cases[] = {
      {ENOENT, StatusCode::not_found},  {ENOTDIR, StatusCode::not_found}, {EEXIST, StatusCode::already_exists},
      {EACCES, StatusCode::io_failure}, {EISDIR, StatusCode::io_failure}, {ENOTEMPTY, StatusCode::io_failure},
  };
  for (const auto& [error, code] : cases) EXPECT_EQ(errorStatus(L"Act", L"p", error).code, code) << error;
}

// What a person can act on is kept as data beside the English text: the file, and whether the
// disk is full, access was refused or another program holds the file.
TEST(FsErrorNumbersTest, NameTheFileAndWhatTheSystemRefused) {
  const std::pair<uint32_t, FileProblem> cases[] = {
      {ENOSPC, FileProblem::DiskFull},    {EDQUOT, FileProblem::DiskFull},    {EACCES, FileProblem::AccessDenied},
      {EPERM, FileProblem::AccessDenied}, {EROFS, FileProblem::AccessDenied}, {EBUSY, FileProblem::InUse},
      {EIO, FileProblem::None},           {ENOENT, FileProblem::None},
  };
  for (const auto& [error, problem] : cases) {
    const Failure failure = errorStatus(L"Write failed on", L"/data/out.bin", error);
    // EDQUOT counts as a full disk, and EPERM and EROFS count as refused access.
    EXPECT_EQ(failure.facts.fileProblem, problem) << error;
    EXPECT_EQ(failure.facts.path, L"/data/out.bin") << error;
  }
  // When the path text is "<handle>", the facts carry no path.
  EXPECT_TRUE(errorStatus(L"Read failed on", L"<handle>", EIO).facts.path.empty()) << "a handle knows no file";
}

TEST(FsErrorNumbersTest, UnknownErrorNumbersStillGiveTheShape) {
  // Even for a number with no known text, the message starts with "Act 'p': " and ends with the
  // number in hex in parentheses. That ending is 13 units, the space included.
  const std::wstring text = windowsErrorText(L"Act", L"p", 0x7FFFFFF0);
  EXPECT_EQ(text.rfind(L"Act 'p': ", 0), 0u) << ::testing::PrintToString(text);
  EXPECT_EQ(text.substr(text.size() - 13), L" (0x7FFFFFF0)");
}

}  // namespace
}  // namespace tolzeb
