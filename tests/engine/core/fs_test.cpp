/*
 * Tests the core file-system layer against a real temporary folder. The layer covers handle reads
 * and writes, open modes, renames, deletes, directory creation, stat, times, attributes, tree
 * enumeration and the wording of failures. Most tests use the FsTest fixture, so each gets a fresh
 * TempFolder and builds paths inside it with `folder / name`. File contents are written and read
 * back through the writeFile and readFile helpers, which use the same open functions under test.
 * Failures are checked by StatusCode and by hasErrorShape, which matches the action phrase and the
 * path that a message names.
 */
#include "engine/core/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "engine/core/bytes.h"
#include "fs_test_support.h"
#include "support/temp_folder.h"

namespace tolzeb {
namespace {

using ::tolzeb::testing::hasErrorShape;
using Bytes = std::vector<uint8_t>;

// Copies the characters up to the terminating NUL and leaves the NUL out, so bytesOf("hello
// world") is 11 bytes; the round-trip test relies on this when it expects position 11.
Bytes bytesOf(const char* text) { return Bytes(text, text + std::strlen(text)); }

// Opens without exclusive creation, so an existing file is truncated and rewritten. As with any
// gtest helper returning void, a failed ASSERT here ends only this helper and not the calling
// test.
void writeFile(const std::wstring& path, const Bytes& content) {
  Result<UniqueHandle> file = openForWrite(path, false);
  ASSERT_TRUE(file.hasValue()) << file.failure().message;
  ASSERT_TRUE(file->writeAll(content.data(), content.size()).ok());
}

// Sizes the buffer from fileSize and fills it with one readAt from offset 0. If the open fails, it
// records a non-fatal failure and returns an empty vector, so the caller's comparison fails as
// well.
Bytes readFile(const std::wstring& path) {
  Result<UniqueHandle> file = openForRead(path);
  if (file.failed()) {
    ADD_FAILURE() << ::testing::PrintToString(file.failure().message);
    return {};
  }
  Result<uint64_t> size = file->fileSize();
  // If fileSize fails the buffer is empty, and the read below asks for zero bytes instead of
  // touching unsized memory.
  Bytes content(size.hasValue() ? size_t(*size) : 0);
  Result<uint64_t> got = file->readAt(0, content.data(), content.size());
  EXPECT_TRUE(got.hasValue() && *got == content.size());
  return content;
}

// 2001-02-03 04:05:06 UTC plus 0.1234567 s, as a FILETIME: odd enough to catch any rounding.
constexpr uint64_t kSomeFiletime = (981173106ull + 11644473600ull) * 10000000ull + 1234567ull;

class FsTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, so the fixed names used below never collide between tests.
  testing::TempFolder folder;
};

TEST_F(FsTest, HandleOperationsRoundTrip) {
  const std::wstring path = folder / L"data.bin";
  {
    Result<UniqueHandle> file = openForWrite(path, false);
    ASSERT_TRUE(file.hasValue()) << file.failure().message;
    ASSERT_TRUE(isValidHandle(*file));
    const Bytes hello = bytesOf("hello world");
    ASSERT_TRUE(file->writeAll(hello.data(), hello.size()).ok());
    EXPECT_EQ(*file->filePosition(), 11u);

    // A positioned write leaves the position behind its bytes.
    ASSERT_TRUE(file->writeAt(6, "WORLD", 5).ok());
    EXPECT_EQ(*file->filePosition(), 11u);
    ASSERT_TRUE(file->writeAll("!", 1).ok());
    // Traced state: after "!" the file is "hello WORLD!", 12 bytes. Writing "LL" at offset 2 moves
    // the position to 2+2=4, so the next writeAll replaces 'o' at index 4 and gives "heLLO WORLD!"
    // with the size unchanged.
    ASSERT_TRUE(file->writeAt(2, "LL", 2).ok());
    EXPECT_EQ(*file->filePosition(), 4u);
    ASSERT_TRUE(file->writeAll("O", 1).ok());
    EXPECT_EQ(*file->fileSize(), 12u);
    ASSERT_TRUE(file->flushFile().ok());

    // Both positioned reads give the same bytes.
    for (const auto read : {&UniqueHandle::readAt, &UniqueHandle::readAtNoSeek}) {
      const UniqueHandle& handle = *file;
      char buffer[32] = {};
      EXPECT_EQ(*(handle.*read)(0, buffer, 12), 12u);
      EXPECT_EQ(std::string(buffer, 12), "heLLO WORLD!");
      // Reading past the end is a short read, not a failure.
      EXPECT_EQ(*(handle.*read)(10, buffer, sizeof buffer), 2u);
      EXPECT_EQ(std::string(buffer, 2), "D!");
      EXPECT_EQ(*(handle.*read)(12, buffer, sizeof buffer), 0u);
      EXPECT_EQ(*(handle.*read)(1000, buffer, sizeof buffer), 0u);
      // Zero-length requests succeed.
      EXPECT_EQ(*(handle.*read)(0, buffer, 0), 0u);
    }
    // Null data with zero length is accepted on a valid handle; compare the invalid-handle test,
    // where even a zero-length write fails.
    EXPECT_TRUE(file->writeAll(nullptr, 0).ok());
    EXPECT_TRUE(file->writeAt(0, nullptr, 0).ok());

    // Truncate, then extend with zeros; the position follows the new end.
    ASSERT_TRUE(file->setFileLength(5).ok());
    EXPECT_EQ(*file->fileSize(), 5u);
    EXPECT_EQ(*file->filePosition(), 5u);
    ASSERT_TRUE(file->setFileLength(8).ok());
    EXPECT_EQ(*file->fileSize(), 8u);
    EXPECT_EQ(*file->filePosition(), 8u);
  }
  // The write handle was destroyed at the end of the block, so the file is read back through a
  // separate read handle.
  EXPECT_EQ(readFile(path), (Bytes{'h', 'e', 'L', 'L', 'O', 0, 0, 0}));

  {
    // The file was closed at length 8, so an unchanged size after the write shows the update open
    // kept its contents.
    Result<UniqueHandle> update = openForUpdate(path);
    ASSERT_TRUE(update.hasValue()) << update.failure().message;
    ASSERT_TRUE(update->writeAt(0, "J", 1).ok());
    EXPECT_EQ(*update->fileSize(), 8u);  // an update does not truncate
  }
  EXPECT_EQ(readFile(path), (Bytes{'J', 'e', 'L', 'L', 'O', 0, 0, 0}));

  // Opening for writing again truncates.
  writeFile(path, bytesOf("new"));
  EXPECT_EQ(readFile(path), bytesOf("new"));
}

TEST_F(FsTest, ExclusiveCreationRefusesAnExistingFile) {
  const std::wstring path = folder / L"exists.txt";
  Result<UniqueHandle> first = openForWrite(path, true);
  ASSERT_TRUE(first.hasValue()) << first.failure().message;
  // close() leaves the Result holding an invalid handle instead of emptying the Result.
  first->close();
  EXPECT_FALSE(isValidHandle(*first));

  // The file now exists, so exclusive creation must fail with already_exists and name the path in
  // its message.
  Result<UniqueHandle> second = openForWrite(path, true);
  ASSERT_TRUE(second.failed());
  EXPECT_EQ(second.failure().code, StatusCode::already_exists);
  EXPECT_TRUE(hasErrorShape(second.failure(), L"Cannot open for writing", path));
}

// A folder that refuses a new folder in it (gone here, read-only for a user) is named as the one
// that refused, beside the path that could not be made.
TEST_F(FsTest, AFolderThatRefusesANewFolderIsNamed) {
  const std::wstring parent = folder / L"parent";
  ASSERT_TRUE(createDirectories(parent).ok());
  Result<HeldDirectory> held = HeldDirectory::open(parent, L"");
  ASSERT_TRUE(held.hasValue()) << held.failure().message;
  // Removing the tree after the HeldDirectory is open leaves it holding a folder that no longer
  // exists on disk, so creating a child in it must fail.
  testing::removeTree(parent);
  const Status made = held->createFolder(L"child");
  ASSERT_TRUE(made.failed());
  EXPECT_EQ(made.failure().facts.path, joinPath(parent, L"child"));
  EXPECT_EQ(made.failure().facts.folder, held->path());
}

// Every operation on a missing path fails with code 11 and names the path the caller gave.
TEST_F(FsTest, MissingPathsGiveNotFound) {
  const std::wstring missing = folder / L"missing.bin";
  const std::wstring elsewhere = folder / L"target.bin";
  // `named` is a reference; it binds to the two path strings declared above, which outlive the
  // array.
  struct Case {
    const wchar_t* action;
    const std::wstring& named;
    Status status;
  };
  // Each status is computed while the array is built, in the listed order. Stat failures from
  // enumerateTree use the same "Cannot stat" phrase, and renameReplace names the target, not the
  // source.
  const Case cases[] = {
      {L"Cannot open for reading", missing, openForRead(missing).status()},
      {L"Cannot open for updating", missing, openForUpdate(missing).status()},
      {L"Cannot stat", missing, statPath(missing).status()},
      {L"Cannot stat", missing, enumerateTree(missing).status()},
      {L"Cannot set attributes on", missing, setAttributes(missing, 0x01)},
      {L"Cannot rename to", elsewhere, renameReplace(missing, elsewhere)},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.status.failed()) << ::testing::PrintToString(c.action);
    EXPECT_EQ(c.status.code(), StatusCode::not_found) << c.status.message();
    EXPECT_TRUE(hasErrorShape(c.status.failure(), c.action, c.named));
  }
  // The error number is the system's "file not found" (2 on Windows and as ENOENT).
  const std::wstring message = openForRead(missing).failure().message;
  // " (0x00000002)" is 13 characters: a space, then the error number as eight hex digits in
  // parentheses. The message must end with it.
  EXPECT_EQ(message.substr(message.size() - 13), L" (0x00000002)") << ::testing::PrintToString(message);

