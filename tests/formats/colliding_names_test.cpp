// Names that one Windows folder cannot hold side by side -- one name in two cases, a stand-in that
// another entry's name takes, a folder's name that a file takes -- cost no entry, in any format,
// under every overwrite policy, in either order: each entry's bytes land under a name of their
// own, every entry written elsewhere than its stored path is listed as renamed, and the tree on
// disk is the same in both builds, spelling included.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codecs/crc32.h"
#include "engine/core/entry_path.h"
#include "engine/core/name_folding.h"
#include "engine/create/create_archive.h"
#include "formats/archive_kind.h"
#include "formats/sevenzip/sevenzip_test_archive.h"
#include "formats/tar/tar_test_stream.h"
#include "formats/zip/zip_fixture.h"
#include "support/scratch_tree.h"
#include "support/utf8_text.h"
#include "support/zeb_manifest_edit.h"

namespace tolzeb {
namespace {

using testing::ScratchTree;
using testing::utf8Of;
using testing::wideOf;

struct CollidingEntry {
  std::string path;  // UTF-8
  bool isDirectory = false;
  std::string content = {};
};

struct CollisionCase {
  const char* name;
  std::vector<CollidingEntry> entries;  // in the order of the archive, contents filled in below
  // Extracted in both orders, under every policy and as a ticked entry alone; or, for a case that
  // is about the number of its names, once as it stands.
  bool everyWay = true;
};

// The first `count` spellings of a lower-case ASCII name in upper and lower case.
std::vector<CollidingEntry> spellingsOf(const std::string& name, unsigned count) {
  std::vector<CollidingEntry> entries;
  for (unsigned variant = 0; variant < count; ++variant) {
    std::string spelling = name;
    for (size_t bit = 0; bit < spelling.size(); ++bit) {
      if ((variant >> bit) & 1) spelling[bit] = char(spelling[bit] - 'a' + 'A');
    }
    entries.push_back({spelling});
  }
  return entries;
}

const std::vector<CollisionCase> kCollisionCases = {
    {"one name in two cases", {{"Readme"}, {"README"}}},
    {"an accented letter in two cases", {{"\xC3\x89.txt"}, {"\xC3\xA9.txt"}}},
    {"a Greek letter in two cases", {{"\xCE\xA3\xCE\xBF\xCF\x86"}, {"\xCF\x83\xCE\xBF\xCF\x86"}}},
    {"a folder in two cases", {{"D/x"}, {"d/x"}}},
    {"a stand-in on another entry's name", {{"a:b"}, {"a_b"}}},
    {"a folder's stand-in on a file's stand-in", {{"ab:"}, {"ab?/x"}}},
    {"a folder's stand-in on a file's name", {{"x_"}, {"x?/f"}}},
    {"a file and a folder in two cases", {{"D"}, {"d/x"}}},
    {"a folder entry and a file in two cases", {{"Docs", true}, {"docs"}}},
    {"a stand-in at the length of a name", {{std::string(254, 'B') + "."}, {"after.txt"}}},
    {"long names in two cases", {{std::string(251, 'A') + ".txt"}, {std::string(251, 'a') + ".txt"}}},
    {"more spellings of one name than underscores mark", spellingsOf("abcdef", 40), false},
};

// Each case's entries in the given order or reversed, every file with bytes of its own.
std::vector<CollidingEntry> entriesInOrder(const CollisionCase& c, bool reversed) {
  std::vector<CollidingEntry> entries = c.entries;
  if (reversed) std::reverse(entries.begin(), entries.end());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].isDirectory) entries[i].content = "entry " + std::to_string(i) + " of " + c.name;
  }
  return entries;
}

Bytes zipOfEntries(const std::vector<CollidingEntry>& entries) {
  std::vector<testing::FixtureEntry> records;
  for (const CollidingEntry& entry : entries) {
    records.push_back(testing::fileEntry(entry.isDirectory ? entry.path + "/" : entry.path, entry.content));
  }
  return testing::buildZip(records);
}

Bytes tarOfEntries(const std::vector<CollidingEntry>& entries) {
  testing::TarStream stream;
  for (const CollidingEntry& entry : entries) {
    const std::string name = entry.isDirectory ? entry.path + "/" : entry.path;
    // A name past the header's 100 bytes goes before it as a GNU long name.
    if (name.size() > 100) stream.meta('L', name + '\0');
    stream.file(name, entry.isDirectory ? "" : entry.content, entry.isDirectory ? '5' : '0');
  }
  return stream.end().bytes();
}

