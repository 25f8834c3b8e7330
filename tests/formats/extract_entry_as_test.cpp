// One entry taken out on its own to a name of the caller's: whatever stands at that name (a file,
// even one holding the very bytes, or a folder), the overwrite policy and the adoption of identical
// files notwithstanding, stays as it is, and the entry takes the next name it is given. In every
// format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/entry_path.h"
#include "engine/core/fs.h"
#include "formats/archive_kind.h"
#include "formats/support/archive_makers.h"
#include "formats/tar/tar_test_stream.h"
#include "support/folder_snapshot.h"
#include "support/scratch_tree.h"
#include "support/utf8_text.h"

namespace tolzeb {
namespace {

using testing::ArchiveMaker;
using testing::archiveMakers;
using testing::changesBetween;
using testing::printable;
using testing::ScratchTree;
using testing::snapshotOf;

const std::string kEntryText = "the entry's bytes";

// "name", then "name-2", "name-3" and so on; none after `last`.
std::function<std::wstring()> numberedAfter(const std::wstring& name, int last) {
  auto number = std::make_shared<int>(1);
  return [name, number, last] { return ++*number <= last ? name + L"-" + std::to_wstring(*number) : std::wstring(); };
}

TEST(ExtractEntryAs, WhatStandsAtTheNameStaysAndTheEntryTakesTheNextOne) {
  const struct {
    const char* label;
    std::vector<const wchar_t*> standing;  // below "out", each a file of its own name's text, or a folder ("…/")
    OverwritePolicy policy;
    bool adopt;
    const wchar_t* placedAs;  // below "out"; null: no name is left (code 10)
  } cases[] = {
      {"a free name", {}, OverwritePolicy::fail, false, L"got"},
      {"a file there, overwrite", {L"got"}, OverwritePolicy::overwrite, false, L"got-2"},
      {"a file there, skip", {L"got"}, OverwritePolicy::skip, false, L"got-2"},
      {"a file of the same bytes there, adopted", {L"got"}, OverwritePolicy::fail, true, L"got-2"},
      {"a folder there", {L"got/", L"got/inside"}, OverwritePolicy::overwrite, false, L"got-2"},
      {"two names taken", {L"got", L"got-2"}, OverwritePolicy::overwrite, false, L"got-3"},
      {"every name taken", {L"got", L"got-2", L"got-3"}, OverwritePolicy::overwrite, false, nullptr},
  };
  for (const ArchiveMaker& format : archiveMakers()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(format.name) + ", " + c.label);
      ScratchTree tree;
      tree.writeText(L"src/deep/f.txt", kEntryText);
      const std::wstring archive = tree.path(L"a" + format.extension);
      ASSERT_TRUE(format.create({tree.path(L"src")}, archive).ok());
      tree.makeDirectory(L"out");
      for (const std::wstring item : c.standing) {
        if (item.back() == L'/') {
          tree.makeDirectory(L"out/" + item);
        } else {
          tree.writeText(L"out/" + item, c.adopt ? kEntryText : printable(item));
        }
      }
      const testing::FolderSnapshot before = snapshotOf(tree.path(L"out"));

      ExtractOptions options;
      options.overwrite = c.policy;
      options.adoptIdenticalFiles = c.adopt;
      OutputName output(tree.path(L"out/got"));
      output.nextFreeName = numberedAfter(L"got", 3);
      const Result<ArchiveKind> kind = detectArchiveKind(archive);
      ASSERT_TRUE(kind.hasValue());
      const Result<ArchiveStats> extracted = extractEntryAs(archive, *kind, L"src/deep/f.txt", output, options, {});

      const std::vector<std::string> changes = changesBetween(before, snapshotOf(tree.path(L"out")));
      if (c.placedAs == nullptr) {
        ASSERT_TRUE(extracted.failed());
        EXPECT_EQ(extracted.failure().code, StatusCode::already_exists) << printable(extracted.failure().message);
        EXPECT_EQ(changes, std::vector<std::string>{});
        continue;
      }
      ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
      EXPECT_EQ(extracted->files, 1u);
      EXPECT_EQ(changes, std::vector<std::string>{"+ " + printable(c.placedAs) + " file"});
      EXPECT_EQ(tree.readText(std::wstring(L"out/") + c.placedAs), kEntryText);
    }
  }
}

// A folder entry is a new empty folder; a folder entry or a file entry whose folder is missing
// makes that folder, and only that one; none of the entry's own path is made.
TEST(ExtractEntryAs, AFolderEntryIsANewEmptyFolderAndTheEntrysPathIsNotMade) {
  for (const ArchiveMaker& format : archiveMakers()) {
    for (const wchar_t* entry : {L"src/deep", L"src/deep/f.txt"}) {
      SCOPED_TRACE(std::string(format.name) + " " + printable(entry));
      ScratchTree tree;
      tree.writeText(L"src/deep/f.txt", kEntryText);
      const std::wstring archive = tree.path(L"a" + format.extension);
      ASSERT_TRUE(format.create({tree.path(L"src")}, archive).ok());
      tree.makeDirectory(L"out/got");
      OutputName output(tree.path(L"out/new/got"));
      output.nextFreeName = numberedAfter(L"got", 3);
      const Result<ArchiveKind> kind = detectArchiveKind(archive);
      ASSERT_TRUE(kind.hasValue());
      const Result<ArchiveStats> extracted = extractEntryAs(archive, *kind, entry, output, ExtractOptions{}, {});
      ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
      const bool folder = std::wstring(entry) == L"src/deep";
      EXPECT_EQ(changesBetween(testing::FolderSnapshot{{"got", {"folder", 0, ""}}}, snapshotOf(tree.path(L"out"))),
                (std::vector<std::string>{"+ new folder", folder ? "+ new/got folder" : "+ new/got file"}));
    }
  }
}

// An entry that is found but not written (its path, under the stand-ins Windows needs, is too long
// for any folder) fails: a success always has the entry at the name.
TEST(ExtractEntryAs, AnEntryThatIsNotWrittenFails) {
  // "aux" is written as "aux_", one character past the limit.
  std::string path = "aux";
  while (path.size() + 100 <= kMaxEntryPathLength) path += "/" + std::string(99, 'p');
  path += "/" + std::string(kMaxEntryPathLength - path.size() - 1, 'q');
  ScratchTree tree;
  tree.writeFile(L"long.tar",
                 testing::TarStream().meta('x', testing::paxRecord("path", path)).file("x", kEntryText).end().bytes());
  tree.makeDirectory(L"out");
  const Result<ArchiveStats> extracted = extractEntryAs(tree.path(L"long.tar"), ArchiveKind::tar, testing::wideOf(path),
                                                        tree.path(L"out/q"), ExtractOptions{}, {});
  ASSERT_TRUE(extracted.failed());
  EXPECT_EQ(extracted.failure().code, StatusCode::not_found);
  EXPECT_EQ(printable(extracted.failure().message),
            "Nothing was extracted of " + path +
                ": under names Windows can hold, its path would be longer than 32768 characters");
  EXPECT_EQ(snapshotOf(tree.path(L"out")), testing::FolderSnapshot{});
}

}  // namespace
}  // namespace tolzeb