  // setFileTimes is checked apart from the table. Only its code and the quoted path followed by
  // "': " are required, not an exact action phrase.
  Status times = setFileTimes(missing, kSomeFiletime);
  ASSERT_TRUE(times.failed());
  EXPECT_EQ(times.code(), StatusCode::not_found);
  EXPECT_NE(times.message().find(L" '" + missing + L"': "), std::wstring::npos);
}

// These succeed without touching the file system, so even a missing path is fine.
TEST_F(FsTest, NoOpRequestsSucceed) {
  const std::wstring missing = folder / L"missing.bin";
  EXPECT_TRUE(deleteFile(missing).ok());
  // The parent directories are missing too, and deletion still reports success.
  EXPECT_TRUE(deleteFile(folder / L"no/such/dir/file").ok());
  EXPECT_TRUE(setAttributes(missing, 0x80).ok());                         // normal only: nothing to set
  EXPECT_TRUE(setAttributes(missing, 0x10 | 0x40 | 0x100 | 0x400).ok());  // none of the settable bits
  // A time of zero is treated as nothing to set, so the missing file is never touched.
  EXPECT_TRUE(setFileTimes(missing, 0).ok());
  EXPECT_FALSE(pathExists(missing));
}

TEST_F(FsTest, RenameReplacesTheTargetAndDeleteRemoves) {
  const std::wstring source = folder / L"data.partial";
  const std::wstring target = folder / L"data";
  writeFile(source, bytesOf("fresh"));
  writeFile(target, bytesOf("old content"));

  // The target existed with other content; after the rename it holds the source's bytes and the
  // source name is gone.
  ASSERT_TRUE(renameReplace(source, target).ok());
  EXPECT_FALSE(pathExists(source));
  EXPECT_EQ(readFile(target), bytesOf("fresh"));

  // Onto a new name too.
  const std::wstring moved = folder / L"moved";
  ASSERT_TRUE(renameReplace(target, moved).ok());
  EXPECT_FALSE(pathExists(target));
  EXPECT_EQ(readFile(moved), bytesOf("fresh"));

  ASSERT_TRUE(deleteFile(moved).ok());
  EXPECT_FALSE(pathExists(moved));
  EXPECT_TRUE(deleteFile(moved).ok());  // already gone
}

