// Names that Windows cannot hold (device names, control characters, : * ? " < > |, a trailing dot
// or space) are no damage in any format: listing and testing show them as stored, and extraction writes every
// entry, these under a stand-in name that takes no other entry's place, each one reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codecs/crc32.h"
#include "codecs/gzip.h"
#include "engine/create/create_archive.h"
#include "formats/archive_kind.h"
#include "formats/sevenzip/sevenzip_writer.h"
#include "formats/tar/tar_test_stream.h"
#include "formats/zip/zip.h"
#include "formats/zip/zip_fixture.h"
#include "support/scratch_tree.h"
#include "support/zeb_manifest_edit.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

struct NamedEntry {
  std::string stored;     // the path in the archive, UTF-8
  std::string writtenAs;  // where extraction puts it
  bool isDirectory = false;
  std::string content = {};
};

// A file of each kind of name, folders of a device's name and with a control character each
// holding a file, and a file whose stand-in ("x_y") is another entry's own name.
const std::vector<NamedEntry> kNamedEntries = {
    {"good.txt", "good.txt", false, "good"},
    {"dir", "dir", true},
    {"dir/a:b.txt", "dir/a_b.txt", false, "colon"},
    {"aux.c", "aux_.c", false, "device with extension"},
    {"CON", "CON_", false, "device"},
    {"trail.", "trail._", false, "dot"},
    {"space ", "space _", false, "space"},
    {"w?x*y\"<>|", "w_x_y____", false, "wildcards"},
    {"nul", "nul_", true},
    {"nul/in.txt", "nul_/in.txt", false, "inside a device folder"},
    {"x:y", "x_y_", false, "renamed into a taken name"},
    {"x_y", "x_y", false, "own name"},
    {"ctl\x01\x1f.txt", "ctl__.txt", false, "control characters"},
    {"esc\x1b[2J", "esc_[2J", false, "a terminal's escape"},
    {"line\nfeed", "line_feed", true},
    {"line\nfeed/tab\there", "line_feed/tab_here", false, "a tab inside a folder with a line feed"},
    {"del\x7f", "del\x7f", false, "DEL, which Windows holds"},
};

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The stored name with each character a writer refuses as '#': what our own writers are given,
// the archive then being renamed in place.
std::string placeholderOf(const std::string& stored) {
  std::string placeholder = stored;
  if (placeholder == "CON" || placeholder == "aux.c" || placeholder.rfind("nul", 0) == 0) placeholder[2] = '#';
  for (char& c : placeholder) {
    if (uint8_t(c) < 0x20 || std::string(":?*\"<>|\\").find(c) != std::string::npos) c = '#';
  }
  if (placeholder.back() == '.' || placeholder.back() == ' ') placeholder.back() = '#';
  return placeholder;
}

// Replaces every placeholder inside [begin, end) of `bytes`; `encode` turns a name into its bytes.
// Longest first: a folder's placeholder renames only the start of its files' paths.
void renameInPlace(Bytes& bytes, size_t begin, size_t end, std::vector<NamedEntry> entries,
                   const std::function<Bytes(const std::string&)>& encode) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const NamedEntry& a, const NamedEntry& b) { return a.stored.size() > b.stored.size(); });
  for (const NamedEntry& entry : entries) {
    testing::replaceInPlace(bytes, begin, end, encode(placeholderOf(entry.stored)), encode(entry.stored));
  }
}

Bytes utf8(const std::string& name) { return Bytes(name.begin(), name.end()); }
Bytes utf16le(const std::string& name) {
  Bytes out;
  for (char c : name) appendU16le(out, uint16_t(uint8_t(c)));
  return out;
}

// Our writer's archive of the placeholder tree.
using CreateFrom = std::function<Status(const std::vector<std::wstring>& sources, const std::wstring& output)>;

Bytes writtenFromPlaceholders(const ScratchTree& tree, const std::wstring& name, const std::vector<NamedEntry>& entries,
                              const CreateFrom& create) {
  const std::wstring source = L"src-" + name;
  for (const NamedEntry& entry : entries) {
    const std::wstring path = source + L"/" + wide(placeholderOf(entry.stored));
    if (entry.isDirectory) {
      tree.makeDirectory(path);
    } else {
      tree.writeText(path, entry.content);
    }
  }
  std::vector<std::wstring> sources;
  for (const NamedEntry& entry : entries) {
    if (entry.stored.find('/') == std::string::npos) {
      sources.push_back(tree.path(source + L"/" + wide(placeholderOf(entry.stored))));
    }
  }
  const Status made = create(sources, tree.path(name));
  EXPECT_TRUE(made.ok()) << printable(made.message());
  return tree.read(name);
}

