#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/core/fs.h"
#include "engine/core/text.h"
#include "fs_test_support.h"
#include "support/move_failures.h"
#include "support/temp_folder.h"

namespace tolzeb {
namespace {

using ::tolzeb::testing::hasErrorShape;

std::string utf8(const std::wstring& path) {
  Result<std::vector<uint8_t>> bytes = utf16ToUtf8(path);
  return std::string(bytes->begin(), bytes->end());
}

void createEmptyFile(const std::wstring& path) {
  Result<UniqueHandle> file = openForWrite(path, false);
  ASSERT_TRUE(file.hasValue()) << file.failure().message;
}

std::string readAll(const std::wstring& path) {
  Result<UniqueHandle> file = openForRead(path);
  if (file.failed()) return "<" + utf8(file.failure().message) + ">";
  std::string bytes(64, '\0');
  Result<uint64_t> got = file->readAt(0, bytes.data(), bytes.size());
  bytes.resize(got.hasValue() ? size_t(*got) : 0);
  return bytes;
}

class FsPosixTest : public ::testing::Test {
 protected:
  testing::TempFolder folder;
};

// The attribute word is made up from the mode: 0x10 directory, 0x20 file, 0x01 without owner write.
TEST_F(FsPosixTest, AttributesAreSynthesisedFromTheMode) {
  const std::wstring file = folder / L"file";
  createEmptyFile(file);
  ASSERT_EQ(::chmod(utf8(file).c_str(), 0644), 0);
  EXPECT_EQ(statPath(file)->attributes, 0x20u);
  EXPECT_EQ(statPath(folder.path())->attributes, 0x10u);

  ASSERT_TRUE(setAttributes(file, 0x01 | 0x02 | 0x20).ok());
  struct stat status {};
  ASSERT_EQ(::stat(utf8(file).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0444u);
  EXPECT_EQ(statPath(file)->attributes, 0x21u);

  // Any settable bits without read-only give the owner write permission back.
  ASSERT_TRUE(setAttributes(file, 0x02).ok());
  ASSERT_EQ(::stat(utf8(file).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  EXPECT_EQ(statPath(file)->attributes, 0x20u);
}

// Links are listed as reparse points and never entered; a link named as the root is followed.
TEST_F(FsPosixTest, LinksAreListedButNotEntered) {
  ASSERT_TRUE(createDirectories(folder / L"real/inner").ok());
  createEmptyFile(folder / L"real/inner/file");
  ASSERT_TRUE(createDirectories(folder / L"tree").ok());
  ASSERT_EQ(::symlink(utf8(folder / L"real").c_str(), utf8(folder / L"tree/link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", utf8(folder / L"tree/dangling").c_str()), 0);

  Result<std::vector<FileInfo>> items = enumerateTree(folder / L"tree");
  ASSERT_TRUE(items.hasValue()) << items.failure().message;
  ASSERT_EQ(items->size(), 2u);
  for (const FileInfo& item : *items) {
    EXPECT_TRUE(item.isReparsePoint) << ::testing::PrintToString(item.relativePath);
    EXPECT_EQ(item.attributes & 0x400, 0x400u);
    EXPECT_EQ(item.isDirectory, item.relativePath == L"link");
  }

  Result<std::vector<FileInfo>> throughLink = enumerateTree(folder / L"tree/link");
  ASSERT_TRUE(throughLink.hasValue());
  ASSERT_EQ(throughLink->size(), 2u);  // inner and inner/file
}

// A FIFO must neither hang an open nor be read as a file by a scanner.
TEST_F(FsPosixTest, FifosNeverBlock) {
  const std::wstring fifo = folder / L"pipe";
  ASSERT_EQ(::mkfifo(utf8(fifo).c_str(), 0600), 0);
  Result<FileInfo> info = statPath(fifo);
  ASSERT_TRUE(info.hasValue());
  EXPECT_TRUE(info->isReparsePoint);
  EXPECT_FALSE(info->isDirectory);

  Result<UniqueHandle> file = openForRead(fifo);  // would hang without a writer if it blocked
  ASSERT_TRUE(file.hasValue()) << file.failure().message;
}

// holdItem tells each kind of item as examine does, opens nothing that could block or be read (a
// FIFO without a writer would hang an open for reading), and refers to a regular file only: that
// reference keeps a file replaced by a move until it closes.
TEST_F(FsPosixTest, HoldingAnItemRefersToARegularFileOnlyAndKeepsItPastAMoveOverIt) {
  createEmptyFile(folder / L"file");
  ASSERT_TRUE(createDirectories(folder / L"folder").ok());
  ASSERT_EQ(::symlink("file", utf8(folder / L"link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", utf8(folder / L"dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(utf8(folder / L"pipe").c_str(), 0600), 0);
  Result<HeldDirectory> held = HeldDirectory::open(folder.path(), L"");
  ASSERT_TRUE(held.hasValue()) << held.failure().message;
  using Item = HeldDirectory::Item;
  const struct {
    const wchar_t* name;
    Item kind;
  } cases[] = {{L"file", Item::file},     {L"folder", Item::folder}, {L"link", Item::link},
               {L"dangling", Item::link}, {L"pipe", Item::special},  {L"absent", Item::absent}};
  for (const auto& item : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(item.name)));
    Result<HeldDirectory::HeldItem> found = held->holdItem(item.name);
    ASSERT_TRUE(found.hasValue()) << found.failure().message;
    const Result<HeldDirectory::ItemFacts> examined = held->examine(item.name);
    EXPECT_EQ(found->facts.kind, item.kind);
    EXPECT_EQ(found->facts.kind, examined->kind);
    EXPECT_TRUE(found->facts.identity == examined->identity);
    EXPECT_FALSE(isValidHandle(found->held));
    EXPECT_EQ(isValidHandle(found->reference), item.kind == Item::file);
  }

  Result<HeldDirectory::HeldItem> replaced = held->holdItem(L"file");
  ASSERT_TRUE(replaced.hasValue());
  createEmptyFile(folder / L"new");
  ASSERT_EQ(::rename(utf8(folder / L"new").c_str(), utf8(folder / L"file").c_str()), 0);
  struct stat kept {};
  ASSERT_EQ(::fstat(int(replaced->reference.native()), &kept), 0);
  EXPECT_EQ(kept.st_nlink, 0u);
  EXPECT_TRUE((FileIdentity{uint64_t(kept.st_dev), uint64_t(kept.st_ino)} == replaced->facts.identity));
}

// Positioned reads are pread; only readAt pays a seek to leave the position behind its bytes.
TEST_F(FsPosixTest, ReadingWithoutSeekLeavesThePositionAlone) {
  const std::wstring path = folder / L"data";
  Result<UniqueHandle> file = openForWrite(path, false);
  ASSERT_TRUE(file.hasValue()) << file.failure().message;
  ASSERT_TRUE(file->writeAll("abcdef", 6).ok());
  char buffer[3] = {};
  EXPECT_EQ(*file->readAtNoSeek(1, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "bcd");
  EXPECT_EQ(*file->filePosition(), 6u);
  EXPECT_EQ(*file->readAt(1, buffer, 3), 3u);
  EXPECT_EQ(*file->filePosition(), 4u);
}

TEST_F(FsPosixTest, PathsThatAreNotUtf16AreRefused) {
  const std::wstring broken = folder.path() + L"/bad" + wchar_t(0xDC00);
  Result<UniqueHandle> file = openForRead(broken);
  ASSERT_TRUE(file.failed());
  EXPECT_EQ(file.failure().code, StatusCode::invalid_argument);
  EXPECT_EQ(file.failure().message, L"Cannot open for reading '" + broken + L"': Unpaired low surrogate");
  EXPECT_FALSE(pathExists(broken));
  EXPECT_TRUE(createDirectories(broken).failed());
}

TEST_F(FsPosixTest, NamesThatAreNotUtf8StopTheEnumeration) {
  const std::string name = utf8(folder.path()) + "/latin1-\xE4.txt";
  const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  Result<std::vector<FileInfo>> items = enumerateTree(folder.path());
  ASSERT_TRUE(items.failed());
  EXPECT_EQ(items.failure().code, StatusCode::io_failure);
  EXPECT_EQ(items.failure().message,
            L"Enumeration failed in '" + folder.path() + L"': the name 'latin1-\\xE4.txt' is not valid UTF-8");
  ::unlink(name.c_str());
}

TEST_F(FsPosixTest, MissingOrBlockedDirectoriesOnTheWay) {
  Result<UniqueHandle> missing = openForRead(folder / L"no-dir/file");
  ASSERT_TRUE(missing.failed());
  EXPECT_EQ(missing.failure().code, StatusCode::not_found);
  EXPECT_TRUE(hasErrorShape(missing.failure(), L"Cannot open for reading", folder / L"no-dir/file"));
  EXPECT_NE(missing.failure().message.find(L"(0x00000002)"), std::wstring::npos);  // ENOENT

  createEmptyFile(folder / L"file");
  Result<UniqueHandle> blocked = openForRead(folder / L"file/below");
  ASSERT_TRUE(blocked.failed());
  EXPECT_EQ(blocked.failure().code, StatusCode::not_found);
  EXPECT_NE(blocked.failure().message.find(L"(0x00000014)"), std::wstring::npos);  // ENOTDIR
}

TEST_F(FsPosixTest, DroppingAnOpenResultClosesTheDescriptor) {
  int descriptor = -1;
  {
    Result<UniqueHandle> file = openForWrite(folder / L"f", false);
    ASSERT_TRUE(file.hasValue());
    descriptor = int(file->native());
    EXPECT_NE(::fcntl(descriptor, F_GETFD), -1);
  }
  EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(FsPosixTest, TimesWithTheTopBitSetAreRefused) {
  createEmptyFile(folder / L"f");
  Status status = setFileTimes(folder / L"f", 0x8000000000000000ull);
  ASSERT_TRUE(status.failed());
  EXPECT_EQ(status.code(), StatusCode::io_failure);
  EXPECT_TRUE(hasErrorShape(status.failure(), L"Cannot set times on", folder / L"f"));
}

// A held directory was opened without following links, and what is created, renamed and deleted
// through it stays there even when a component of its chain is swapped for a link afterwards.
TEST_F(FsPosixTest, AHeldDirectoryKeepsItsFilesWhereItWasOpened) {
  const std::wstring root = folder / L"root";
  const std::wstring outside = folder / L"outside";
  ASSERT_TRUE(createDirectories(joinPath(root, L"a/b")).ok());
  ASSERT_TRUE(createDirectories(joinPath(outside, L"b")).ok());
  Result<HeldDirectory> held = HeldDirectory::open(root, L"a/b");
  ASSERT_TRUE(held.hasValue()) << held.failure().message;
  EXPECT_EQ(held->path(), joinPath(root, L"a/b"));

  // "a" becomes a link to the folder outside, its real folder moved aside.
  ASSERT_EQ(::rename(utf8(joinPath(root, L"a")).c_str(), utf8(joinPath(root, L"moved")).c_str()), 0);
  ASSERT_EQ(::symlink(utf8(outside).c_str(), utf8(joinPath(root, L"a")).c_str()), 0);
  {
    Result<UniqueHandle> file = held->createFile(L"f.tmp", true);
    ASSERT_TRUE(file.hasValue()) << file.failure().message;
    ASSERT_TRUE(file->writeAll("data", 4).ok());
  }
  ASSERT_TRUE(held->rename(L"f.tmp", L"f").ok());
  EXPECT_TRUE(pathExists(joinPath(root, L"moved/b/f")));
  EXPECT_FALSE(pathExists(joinPath(outside, L"b/f")));
  EXPECT_FALSE(pathExists(joinPath(outside, L"b/f.tmp")));
  ASSERT_TRUE(held->remove(L"f").ok());
  EXPECT_FALSE(pathExists(joinPath(root, L"moved/b/f")));
  EXPECT_TRUE(held->remove(L"f").ok());  // already gone
  EXPECT_EQ(held->createFile(L"f", false).hasValue(), true);
  EXPECT_EQ(held->createFile(L"f", true).failure().code, StatusCode::already_exists);

  // Opened now, the chain meets the link, or a file, and refuses it.
  for (const wchar_t* below : {L"a/b", L"moved/b/f"}) {
    Result<HeldDirectory> refused = HeldDirectory::open(root, below);
    ASSERT_TRUE(refused.failed()) << utf8(below);
    EXPECT_EQ(refused.failure().code, StatusCode::already_exists) << utf8(below);
  }
  // A link as the last name is not followed when a file is created there either.
  ASSERT_EQ(::symlink(utf8(joinPath(outside, L"target")).c_str(), utf8(joinPath(root, L"moved/b/lnk")).c_str()), 0);
  Result<HeldDirectory> inner = HeldDirectory::open(root, L"moved/b");
  ASSERT_TRUE(inner.hasValue());
  EXPECT_TRUE(inner->createFile(L"lnk", false).failed());
  EXPECT_FALSE(pathExists(joinPath(outside, L"target")));
}

// Whether a held folder is still where its chain of names leads is looked at from the root held
// open, without following a link: a folder moved away with a link to it left at its name is no
// longer there, the root itself is taken as given (here through a link), and the chain may be
// longer than the system takes in one path.
TEST_F(FsPosixTest, AHeldDirectoryIsAtItsPathOnlyWhileItsNamesLeadThereWithoutALink) {
  struct Case {
    const char* label;
    const char* moved;  // below the root, moved to "aside" and back as the row says
    bool linkLeft;      // a link to where it went stands at its name
    bool movedBack;
    bool stillThere;
  };
  const Case cases[] = {
      {"untouched", nullptr, false, false, true},
      {"top folder moved away", "a", false, false, false},
      {"top folder swapped for a link to itself", "a", true, false, false},
      {"held folder swapped for a link to itself", "a/b/c", true, false, false},
      {"moved away and back", "a/b", false, true, true},
  };
  // 600 names of 9 bytes: past the 4,096 bytes of one path.
  std::wstring deep;
  for (int i = 0; i < 600; ++i) deep += L"/deep" + std::to_wstring(1000 + i);
  for (const wchar_t* depth : {L"", L"deep"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (*depth ? " (deep)" : ""));
      const std::wstring base = folder / (std::wstring(L"t") + depth + std::to_wstring(&c - cases));
      const std::wstring real = joinPath(base, L"real");
      const std::wstring below = std::wstring(L"a/b/c") + (*depth ? deep : L"");
      {
        ASSERT_TRUE(createDirectories(base).ok());
        ASSERT_TRUE(createDirectories(real).ok());
        Result<HeldDirectory> step = HeldDirectory::open(real, L"");
        ASSERT_TRUE(step.hasValue());
        for (size_t start = 0; start < below.size();) {
          size_t end = below.find(L'/', start);
          if (end == std::wstring::npos) end = below.size();
          Result<HeldDirectory> next = step->openChild(below.substr(start, end - start), true);
          ASSERT_TRUE(next.hasValue()) << next.failure().message;
          step = std::move(next);
          start = end + 1;
        }
      }
      ASSERT_EQ(::symlink(utf8(real).c_str(), utf8(joinPath(base, L"via")).c_str()), 0);
      Result<HeldDirectory> held = HeldDirectory::open(joinPath(base, L"via"), below);
      ASSERT_TRUE(held.hasValue()) << held.failure().message;
      EXPECT_TRUE(held->stillAtItsPath());
      if (c.moved) {
        const std::string at = utf8(joinPath(real, std::wstring(c.moved, c.moved + std::strlen(c.moved))));
        const std::string aside = utf8(joinPath(base, L"aside"));
        ASSERT_EQ(::rename(at.c_str(), aside.c_str()), 0);
        if (c.linkLeft) {
          ASSERT_EQ(::symlink(aside.c_str(), at.c_str()), 0);
        }
        if (c.movedBack) {
          ASSERT_EQ(::rename(aside.c_str(), at.c_str()), 0);
        }
      }
      EXPECT_EQ(held->stillAtItsPath(), c.stillThere);
    }
  }
}

// Where the system cannot refuse a taken name in the move itself (EINVAL, ENOSYS), a move to a free
// name still never replaces what stands at the name, whatever it is: the file is linked there,
// which refuses a taken name at once, and its first name is then let go.
TEST_F(FsPosixTest, AMoveToAFreeNameNeverReplacesWithoutTheSystemsRefusal) {
  enum class Standing { nothing, file, link, folder };
  for (const int systemAnswer : {EINVAL, ENOSYS}) {
    for (const Standing standing : {Standing::nothing, Standing::file, Standing::link, Standing::folder}) {
      SCOPED_TRACE(std::to_string(systemAnswer) + " " + std::to_string(int(standing)));
      const std::wstring base = folder / (L"m" + std::to_wstring(systemAnswer) + L"_" + std::to_wstring(int(standing)));
      ASSERT_TRUE(createDirectories(base).ok());
      Result<HeldDirectory> held = HeldDirectory::open(base, L"");
      ASSERT_TRUE(held.hasValue());
      {
        Result<UniqueHandle> staged = held->createFile(L"staged", true);
        ASSERT_TRUE(staged.hasValue());
        ASSERT_TRUE(staged->writeAll("new", 3).ok());
      }
      const std::string target = utf8(joinPath(base, L"target"));
      if (standing == Standing::file) {
        Result<UniqueHandle> user = held->createFile(L"target", true);
        ASSERT_TRUE(user.hasValue());
        ASSERT_TRUE(user->writeAll("user", 4).ok());
      }
      if (standing == Standing::link) {
        ASSERT_EQ(::symlink("elsewhere", target.c_str()), 0);
      }
      if (standing == Standing::folder) {
        ASSERT_TRUE(held->createFolder(L"target").ok());
      }

      Status moved;
      {
        testing::InjectedMoveFailures injected(
            [systemAnswer](const std::wstring&, const std::wstring&) { return uint32_t(systemAnswer); });
        moved = held->renameToFreeName(L"staged", L"target");
      }
      struct stat own {};
      ASSERT_EQ(::lstat(target.c_str(), &own), 0);
      if (standing == Standing::nothing) {
        ASSERT_TRUE(moved.ok()) << moved.message();
        EXPECT_EQ(readAll(joinPath(base, L"target")), "new");
        EXPECT_FALSE(pathExists(joinPath(base, L"staged")));
        continue;
      }
      ASSERT_TRUE(moved.failed());
      EXPECT_EQ(moved.code(), StatusCode::already_exists) << moved.message();
      EXPECT_EQ(readAll(joinPath(base, L"staged")), "new");
      if (standing == Standing::file) {
        EXPECT_EQ(readAll(joinPath(base, L"target")), "user");
      }
      if (standing == Standing::link) {
        EXPECT_TRUE(S_ISLNK(own.st_mode));
      }
      if (standing == Standing::folder) {
        EXPECT_TRUE(S_ISDIR(own.st_mode));
      }
    }
  }
}

}  // namespace
}  // namespace tolzeb