// Opening a directory for reading fails with io_failure, not not_found, since the path does exist.
TEST_F(FsTest, ReadingADirectoryIsRefused) {
  const std::wstring directory = folder / L"dir";
  ASSERT_TRUE(createDirectories(directory).ok());
  Result<UniqueHandle> file = openForRead(directory);
  ASSERT_TRUE(file.failed());
  EXPECT_EQ(file.failure().code, StatusCode::io_failure);
  EXPECT_TRUE(hasErrorShape(file.failure(), L"Cannot open for reading", directory));
}

TEST_F(FsTest, CreateDirectoriesBuildsTheMissingChain) {
  const std::wstring deepest = folder / L"a/b/c";
  ASSERT_TRUE(createDirectories(deepest).ok());
  EXPECT_TRUE(isDirectory(folder / L"a"));
  EXPECT_TRUE(isDirectory(folder / L"a/b"));
  EXPECT_TRUE(isDirectory(deepest));

  // Existing directories, with or without a trailing separator, are success.
  EXPECT_TRUE(createDirectories(deepest).ok());
  // kPathSeparator appended gives a trailing separator; the call must still see the existing
  // directory.
  EXPECT_TRUE(createDirectories(deepest + kPathSeparator).ok());
  EXPECT_TRUE(createDirectories(folder.path()).ok());

  // An existing file at the path is left alone; the caller's next step reports the problem.
  const std::wstring file = folder / L"file.txt";
  writeFile(file, bytesOf("x"));
  EXPECT_TRUE(createDirectories(file).ok());
  EXPECT_FALSE(isDirectory(file));
  EXPECT_EQ(readFile(file), bytesOf("x"));

  // A file on the way stops the chain at the first directory that cannot be made.
  Status blocked = createDirectories(folder / L"file.txt/sub/deeper");
  ASSERT_TRUE(blocked.failed());
  // "file.txt" is a regular file, so the chain stops at "file.txt/sub" with not_found. The message
  // names that first missing step, not the deepest path asked for.
  EXPECT_EQ(blocked.code(), StatusCode::not_found);
  EXPECT_TRUE(hasErrorShape(blocked.failure(), L"Cannot create directory", folder / L"file.txt/sub"));

  // An empty path is refused before any system call, with a fixed message that names no path.
  Status empty = createDirectories(L"");
  ASSERT_TRUE(empty.failed());
  EXPECT_EQ(empty.code(), StatusCode::invalid_argument);
  EXPECT_EQ(empty.message(), L"Empty directory path");
}