Bytes sevenZipFixture(const ScratchTree& tree, const std::vector<NamedEntry>& entries) {
  Bytes bytes =
      writtenFromPlaceholders(tree, L"names-source.7z", entries, [](const auto& sources, const std::wstring& output) {
        return createSevenZip(sources, output, 1, 1 << 20, {}).status();
      });
  // The signature header: the next header's offset, size and CRC-32, then its own CRC-32.
  const size_t headerStart = size_t(readU64le(&bytes[12])) + 32;
  const size_t headerEnd = headerStart + size_t(readU64le(&bytes[20]));
  renameInPlace(bytes, headerStart, headerEnd, entries, utf16le);
  writeU32le(&bytes[28], crc32(0, &bytes[headerStart], headerEnd - headerStart));
  writeU32le(&bytes[8], crc32(0, &bytes[12], 20));
  return bytes;
}

Bytes zebFixture(const ScratchTree& tree, const std::vector<NamedEntry>& entries) {
  Bytes bytes =
      writtenFromPlaceholders(tree, L"names-source.zeb", entries, [](const auto& sources, const std::wstring& output) {
        return createArchive(sources, output, CompressionOptions{}, {}).status();
      });
  const auto [manifestStart, manifestEnd] = testing::zebManifestSpan(bytes);
  renameInPlace(bytes, manifestStart, manifestEnd, entries, utf8);
  testing::resealZebManifest(bytes);
  return bytes;
}

Bytes tarFixture(const std::vector<NamedEntry>& entries) {
  testing::TarStream stream;
  for (const NamedEntry& entry : entries) {
    if (entry.isDirectory) {
      stream.file(entry.stored + "/", "", '5');
    } else {
      stream.file(entry.stored, entry.content);
    }
  }
  return stream.end().bytes();
}

// `flags` 0: names in code page 437, as old writers store them.
Bytes zipFixture(const std::vector<NamedEntry>& entries, uint16_t flags) {
  std::vector<testing::FixtureEntry> records;
  for (const NamedEntry& entry : entries) {
    records.push_back(
        testing::fileEntry(entry.isDirectory ? entry.stored + "/" : entry.stored, entry.content, !entry.isDirectory));
    records.back().flags = flags;
  }
  return testing::buildZip(records);
}

struct NamesFormat {
  const char* name;
  std::wstring file;
  ArchiveKind kind;
  std::function<Bytes(const ScratchTree&, const std::vector<NamedEntry>&)> make;
};

const std::vector<NamesFormat> kNamesFormats = {
    {"tar", L"names.tar", ArchiveKind::tar,
     [](const ScratchTree&, const auto& entries) { return tarFixture(entries); }},
    {"tar.gz", L"names.tar.gz", ArchiveKind::tarGz,
     [](const ScratchTree&, const auto& entries) {
       const Bytes tar = tarFixture(entries);
       return gzipCompress(tar.data(), tar.size(), 6).value();
     }},
    {"zip", L"names.zip", ArchiveKind::zip,
     [](const ScratchTree&, const auto& entries) { return zipFixture(entries, kZipFlagUtf8Name); }},
    {"zip, code page 437", L"names437.zip", ArchiveKind::zip,
     [](const ScratchTree&, const auto& entries) { return zipFixture(entries, 0); }},
    {"7z", L"names.7z", ArchiveKind::sevenZip, sevenZipFixture},
    {"zeb", L"names.zeb", ArchiveKind::zeb, zebFixture},
};

