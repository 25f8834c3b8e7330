// What an extraction tells of the files it did not write as the archive says, in every format: the
// count of files written is the count that reached their names, those the skip policy left out for
// a file of their name are counted apart, however late that file came, and a file the file system
// would not give its time or attributes is named with the refusal.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "formats/archive_kind.h"
#include "formats/support/archive_makers.h"
#include "support/folder_snapshot.h"
#include "support/move_failures.h"
#include "support/new_file_claims.h"
#include "support/scratch_tree.h"
#include "support/stamp_failures.h"

namespace tolzeb {
namespace {

using testing::archiveMakers;
using testing::InjectedMoveFailures;
using testing::InjectedStampFailures;
using testing::itemsEndingIn;
using testing::newFilesHoldTheirNames;
using testing::printable;
using testing::ScratchTree;
using testing::snapshotOf;

constexpr char kTheirs[] = "made by another program";

// Twelve files with data and three empty ones (which a .zeb writes before the rest), in "src".
std::vector<std::wstring> writeSources(const ScratchTree& tree) {
  std::vector<std::wstring> names;
  for (int i = 0; i < 15; ++i) {
    const std::wstring name = L"f" + std::to_wstring(i) + L".txt";
    tree.writeText(L"src/" + name, i < 12 ? "file " + std::to_string(i) : "");
    names.push_back(name);
  }
  return names;
}

std::string contentOf(const std::wstring& name) {
  const int i = std::stoi(std::string(name.begin() + 1, name.end() - 4));
  return i < 12 ? "file " + std::to_string(i) : "";
}

Result<ArchiveStats> extractAll(const ScratchTree& tree, const std::wstring& archive, const std::wstring& folder,
                                const ExtractOptions& options) {
  TOLZEB_ASSIGN_OR_RETURN(const ArchiveKind kind, detectArchiveKind(tree.path(archive)));
  return extractAnyArchive(tree.path(archive), kind, tree.path(folder), {}, options, {});
}

// The pipeline of a .zeb writes and stamps its files on threads of its own; the other readers
// take one thread, whatever they are given.
std::vector<uint32_t> threadCountsFor(const testing::ArchiveMaker& maker) {
  return maker.extension == L".zeb" ? std::vector<uint32_t>{1, 2, 8} : std::vector<uint32_t>{1};
}

std::wstring lastComponentOf(const std::wstring& path) {
  std::wstring parent, name;
  splitPath(path, parent, name);
  return name;
}

// Another program puts a file at each name of `taken` between the writer's look and its move: the
// skip policy leaves that file alone and the file the run wrote goes. Only the files that reached
// their names count as written; the others count as skipped, at every thread count.
TEST(ExtractionOutcomes, FilesWhoseNamesAreTakenMeanwhileAreCountedAsSkipped) {
  for (const auto& maker : archiveMakers()) {
    ScratchTree tree;
    const std::vector<std::wstring> names = writeSources(tree);
    const std::wstring archive = L"a" + maker.extension;
    ASSERT_TRUE(maker.create({tree.path(L"src")}, tree.path(archive)).ok());
    for (const bool everyName : {true, false}) {
      for (const uint32_t threads : threadCountsFor(maker)) {
        SCOPED_TRACE(std::string(maker.name) + (everyName ? ", every name" : ", every other name") + ", threads " +
                     std::to_string(threads));
        const std::wstring folder = L"out" + std::to_wstring(everyName) + std::to_wstring(threads);
        std::set<std::wstring> taken;
        for (size_t i = 0; i < names.size(); ++i)
          if (everyName || i % 2 == 1) taken.insert(names[i]);
        // Where a new file holds its own name from its making to its place, nothing can take it.
        if (newFilesHoldTheirNames(tree.root())) taken.clear();

        ExtractOptions options;
        options.overwrite = OverwritePolicy::skip;
        options.threads = threads;
        Result<ArchiveStats> stats = makeFailure(StatusCode::general, L"not run");
        {
          InjectedMoveFailures racer([&](const std::wstring&, const std::wstring& to) -> uint32_t {
            if (taken.count(to) != 0) tree.writeText(folder + L"/src/" + to, kTheirs);
            return 0;
          });
          stats = extractAll(tree, archive, folder, options);
        }
        ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
        EXPECT_EQ(stats->files, names.size() - taken.size());
        EXPECT_EQ(stats->skippedExisting, taken.size());
        for (const std::wstring& name : names) {
          EXPECT_EQ(tree.readText(folder + L"/src/" + name), taken.count(name) ? kTheirs : contentOf(name))
              << printable(name);
        }
        EXPECT_EQ(itemsEndingIn(snapshotOf(tree.path(folder + L"/src")), ".zebtmp"), std::vector<std::string>{});
      }
    }
  }
}

// Names taken from the start are skipped as well and counted the same way.
TEST(ExtractionOutcomes, FilesWhoseNamesAreTakenBeforehandAreCountedAsSkipped) {
  for (const auto& maker : archiveMakers()) {
    SCOPED_TRACE(maker.name);
    ScratchTree tree;
    const std::vector<std::wstring> names = writeSources(tree);
    const std::wstring archive = L"a" + maker.extension;
    ASSERT_TRUE(maker.create({tree.path(L"src")}, tree.path(archive)).ok());
    for (size_t i = 0; i < names.size(); i += 3) tree.writeText(L"out/src/" + names[i], kTheirs);
    ExtractOptions options;
    options.overwrite = OverwritePolicy::skip;
    const Result<ArchiveStats> stats = extractAll(tree, archive, L"out", options);
    ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
    EXPECT_EQ(stats->skippedExisting, 5u);
    EXPECT_EQ(stats->files, names.size() - 5);
  }
}

// The file system refuses every file its time and attributes: the run still writes every file
// whole and succeeds, and names each of them, in the order written whatever the thread count, with
// the refusal worded for it. Nothing asked of it (--no-times, --no-attrs), nothing is refused.
TEST(ExtractionOutcomes, FilesLeftWithoutTheirTimeAndAttributesAreNamed) {
  const uint32_t accessDenied = testing::accessDeniedError();
  for (const auto& maker : archiveMakers()) {
    ScratchTree tree;
    const std::vector<std::wstring> names = writeSources(tree);
    const std::wstring archive = L"a" + maker.extension;
    ASSERT_TRUE(maker.create({tree.path(L"src")}, tree.path(archive)).ok());
    std::vector<std::wstring> firstOrder;
    for (const uint32_t threads : threadCountsFor(maker)) {
      SCOPED_TRACE(std::string(maker.name) + ", threads " + std::to_string(threads));
      const std::wstring folder = L"out" + std::to_wstring(threads);
      ExtractOptions options;
      options.threads = threads;
      Result<ArchiveStats> stats = makeFailure(StatusCode::general, L"not run");
      {
        InjectedStampFailures refused(accessDenied);
        stats = extractAll(tree, archive, folder, options);
      }
      ASSERT_TRUE(stats.hasValue()) << printable(stats.failure().message);
      EXPECT_EQ(stats->files, names.size());
      std::vector<std::wstring> order;
      for (const UnstampedFile& file : stats->unstamped) {
        EXPECT_NE(file.reason.find(L"'" + file.path + L"'"), std::wstring::npos) << printable(file.reason);
        order.push_back(lastComponentOf(file.path));
      }
      EXPECT_EQ(std::set<std::wstring>(order.begin(), order.end()), std::set<std::wstring>(names.begin(), names.end()));
      EXPECT_EQ(order.size(), names.size());
      if (firstOrder.empty()) firstOrder = order;
      EXPECT_EQ(order, firstOrder);
      for (const std::wstring& name : names) EXPECT_EQ(tree.readText(folder + L"/src/" + name), contentOf(name));

      ExtractOptions nothingAsked;
      nothingAsked.overwrite = OverwritePolicy::overwrite;
      nothingAsked.restoreTimes = false;
      nothingAsked.restoreAttributes = false;
      InjectedStampFailures refused(accessDenied);
      const Result<ArchiveStats> plain = extractAll(tree, archive, folder, nothingAsked);
      ASSERT_TRUE(plain.hasValue()) << printable(plain.failure().message);
      EXPECT_TRUE(plain->unstamped.empty());
      EXPECT_EQ(plain->files, names.size());
    }
  }
}

}  // namespace
}  // namespace tolzeb