TEST_F(FsTest, StatReportsFilesAndDirectories) {
  const std::wstring file = folder / L"five.txt";
  writeFile(file, bytesOf("12345"));
  Result<FileInfo> info = statPath(file);
  ASSERT_TRUE(info.hasValue()) << info.failure().message;
  EXPECT_EQ(info->path, file);
  // statPath leaves relativePath empty; only enumeration fills it, relative to the root it was
  // given.
  EXPECT_TRUE(info->relativePath.empty());
  EXPECT_FALSE(info->isDirectory);
  EXPECT_FALSE(info->isReparsePoint);
  EXPECT_EQ(info->size, 5u);
  // 0x10 is the directory bit in the attribute word.
  EXPECT_EQ(info->attributes & 0x10, 0u);
  EXPECT_GT(info->modified, kSomeFiletime);  // written just now

  Result<FileInfo> directory = statPath(folder.path());
  ASSERT_TRUE(directory.hasValue());
  EXPECT_TRUE(directory->isDirectory);
  EXPECT_EQ(directory->attributes & 0x10, 0x10u);
  EXPECT_TRUE(isDirectory(folder.path()));
  EXPECT_FALSE(isDirectory(file));
  EXPECT_TRUE(pathExists(file));
}

TEST_F(FsTest, TimesRoundTripExactly) {
  const std::wstring file = folder / L"dated.txt";
  const std::wstring directory = folder / L"dated-dir";
  writeFile(file, bytesOf("x"));
  ASSERT_TRUE(createDirectories(directory).ok());
  for (const std::wstring& path : {file, directory}) {
    // Exact equality shows the time survives a round trip in full 100-nanosecond units, without
    // rounding, for both a file and a directory.
    ASSERT_TRUE(setFileTimes(path, kSomeFiletime).ok());
    Result<FileInfo> info = statPath(path);
    ASSERT_TRUE(info.hasValue());
    EXPECT_EQ(info->modified, kSomeFiletime) << ::testing::PrintToString(path);
  }
  // 1970-01-01 itself, and a time before it.
  for (const uint64_t time : {116444736000000000ull, 100000000000000000ull}) {
    ASSERT_TRUE(setFileTimes(file, time).ok());
    EXPECT_EQ(statPath(file)->modified, time);
    // An open file tells the same time.
    Result<UniqueHandle> open = openForRead(file);
    ASSERT_TRUE(open.hasValue());
    // A handle opened after the change reports the same value through lastWriteTime as statPath
    // does.
    EXPECT_EQ(open->lastWriteTime().value(), time);
  }
}

