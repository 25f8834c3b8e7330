// Protecting changes an archive, not which file it is: its permissions stay, and an archive
// reached through a link is protected where it lies while the link stays a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/container/test_archive.h"
#include "engine/core/text.h"
#include "engine/recovery/protect.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::narrow;
using testing::ScratchTree;
using testing::TestArchiveOptions;
using testing::writeTestArchive;

// Converts the wide path to UTF-8 for the POSIX calls. A failed conversion gives an empty string,
// so the following lstat, chmod or symlink call fails instead of acting on some other path.
std::string nativeOf(const std::wstring& path) {
  Result<std::vector<uint8_t>> bytes = utf16ToUtf8(path);
  return bytes.hasValue() ? std::string(bytes->begin(), bytes->end()) : std::string();
}

mode_t permissionsOf(const std::wstring& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(nativeOf(path).c_str(), &info), 0);
  // lstat describes the path itself and does not follow a link. The mask keeps the permission,
  // set-id and sticky bits and drops the file-type bits.
  return info.st_mode & 07777;
}

bool isLink(const std::wstring& path) {
  struct stat info {};
  return ::lstat(nativeOf(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Writes a one-entry uncompressed archive at a path relative to the tree. An ASSERT failure here
// returns only from this helper, and the caller goes on to its own checks.
void writeArchive(const ScratchTree& tree, const std::wstring& relative) {
  TestArchiveOptions options;
  options.compress = false;
  Result<Bytes> bytes = writeTestArchive({{L"a", false, Bytes(70000, 'a')}}, options);
  ASSERT_TRUE(bytes.hasValue());
  tree.writeFile(relative, *bytes);
}

void expectProtected(const std::wstring& path, uint32_t percent) {
  Result<RecoveryReport> checked = checkRecoveryRecord(path, nullptr);
  ASSERT_TRUE(checked.hasValue()) << narrow(checked.failure().message);
  EXPECT_EQ(checked->layout.percent, percent);
  EXPECT_EQ(checked->damagedShards, 0u);
}

// The first record is written in place, a second one through a copy: both must keep the file.
TEST(ProtectSameFileTest, KeepsThePermissionsOfTheArchive) {
  for (const mode_t mode : {mode_t(0600), mode_t(0640)}) {
    SCOPED_TRACE(mode);
    ScratchTree tree;
    writeArchive(tree, L"a.zeb");
    const std::wstring path = tree.path(L"a.zeb");
    // The mode is set with chmod after the file is written, so the umask does not narrow it and
    // the comparison below expects exactly this value.
    ASSERT_EQ(::chmod(nativeOf(path).c_str(), mode), 0);
    for (const uint32_t percent : {5u, 10u}) {
      Result<RecoveryReport> report = protectArchive(path, percent, nullptr);
      ASSERT_TRUE(report.hasValue()) << narrow(report.failure().message);
      // Checked after each of the two runs: the 5% run adds the first record, and the 10% run
      // replaces it.
      EXPECT_EQ(permissionsOf(path), mode) << "after a record of " << percent << "%";
    }
    expectProtected(path, 10);
  }
}

TEST(ProtectSameFileTest, ProtectsTheArchiveALinkLeadsTo) {
  ScratchTree tree;
  writeArchive(tree, L"kept/a.zeb");
  const std::wstring target = tree.path(L"kept/a.zeb");
  const std::wstring link = tree.path(L"a-link.zeb");
  // Each run goes through the link, while the record is checked at the target's own path.
  ASSERT_EQ(::symlink(nativeOf(target).c_str(), nativeOf(link).c_str()), 0);
  for (const uint32_t percent : {5u, 10u}) {
    Result<RecoveryReport> report = protectArchive(link, percent, nullptr);
    ASSERT_TRUE(report.hasValue()) << narrow(report.failure().message);
    // lstat is used, so a run that put a regular file in place of the link fails here even if the
    // target was updated too.
    EXPECT_TRUE(isLink(link)) << "after a record of " << percent << "%";
    expectProtected(target, percent);
  }
  // Both the link's name and the target's name are checked with .partial appended; neither may
  // remain once protecting has returned.
  EXPECT_FALSE(tree.exists(L"a-link.zeb.partial"));
  EXPECT_FALSE(tree.exists(L"kept/a.zeb.partial"));
}

}  // namespace
}  // namespace tolzeb