// Stored files, one folder each; folders are entries without a stream.
Bytes sevenZipOfEntries(const std::vector<CollidingEntry>& entries) {
  using namespace sevenziptest;
  Bytes packed;
  std::vector<uint64_t> sizes;
  std::vector<Bytes> folders;
  std::vector<std::wstring> names;
  std::vector<bool> withoutStream;
  Bytes crcs = {0x0A, 0x01};
  for (const CollidingEntry& entry : entries) {
    names.push_back(wideOf(entry.path));
    withoutStream.push_back(entry.isDirectory);
    if (entry.isDirectory) continue;
    packed.insert(packed.end(), entry.content.begin(), entry.content.end());
    sizes.push_back(entry.content.size());
    folders.push_back(simpleFolder(0x00));
    appendU32le(crcs, crc32(0, entry.content.data(), entry.content.size()));
  }
  const Bytes streams = cat({packAndUnpack(sizes, folders, sizes), {0x08}, crcs, {0x00}});
  const bool anyFolder = std::find(withoutStream.begin(), withoutStream.end(), true) != withoutStream.end();
  const Bytes emptyStreams = anyFolder ? property(0x0E, bits(withoutStream)) : Bytes{};
  return sevenZipFile(packed, plainHeader(streams, filesInfo(names, emptyStreams)));
}

// Our writer's archive of a tree of placeholder names ("n00", "n01", ...) that any file system
// holds, numbered in entry order so that the writer keeps that order, then renamed to the stored
// names.
Bytes zebOfEntries(const ScratchTree& tree, const std::vector<CollidingEntry>& entries) {
  std::map<std::wstring, std::wstring> placeholders;  // stored path (and each folder above one) -> placeholder
  std::map<std::wstring, std::wstring> storedPaths;   // and back
  std::vector<std::wstring> sources;
  for (const CollidingEntry& entry : entries) {
    const std::wstring path = wideOf(entry.path);
    for (size_t end = path.find(L'/'); true; end = path.find(L'/', end + 1)) {
      const std::wstring stored = path.substr(0, end);
      if (placeholders.count(stored) == 0) {
        const size_t slash = stored.rfind(L'/');
        const std::wstring parent = slash == std::wstring::npos ? L"" : placeholders[stored.substr(0, slash)] + L"/";
        const std::wstring number = std::to_wstring(placeholders.size());
        const std::wstring placeholder = parent + L"n" + (number.size() < 2 ? L"0" : L"") + number;
        placeholders[stored] = placeholder;
        storedPaths[placeholder] = stored;
        const bool isFolder = end != std::wstring::npos || entry.isDirectory;
        if (isFolder) tree.makeDirectory(L"src/" + placeholder);
        if (slash == std::wstring::npos) sources.push_back(tree.path(L"src/" + placeholder));
      }
      if (end == std::wstring::npos) break;
    }
    if (!entry.isDirectory) tree.writeText(L"src/" + placeholders[path], entry.content);
  }
  CompressionOptions options;
  options.storeOnly = true;
  options.verifyAfterWrite = false;
  options.threads = 1;
  const Status made = createArchive(sources, tree.path(L"names.zeb"), options, {}).status();
  EXPECT_TRUE(made.ok()) << utf8Of(made.message());
  Bytes bytes = tree.read(L"names.zeb");
  testing::renameZebEntries(bytes, [&](const std::wstring& path) { return storedPaths.at(path); });
  return bytes;
}

struct CollidingFormat {
  const char* name;
  std::wstring file;
  ArchiveKind kind;
  std::function<Bytes(const ScratchTree&, const std::vector<CollidingEntry>&)> make;
};

const std::vector<CollidingFormat> kCollidingFormats = {
    {"zip", L"names.zip", ArchiveKind::zip,
     [](const ScratchTree&, const auto& entries) { return zipOfEntries(entries); }},
    {"tar", L"names.tar", ArchiveKind::tar,
     [](const ScratchTree&, const auto& entries) { return tarOfEntries(entries); }},
    {"7z", L"names.7z", ArchiveKind::sevenZip,
     [](const ScratchTree&, const auto& entries) { return sevenZipOfEntries(entries); }},
    {"zeb", L"names.zeb", ArchiveKind::zeb, zebOfEntries},
};

const std::pair<const char*, OverwritePolicy> kCollisionPolicies[] = {
    {"fail", OverwritePolicy::fail}, {"skip", OverwritePolicy::skip}, {"overwrite", OverwritePolicy::overwrite}};

// Every item below `root`, '/'-separated, as the file system spells it.
std::set<std::wstring> writtenTreeBelow(const std::wstring& root) {
  std::set<std::wstring> items;
  const Result<std::vector<FileInfo>> found = enumerateTree(root);
  EXPECT_TRUE(found.hasValue());
  if (found.failed()) return items;
  for (const FileInfo& item : *found) items.insert(item.relativePath);
  return items;
}

// Items whose paths Windows takes for one, which no Windows folder could hold side by side.
std::vector<std::string> namesWindowsFoldsTogether(const std::set<std::wstring>& items) {
  std::vector<std::string> folded;
  for (auto a = items.begin(); a != items.end(); ++a) {
    for (auto b = std::next(a); b != items.end(); ++b) {
      if (sameFoldedName(*a, *b)) folded.push_back(utf8Of(*a) + " / " + utf8Of(*b));
    }
  }
  return folded;
}