TEST_F(FsTest, ReadOnlyAttributeRoundTrips) {
  const std::wstring file = folder / L"locked.txt";
  writeFile(file, bytesOf("x"));
  // 0x01 is the read-only bit and 0x20 marks a plain file; setting 0x20 alone afterwards clears
  // read-only again.
  ASSERT_TRUE(setAttributes(file, 0x01 | 0x20).ok());
  EXPECT_EQ(statPath(file)->attributes & 0x01, 0x01u);
  ASSERT_TRUE(setAttributes(file, 0x20).ok());
  EXPECT_EQ(statPath(file)->attributes & 0x01, 0u);
}

TEST_F(FsTest, EnumerateTreeListsEverythingBelowTheRoot) {
  writeFile(folder / L"a.txt", bytesOf("aa"));
  ASSERT_TRUE(createDirectories(folder / L"sub/deeper").ok());
  ASSERT_TRUE(createDirectories(folder / L"empty").ok());
  writeFile(folder / L"sub/b.txt", bytesOf("bbb"));
  writeFile(folder / L"sub/deeper/c.txt", bytesOf("c"));
  ASSERT_TRUE(setFileTimes(folder / L"sub/deeper/c.txt", kSomeFiletime).ok());

  Result<std::vector<FileInfo>> items = enumerateTree(folder.path());
  ASSERT_TRUE(items.hasValue()) << items.failure().message;
  std::map<std::wstring, const FileInfo*> byName;
  // Items are indexed by their '/'-separated relative path; each pointer stays valid while `items`
  // is alive.
  for (const FileInfo& item : *items) byName[item.relativePath] = &item;
  // Each value is (isDirectory, size); directory sizes are not compared.
  const std::map<std::wstring, std::pair<bool, uint64_t>> expected = {
      {L"a.txt", {false, 2}},     {L"empty", {true, 0}},      {L"sub", {true, 0}},
      {L"sub/b.txt", {false, 3}}, {L"sub/deeper", {true, 0}}, {L"sub/deeper/c.txt", {false, 1}},
  };
  // Six entries: the root itself is not listed and nothing beyond the expected names appears.
  ASSERT_EQ(byName.size(), expected.size());
  for (const auto& [relative, kind] : expected) {
    ASSERT_EQ(byName.count(relative), 1u) << ::testing::PrintToString(relative);
    const FileInfo& item = *byName[relative];
    // The full path is the root joined with the relative path, so forward slashes in it are
    // accepted by `folder /`.
    EXPECT_EQ(item.path, folder / relative);
    EXPECT_EQ(item.isDirectory, kind.first);
    if (!kind.first) {
      EXPECT_EQ(item.size, kind.second);
    }
    EXPECT_FALSE(item.isReparsePoint);
  }
  EXPECT_EQ(byName[L"sub/deeper/c.txt"]->modified, kSomeFiletime);

  // Depth first: every item comes after the directory that holds it.
  for (size_t i = 0; i < items->size(); ++i) {
    const std::wstring& relative = (*items)[i].relativePath;
    const size_t slash = relative.rfind(L'/');
    if (slash == std::wstring::npos) continue;
    const std::wstring parent = relative.substr(0, slash);
    const auto parentAt =
        std::find_if(items->begin(), items->end(), [&](const FileInfo& other) { return other.relativePath == parent; });
    EXPECT_LT(size_t(parentAt - items->begin()), i) << ::testing::PrintToString(relative);
  }

  // An empty directory lists nothing; a file lists itself under its name.
  Result<std::vector<FileInfo>> empty = enumerateTree(folder / L"empty");
  ASSERT_TRUE(empty.hasValue());
  EXPECT_TRUE(empty->empty());
  Result<std::vector<FileInfo>> single = enumerateTree(folder / L"sub/b.txt");
  ASSERT_TRUE(single.hasValue());
  ASSERT_EQ(single->size(), 1u);
  EXPECT_EQ((*single)[0].relativePath, L"b.txt");
  EXPECT_EQ((*single)[0].path, folder / L"sub/b.txt");
  EXPECT_EQ((*single)[0].size, 3u);
}

