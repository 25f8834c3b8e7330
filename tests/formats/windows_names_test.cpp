// Names that Windows cannot hold (device names, : * ? " < > |, a trailing dot or space) are no
// damage in any format: listing and testing show them as stored, and extraction writes every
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
#include "engine/container/archive_records.h"
#include "engine/container/container_format.h"
#include "engine/core/crc32c.h"
#include "engine/create/create_archive.h"
#include "formats/archive_kind.h"
#include "formats/sevenzip/sevenzip_writer.h"
#include "formats/tar/tar_test_stream.h"
#include "formats/zip/zip.h"
#include "formats/zip/zip_fixture.h"
#include "support/scratch_tree.h"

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

// A file of each kind of name, a folder of a device's name holding a file, and a file whose
// stand-in ("x_y") is another entry's own name.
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
};

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The stored name with each character a writer refuses as '#': what our own writers are given,
// the archive then being renamed in place.
std::string placeholderOf(const std::string& stored) {
  std::string placeholder = stored;
  if (placeholder == "CON" || placeholder == "aux.c" || placeholder.rfind("nul", 0) == 0) placeholder[2] = '#';
  for (char& c : placeholder) {
    if (std::string(":?*\"<>|").find(c) != std::string::npos) c = '#';
  }
  if (placeholder.back() == '.' || placeholder.back() == ' ') placeholder.back() = '#';
  return placeholder;
}

// Replaces every placeholder inside [begin, end) of `bytes`; `encode` turns a name into its bytes.
void renameInPlace(Bytes& bytes, size_t begin, size_t end, const std::function<Bytes(const std::string&)>& encode) {
  for (const NamedEntry& entry : kNamedEntries) {
    const Bytes from = encode(placeholderOf(entry.stored));
    const Bytes to = encode(entry.stored);
    for (auto at = bytes.begin() + std::ptrdiff_t(begin); at != bytes.begin() + std::ptrdiff_t(end);) {
      at = std::search(at, bytes.begin() + std::ptrdiff_t(end), from.begin(), from.end());
      if (at == bytes.begin() + std::ptrdiff_t(end)) break;
      std::copy(to.begin(), to.end(), at);
      at += std::ptrdiff_t(to.size());
    }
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

Bytes writtenFromPlaceholders(const ScratchTree& tree, const std::wstring& name, const CreateFrom& create) {
  const std::wstring source = L"src-" + name;
  for (const NamedEntry& entry : kNamedEntries) {
    const std::wstring path = source + L"/" + wide(placeholderOf(entry.stored));
    if (entry.isDirectory) {
      tree.makeDirectory(path);
    } else {
      tree.writeText(path, entry.content);
    }
  }
  std::vector<std::wstring> sources;
  for (const NamedEntry& entry : kNamedEntries) {
    if (entry.stored.find('/') == std::string::npos) {
      sources.push_back(tree.path(source + L"/" + wide(placeholderOf(entry.stored))));
    }
  }
  const Status made = create(sources, tree.path(name));
  EXPECT_TRUE(made.ok()) << printable(made.message());
  return tree.read(name);
}

Bytes sevenZipFixture(const ScratchTree& tree) {
  Bytes bytes = writtenFromPlaceholders(tree, L"names-source.7z", [](const auto& sources, const std::wstring& output) {
    return createSevenZip(sources, output, 1, 1 << 20, {}).status();
  });
  // The signature header: the next header's offset, size and CRC-32, then its own CRC-32.
  const size_t headerStart = size_t(readU64le(&bytes[12])) + 32;
  const size_t headerEnd = headerStart + size_t(readU64le(&bytes[20]));
  renameInPlace(bytes, headerStart, headerEnd, utf16le);
  writeU32le(&bytes[28], crc32(0, &bytes[headerStart], headerEnd - headerStart));
  writeU32le(&bytes[8], crc32(0, &bytes[12], 20));
  return bytes;
}

Bytes zebFixture(const ScratchTree& tree) {
  Bytes bytes = writtenFromPlaceholders(tree, L"names-source.zeb", [](const auto& sources, const std::wstring& output) {
    return createArchive(sources, output, CompressionOptions{}, {}).status();
  });
  const Result<ArchiveHeader> header = parseArchiveHeader(bytes.data(), kHeaderSize);
  EXPECT_TRUE(header.hasValue());
  const size_t manifestStart = size_t(header->manifestOffset);
  renameInPlace(bytes, manifestStart, manifestStart + size_t(header->manifestLength), utf8);
  const size_t footerAt = bytes.size() - kFooterSize;
  Result<ArchiveFooter> footer = parseArchiveFooter(&bytes[footerAt], kFooterSize);
  EXPECT_TRUE(footer.hasValue());
  footer->manifestCrc = crc32c(0, &bytes[manifestStart], size_t(header->manifestLength));
  footer->serialize(&bytes[footerAt]);
  return bytes;
}

Bytes tarFixture() {
  testing::TarStream stream;
  for (const NamedEntry& entry : kNamedEntries) {
    if (entry.isDirectory) {
      stream.file(entry.stored + "/", "", '5');
    } else {
      stream.file(entry.stored, entry.content);
    }
  }
  return stream.end().bytes();
}

Bytes zipFixture() {
  std::vector<testing::FixtureEntry> entries;
  for (const NamedEntry& entry : kNamedEntries) {
    entries.push_back(
        testing::fileEntry(entry.isDirectory ? entry.stored + "/" : entry.stored, entry.content, !entry.isDirectory));
  }
  return testing::buildZip(entries);
}

struct NamesFormat {
  const char* name;
  std::wstring file;
  ArchiveKind kind;
  std::function<Bytes(const ScratchTree&)> make;
};

const std::vector<NamesFormat> kNamesFormats = {
    {"tar", L"names.tar", ArchiveKind::tar, [](const ScratchTree&) { return tarFixture(); }},
    {"tar.gz", L"names.tar.gz", ArchiveKind::tarGz,
     [](const ScratchTree&) {
       const Bytes tar = tarFixture();
       return gzipCompress(tar.data(), tar.size(), 6).value();
     }},
    {"zip", L"names.zip", ArchiveKind::zip, [](const ScratchTree&) { return zipFixture(); }},
    {"7z", L"names.7z", ArchiveKind::sevenZip, sevenZipFixture},
    {"zeb", L"names.zeb", ArchiveKind::zeb, zebFixture},
};

TEST(WindowsNamesTest, ListTestAndExtractEveryFormat) {
  for (const NamesFormat& format : kNamesFormats) {
    SCOPED_TRACE(format.name);
    ScratchTree tree;
    tree.writeFile(format.file, format.make(tree));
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

}  // namespace
}  // namespace tolzeb