// Where the extraction that `stats` reports wrote each of `entries`: its stored path unless the
// extraction lists it as renamed.
std::map<std::wstring, std::wstring> writtenPaths(const std::vector<CollidingEntry>& entries,
                                                  const ArchiveStats& stats) {
  std::map<std::wstring, std::wstring> written;
  for (const CollidingEntry& entry : entries) written[wideOf(entry.path)] = wideOf(entry.path);
  for (const RenamedEntry& entry : stats.renamed) {
    written[entry.path] = entry.writtenAs;
    // Windows cannot hold the stored name exactly where it is so; otherwise another entry has it.
    EXPECT_EQ(entry.reason,
              needsWindowsSafeName(entry.path) ? RenameReason::windowsCannotHold : RenameReason::nameTaken)
        << utf8Of(entry.path);
  }
  return written;
}

// Every case in both orders, each extracted under every policy into a folder of its own: every
// file's bytes under the name the extraction lists for it, the tree on disk exactly the one the
// list gives, with no two names that Windows takes for one. An entry extracted alone, as the
// viewer hands over a ticked one, lands where the whole extraction puts it.
void expectEveryEntryUnderANameOfItsOwn(const char* formatName) {
  const auto format = std::find_if(kCollidingFormats.begin(), kCollidingFormats.end(),
                                   [&](const CollidingFormat& f) { return std::string(f.name) == formatName; });
  ASSERT_NE(format, kCollidingFormats.end());
  for (const CollisionCase& c : kCollisionCases) {
    for (const bool reversed : {false, true}) {
      if (reversed && !c.everyWay) continue;
      const std::vector<CollidingEntry> entries = entriesInOrder(c, reversed);
      SCOPED_TRACE(std::string(c.name) + (reversed ? ", reversed, " : ", ") + format->name);
      ScratchTree tree;
      tree.writeFile(format->file, format->make(tree, entries));
      const auto extract = [&](const std::wstring& out, const std::vector<std::wstring>& selection,
                               OverwritePolicy policy) {
        ExtractOptions options;
        options.overwrite = policy;
        options.threads = 1;
        Result<ArchiveStats> extracted =
            extractAnyArchive(tree.path(format->file), format->kind, tree.path(out), selection, options, {});
        if (extracted.failed()) ADD_FAILURE() << utf8Of(extracted.failure().message);
        return extracted;
      };

      std::map<std::wstring, std::wstring> written;
      for (const auto& [policyName, policy] : kCollisionPolicies) {
        if (policy != OverwritePolicy::fail && !c.everyWay) continue;
        SCOPED_TRACE(policyName);
        const std::wstring out = L"out-" + wideOf(policyName);
        const Result<ArchiveStats> extracted = extract(out, {}, policy);
        if (extracted.failed()) continue;
        written = writtenPaths(entries, *extracted);
        std::set<std::wstring> expectedTree;
        for (const CollidingEntry& entry : entries) {
          const std::wstring& path = written[wideOf(entry.path)];
          for (size_t slash = path.find(L'/'); slash != std::wstring::npos; slash = path.find(L'/', slash + 1))
            expectedTree.insert(path.substr(0, slash));
          expectedTree.insert(path);
          if (!entry.isDirectory) {
            EXPECT_EQ(tree.readText(out + L"/" + path), entry.content) << entry.path;
          }
        }
        const std::set<std::wstring> onDisk = writtenTreeBelow(tree.path(out));
        EXPECT_EQ(onDisk, expectedTree);
        EXPECT_EQ(namesWindowsFoldsTogether(onDisk), std::vector<std::string>{});
        EXPECT_EQ(extracted->files, uint64_t(std::count_if(entries.begin(), entries.end(),
                                                           [](const CollidingEntry& e) { return !e.isDirectory; })));
      }

      if (!c.everyWay) continue;
      const CollidingEntry& picked = entries.back().isDirectory ? entries.front() : entries.back();
      const Result<ArchiveStats> alone = extract(L"out-picked", {wideOf(picked.path)}, OverwritePolicy::fail);
      if (alone.failed() || written.empty()) continue;
      const std::wstring path = writtenPaths(entries, *alone)[wideOf(picked.path)];
      EXPECT_EQ(path, written[wideOf(picked.path)]);
      EXPECT_EQ(tree.readText(L"out-picked/" + path), picked.content);
    }
  }
}

// One test a format, so that they run side by side.
TEST(CollidingNamesTest, EveryZipEntryLandsUnderANameOfItsOwn) { expectEveryEntryUnderANameOfItsOwn("zip"); }
TEST(CollidingNamesTest, EveryTarEntryLandsUnderANameOfItsOwn) { expectEveryEntryUnderANameOfItsOwn("tar"); }
TEST(CollidingNamesTest, Every7zEntryLandsUnderANameOfItsOwn) { expectEveryEntryUnderANameOfItsOwn("7z"); }
TEST(CollidingNamesTest, EveryZebEntryLandsUnderANameOfItsOwn) { expectEveryEntryUnderANameOfItsOwn("zeb"); }

}  // namespace
}  // namespace tolzeb