// Directories of one level are listed side by side; the items still come in the order of one
// depth-first walk: each directory's subtree is one run that begins with its own listing.
TEST(TreeWalkThreadsTest, AWideTreeComesInOneDepthFirstOrder) {
  // 6 top directories each hold 6 subdirectories with 3 files. Each subdirectory adds itself plus
  // 3 files (4), and each top directory adds 1, so 6 × (6 × 4 + 1) = 150 items.
  testing::TempFolder folder;
  size_t made = 0;
  for (int a = 0; a < 6; ++a) {
    for (int b = 0; b < 6; ++b) {
      const std::wstring directory = L"d" + decimal(a) + L"/e" + decimal(b);
      ASSERT_TRUE(createDirectories(folder / directory).ok());
      for (int c = 0; c < 3; ++c) writeFile(folder / (directory + L"/f" + decimal(c)), bytesOf("x"));
      made += 4;
    }
    made += 1;
  }
  Result<std::vector<FileInfo>> items = enumerateTree(folder.path());
  ASSERT_TRUE(items.hasValue()) << items.failure().message;
  ASSERT_EQ(items->size(), made);
  const auto parentOf = [](const std::wstring& relative) {
    const size_t slash = relative.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash);
  };
  for (const FileInfo& directory : *items) {
    if (!directory.isDirectory) continue;
    // The trailing slash stops a sibling whose name merely begins with the same characters from
    // counting as below this directory.
    const std::wstring prefix = directory.relativePath + L"/";
    std::vector<size_t> below;
    for (size_t i = 0; i < items->size(); ++i)
      if ((*items)[i].relativePath.compare(0, prefix.size(), prefix) == 0) below.push_back(i);
    ASSERT_FALSE(below.empty());
    // The indices below a directory form one unbroken run exactly when last minus first plus one
    // equals their count.
    EXPECT_EQ(below.back() - below.front() + 1, below.size()) << ::testing::PrintToString(directory.relativePath);
    size_t own = 0;
    while (own < below.size() && parentOf((*items)[below[own]].relativePath) == directory.relativePath) ++own;
    const size_t listed = size_t(std::count_if(below.begin(), below.end(), [&](size_t i) {
      return parentOf((*items)[i].relativePath) == directory.relativePath;
    }));
    EXPECT_EQ(own, listed) << ::testing::PrintToString(directory.relativePath);
  }
  // A second walk must give the same items in the same order.
  Result<std::vector<FileInfo>> again = enumerateTree(folder.path());
  ASSERT_TRUE(again.hasValue());
  ASSERT_EQ(again->size(), items->size());
  for (size_t i = 0; i < items->size(); ++i) EXPECT_EQ((*again)[i].relativePath, (*items)[i].relativePath);
}

// Paths far beyond the classic 260-character limit work for every operation.
TEST_F(FsTest, LongPathsWork) {
  std::wstring relative;
  // 12 names of 28 or 29 characters plus 11 slashes make 349 characters before the temporary
  // folder's own path, which the next check needs past 300.
  for (int i = 0; i < 12; ++i) relative += std::wstring(i ? L"/" : L"") + L"directory-with-a-long-name-" + decimal(i);
  const std::wstring directory = folder / relative;
  ASSERT_GT(directory.size(), 300u);
  ASSERT_TRUE(createDirectories(directory).ok());
  // The file name adds non-ASCII characters, so long paths are also checked with text outside
  // ASCII.
  const std::wstring file = joinPath(directory, L"file-\x00E4\x65E5.bin");
  const std::wstring renamed = joinPath(directory, L"renamed.bin");
  writeFile(file, bytesOf("long"));
  ASSERT_TRUE(setFileTimes(file, kSomeFiletime).ok());
  ASSERT_TRUE(renameReplace(file, renamed).ok());
  EXPECT_EQ(readFile(renamed), bytesOf("long"));
  EXPECT_EQ(statPath(renamed)->modified, kSomeFiletime);

  Result<std::vector<FileInfo>> items = enumerateTree(folder.path());
  ASSERT_TRUE(items.hasValue()) << items.failure().message;
  // 13 items: the 12 nested directories plus the renamed file; the old name no longer appears.
  ASSERT_EQ(items->size(), 13u);
  const auto leaf = std::find_if(items->begin(), items->end(), [](const FileInfo& item) { return !item.isDirectory; });
  ASSERT_NE(leaf, items->end());
  EXPECT_EQ(leaf->relativePath, relative + L"/renamed.bin");
  EXPECT_EQ(leaf->path, renamed);

  ASSERT_TRUE(deleteFile(renamed).ok());
  EXPECT_FALSE(pathExists(renamed));
}