TEST(WindowsNamesTest, ListTestAndExtractEveryFormat) {
  for (const NamesFormat& format : kNamesFormats) {
    SCOPED_TRACE(format.name);
    ScratchTree tree;
    tree.writeFile(format.file, format.make(tree, kNamedEntries));
    const std::wstring archive = tree.path(format.file);

    // l: every entry, as stored.
    const Result<ArchiveListing> listing = listAnyArchive(archive, format.kind, nullptr);
    ASSERT_TRUE(listing.hasValue()) << printable(listing.failure().message);
    std::set<std::wstring> listed;
    for (const ListedEntry& entry : listing->entries) listed.insert(entry.path);
    for (const NamedEntry& entry : kNamedEntries) EXPECT_EQ(listed.count(wide(entry.stored)), 1u) << entry.stored;

    // t: whole.
    const Result<ArchiveStats> tested = testAnyArchive(archive, format.kind, ExtractOptions{}, {});
    ASSERT_TRUE(tested.hasValue()) << printable(tested.failure().message);

    // x: every file, under its stand-in where it needs one, each rename reported.
    const Result<ArchiveStats> extracted =
        extractAnyArchive(archive, format.kind, tree.path(L"out"), {}, ExtractOptions{}, {});
    ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
    std::map<std::wstring, std::wstring> renamed;
    for (const RenamedEntry& entry : extracted->renamed) renamed[entry.path] = entry.writtenAs;
    for (const NamedEntry& entry : kNamedEntries) {
      SCOPED_TRACE(entry.stored);
      const std::wstring target = L"out/" + wide(entry.writtenAs);
      ASSERT_TRUE(tree.exists(target));
      if (!entry.isDirectory) {
        EXPECT_EQ(tree.readText(target), entry.content);
      }
      if (entry.stored == entry.writtenAs) {
        EXPECT_EQ(renamed.count(wide(entry.stored)), 0u);
      } else {
        EXPECT_EQ(renamed[wide(entry.stored)], wide(entry.writtenAs));
      }
    }
  }
}

// A NUL or a backslash inside a stored name, as each format defines it. A tar name ends at its
// first NUL. A 7z name does too, so a NUL inside one makes more names than files: damage. A zip
// name counts its bytes and forbids none, so its NUL is one more character Windows cannot hold. A
// .zeb name is strict UTF-8, which holds no NUL: damage. A backslash separates the names of every
// format but .zeb, whose writer stores '/' alone; there it is a character, written as '_'.
TEST(WindowsNamesTest, NulAndBackslashAsEachFormatDefinesThem) {
  const std::string nul("a\0b.txt", 7);
  struct Case {
    const char* format;
    std::string stored;
    std::string listedAs;  // empty: the archive is damaged (code 3)
    std::string writtenAs = listedAs;
  };
  const Case cases[] = {
      {"tar", nul, "a"},
      {"tar.gz", nul, "a"},
      {"zip", nul, nul, "a_b.txt"},
      {"zip, code page 437", nul, nul, "a_b.txt"},
      {"7z", nul, ""},
      {"zeb", nul, ""},
      {"tar", "a\\b.txt", "a/b.txt"},
      {"zip", "a\\b.txt", "a/b.txt"},
      {"zip, code page 437", "a\\b.txt", "a/b.txt"},
      {"7z", "a\\b.txt", "a/b.txt"},
      {"zeb", "a\\b.txt", "a\\b.txt", "a_b.txt"},
      {"zeb", "..\\up.txt", "..\\up.txt", ".._up.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + ": " + printable(wide(c.stored)));
    const auto format = std::find_if(kNamesFormats.begin(), kNamesFormats.end(),
                                     [&](const NamesFormat& f) { return std::string(f.name) == c.format; });
    ASSERT_NE(format, kNamesFormats.end());
    ScratchTree tree;
    tree.writeFile(format->file, format->make(tree, {{c.stored, c.writtenAs, false, "odd"}}));
    const std::wstring archive = tree.path(format->file);

    const Result<ArchiveListing> listing = listAnyArchive(archive, format->kind, nullptr);
    if (c.listedAs.empty()) {
      ASSERT_TRUE(listing.failed());
      EXPECT_EQ(listing.failure().code, StatusCode::corrupt_archive) << printable(listing.failure().message);
      continue;
    }
    ASSERT_TRUE(listing.hasValue()) << printable(listing.failure().message);
    ASSERT_EQ(listing->entries.size(), 1u);
    EXPECT_EQ(listing->entries[0].path, wide(c.listedAs));
    const Result<ArchiveStats> extracted =
        extractAnyArchive(archive, format->kind, tree.path(L"out"), {}, ExtractOptions{}, {});
    ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
    EXPECT_EQ(tree.readText(L"out/" + wide(c.writtenAs)), "odd");
    EXPECT_EQ(extracted->renamed.size(), c.writtenAs == c.listedAs ? 0u : 1u);
  }
}

}  // namespace
}  // namespace tolzeb