TEST(UniqueHandleTest, InvalidHandlesFailWithoutCallingTheSystem) {
  // A default-constructed handle holds nothing, and every call on it must fail without reaching
  // the system.
  const UniqueHandle empty;
  EXPECT_FALSE(isValidHandle(empty));
  char buffer[4];
  const Status results[] = {
      empty.readAt(0, buffer, 4).status(),
      empty.readAtNoSeek(0, buffer, 4).status(),
      empty.writeAll(buffer, 4),
      empty.writeAt(0, buffer, 4),
      empty.filePosition().status(),
      empty.fileSize().status(),
      empty.lastWriteTime().status(),
      empty.setFileLength(0),
      empty.flushFile(),
      empty.writeAll(buffer, 0),
  };
  for (const Status& status : results) {
    ASSERT_TRUE(status.failed());
    EXPECT_EQ(status.code(), StatusCode::io_failure);
    EXPECT_EQ(status.message(), L"Invalid file handle");
  }
}

TEST_F(FsTest, HandleOwnershipMoves) {
  Result<UniqueHandle> opened = openForWrite(folder / L"owned.bin", false);
  ASSERT_TRUE(opened.hasValue());
  // Moving the value out of the Result makes `owner` the only holder of the descriptor.
  UniqueHandle owner = std::move(opened).value();
  ASSERT_TRUE(isValidHandle(owner));

  // Move construction leaves the source invalid, so only one object ever closes the descriptor.
  UniqueHandle next(std::move(owner));
  EXPECT_FALSE(isValidHandle(owner));
  ASSERT_TRUE(isValidHandle(next));

  UniqueHandle& alias = next;
  next = std::move(alias);  // self-assignment keeps the handle
  ASSERT_TRUE(isValidHandle(next));
  EXPECT_TRUE(next.writeAll("ok", 2).ok());

  // Move assignment into the now-empty `owner` takes the handle and invalidates `next`.
  owner = std::move(next);
  EXPECT_TRUE(isValidHandle(owner));
  EXPECT_FALSE(isValidHandle(next));
  owner.close();
  EXPECT_FALSE(isValidHandle(owner));
  owner.close();  // twice is harmless
  // The two bytes written before the moves reached the file, which shows the handle stayed usable
  // through every move.
  EXPECT_EQ(readFile(folder / L"owned.bin"), bytesOf("ok"));
}

// A failing call on a handle names "<handle>" in the place of a path.
TEST_F(FsTest, HandleFailuresNameTheHandle) {
  const std::wstring path = folder / L"read-only-open.bin";
  writeFile(path, bytesOf("abc"));
  // The file is opened for reading only, so both kinds of write must fail with io_failure.
  Result<UniqueHandle> file = openForRead(path);
  ASSERT_TRUE(file.hasValue());
  Status write = file->writeAll("x", 1);
  ASSERT_TRUE(write.failed());
  EXPECT_EQ(write.code(), StatusCode::io_failure);
  // A handle carries no path, so "<handle>" stands in the message's path slot.
  EXPECT_TRUE(hasErrorShape(write.failure(), L"Write failed on", L"<handle>"));
  Status positioned = file->writeAt(0, "x", 1);
  ASSERT_TRUE(positioned.failed());
  EXPECT_TRUE(hasErrorShape(positioned.failure(), L"Positioned write failed on", L"<handle>"));
}

}  // namespace
}  // namespace tolzeb
