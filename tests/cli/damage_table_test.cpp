// One damaged byte (or a cut end) in each part of a ".zeb", met by every command that reads one, in
// an archive without a recovery record, one with a record, and an encrypted one with a record. Each
// command that needs the damaged part calls the archive damaged, names the part in the user's terms
// (the entries of a chunk, "its list of contents" for the chunk table or the manifest) and exits 3;
// where the record can restore it, it gives the repair command, and the repair restores the archive
// bit for bit. A command that does not read the damaged part does its work as before. zeb runs
// in-process against the linked engine.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/environment.h"
#include "cli/zeb.h"
#include "cli_test_support.h"
#include "engine/container/container_format.h"
#include "engine/container/open_archive.h"
#include "support/password_of.h"
#include "support/random_bytes.h"
#include "support/scratch_tree.h"
#include "support/utf8_text.h"

namespace tolzeb::cli {
namespace {

using testing::RecordingConsole;
using tolzeb::testing::randomBytes;
using tolzeb::testing::readFileBytes;
using tolzeb::testing::ScratchTree;
using tolzeb::testing::utf8Of;

const std::string kPassword = "damage table";

enum class Region : uint8_t {
  header,         // a byte of the header past its magic
  headerMagic,    // the first byte: only the footer still says it is a .zeb
  passwordCheck,  // the security section of an encrypted archive
  dictionary,
  storedChunk,
  veltChunk,
  veltHuffChunk,
  chunkTable,
  manifest,
  recoveryRecord,
  footer,
  cutShort,  // the last bytes cut off
};

const char* regionName(Region region) {
  static const char* const names[] = {"header",       "header magic",    "password check",  "dictionary",
                                      "stored chunk", "VELT chunk",      "VELT_HUFF chunk", "chunk table",
                                      "manifest",     "recovery record", "footer",          "cut short"};
  return names[size_t(region)];
}

struct Variant {
  const char* name;
  bool encrypted;
  bool record;
};

const Variant kVariants[] = {{"plain", false, false}, {"with a record", false, true}, {"encrypted", true, true}};

const char* const kCommands[] = {"x", "t", "v", "l", "cmp", "dup", "inc", "scan", "repair"};

// How the first line of the message names the part a region lies in; empty for a chunk, which
// names its entries instead.
std::wstring partWords(Region region) {
  switch (region) {
    case Region::header:
    case Region::headerMagic:
      return L"Archive is damaged in its header";
    case Region::passwordCheck:
      return L"Archive is damaged in the record that checks its password";
    case Region::dictionary:
      return L"Archive is damaged in its shared dictionary";
    case Region::chunkTable:
    case Region::manifest:
      return L"Archive is damaged in its list of contents";
    case Region::footer:
      return L"Archive is damaged in its closing record";
    case Region::cutShort:
      return L"Archive is cut short: the file ends before the archive does";
    default:
      return {};
  }
}

bool isChunk(Region region) {
  return region == Region::storedChunk || region == Region::veltChunk || region == Region::veltHuffChunk;
}

// Similar texts (a dictionary pays), noise (stored chunks), a noise block repeated (VELT without
// the Huffman stage) and text (VELT_HUFF), in 256 KiB chunks.
void writeSources(const ScratchTree& tree) {
  const char* words[] = {"archive ", "block ", "chunk ", "entry ", "folder ", "stream ", "record ", "shard "};
  uint32_t state = 7;
  for (int file = 0; file < 6; ++file) {
    std::string text;
    while (text.size() < 70000) {
      state = state * 1103515245 + 12345;
      text += words[(state >> 16) % 8];
    }
    tree.writeText(L"src/log" + std::to_wstring(file) + L".txt", text);
  }
  tree.writeFile(L"src/noise.bin", randomBytes(400000, 1));
  std::vector<uint8_t> repeats;
  const std::vector<uint8_t> block = randomBytes(65536, 2);
  for (int i = 0; i < 5; ++i) repeats.insert(repeats.end(), block.begin(), block.end());
  tree.writeFile(L"src/repeats.bin", repeats);
}

struct ZebRun {
  int exitCode = 0;
  std::wstring out;
  std::wstring err;
};

ZebRun runIn(std::vector<std::wstring> args, bool password) {
  RecordingConsole console;
  PasswordReaders passwords;
  passwords.standardInput = [] { return Result<SecureBytes>(testing::bytesOf(kPassword)); };
  passwords.console = [](const std::wstring&) { return Result<SecureBytes>(testing::bytesOf(kPassword)); };
  if (password) args.push_back(L"--password-stdin");
  args.push_back(L"--quiet");
  const Environment environment{console, linkedEngine(), passwords, [] { return uint64_t(0); }};
  const int exitCode = runZeb(args, environment);
  return {exitCode, console.out, console.err};
}

// The archive of a variant, and where each region lies in it.
struct Fixture {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<Region, uint64_t>> offsets;
};

// The middle of the first chunk stored with `codec`.
uint64_t chunkWithCodec(const OpenArchive& archive, uint8_t codec) {
  for (const ChunkDescriptor& chunk : archive.chunks) {
    if (chunk.codec == codec) return chunk.storedOffset + chunk.storedSize / 2;
  }
  ADD_FAILURE() << "the fixture has no chunk of codec " << int(codec);
  return 0;
}

Fixture makeFixture(const ScratchTree& tree, const Variant& variant) {
  const std::wstring archive = tree.path(std::wstring(L"fixture-") + (variant.encrypted ? L"e" : L"p") +
                                         (variant.record ? L"r" : L"") + L".zeb");
  std::vector<std::wstring> create{L"c", tree.path(L"src"), L"-o", archive, L"--dictionary", L"--chunk", L"256K"};
  if (variant.record) create.insert(create.end(), {L"--recovery", L"10"});
  if (variant.encrypted) create.insert(create.end(), {L"--encrypt", L"--kdf-iterations", L"100000"});
  const ZebRun created = runIn(create, variant.encrypted);
  EXPECT_EQ(created.exitCode, 0) << utf8Of(created.err);
  Fixture fixture;
  fixture.bytes = tree.read(archive.substr(tree.root().size() + 1));
  Result<OpenArchive> opened =
      openArchive(archive, 0, variant.encrypted ? tolzeb::testing::passwordOf(kPassword) : Password());
  EXPECT_TRUE(opened.hasValue()) << utf8Of(opened.failure().message);
  if (opened.failed()) return fixture;
  const ArchiveHeader& header = opened->header;
  EXPECT_NE(header.dictionaryLength, 0u) << "the fixture's dictionary was not kept";
  auto& offsets = fixture.offsets;
  offsets = {{Region::header, 50},
             {Region::headerMagic, 0},
             {Region::dictionary, header.dictionaryOffset + header.dictionaryLength / 2},
             {Region::storedChunk, chunkWithCodec(*opened, kCodecStored)},
             {Region::veltChunk, chunkWithCodec(*opened, kCodecVelt)},
             {Region::veltHuffChunk, chunkWithCodec(*opened, kCodecVeltHuff)},
             {Region::chunkTable, header.chunkTableOffset + 90},
             {Region::manifest, header.manifestOffset + header.manifestLength / 2},
             {Region::footer, fixture.bytes.size() - 30},
             {Region::cutShort, fixture.bytes.size() - 1000}};
  if (variant.encrypted) offsets.push_back({Region::passwordCheck, header.securityOffset + 40});
  if (variant.record) offsets.push_back({Region::recoveryRecord, header.recoveryOffset + 300});
  return fixture;
}

class DamageTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<ScratchTree>();
    writeSources(*tree_);
    for (const Variant& variant : kVariants) fixtures_.push_back(makeFixture(*tree_, variant));
  }
  static void TearDownTestSuite() {
    fixtures_.clear();
    tree_.reset();
  }

  static inline std::unique_ptr<ScratchTree> tree_;
  static inline std::vector<Fixture> fixtures_;
};

// What `command` must do with damage in `region` of an archive of `variant`.
void expectOutcome(const std::string& command, Region region, const Variant& variant, const ZebRun& run,
                   const std::wstring& archive, const std::vector<uint8_t>& intact) {
  const std::string err = utf8Of(run.err);
  // The scratch folder's path needs no quotes in either shell.
  const std::wstring repairHint = L"zeb repair " + archive;
  const bool decodes = command == "x" || command == "t" || command == "v" || command == "dup";
  // The record is damaged, the data whole: only a test says so.
  if (region == Region::recoveryRecord && command != "scan" && command != "repair") {
    if (command == "t" || command == "v") {
      EXPECT_EQ(run.exitCode, 3) << err;
      EXPECT_NE(run.err.find(L"recovery record is damaged"), std::wstring::npos) << err;
      EXPECT_NE(run.err.find(repairHint), std::wstring::npos) << err;
    } else {
      EXPECT_EQ(run.exitCode, command == "inc" ? 1 : 0) << err;
    }
    return;
  }
  if (command == "scan" || command == "repair") {
    if (!variant.record) {
      // Nothing to check against: damage that opening finds is still the news.
      if (isChunk(region)) {
        EXPECT_EQ(run.exitCode, 1) << err;
        EXPECT_EQ(run.err, L"zeb: error 1: This archive has no recovery record\n");
      } else {
        EXPECT_EQ(run.exitCode, 3) << err;
        EXPECT_TRUE(run.err.starts_with(L"zeb: error 3: " + partWords(region))) << err;
        EXPECT_NE(run.err.find(L"no recovery record was found to repair it from"), std::wstring::npos) << err;
      }
    } else if (command == "scan") {
      EXPECT_EQ(run.exitCode, 3) << err;
      EXPECT_NE(run.out.find(L"run 'zeb repair' to put it back"), std::wstring::npos) << utf8Of(run.out);
    } else {
      EXPECT_EQ(run.exitCode, 0) << err << utf8Of(run.out);
      EXPECT_NE(run.out.find(L"the archive is whole again"), std::wstring::npos) << utf8Of(run.out);
      EXPECT_TRUE(readFileBytes(archive) == intact) << "the repair did not restore the archive bit for bit";
    }
    return;
  }
  // Chunks are read only by the commands that decode; a listing and the shallow comparisons of
  // cmp and inc read no dictionary either.
  const bool readsRegion =
      (!isChunk(region) && region != Region::dictionary) || decodes || (region == Region::dictionary && command == "l");
  if (!readsRegion) {
    EXPECT_EQ(run.exitCode, command == "inc" ? 1 : 0) << err;
    return;
  }
  EXPECT_EQ(run.exitCode, 3) << err;
  const std::wstring firstLine = run.err.substr(0, run.err.find(L'\n'));
  if (isChunk(region)) {
    EXPECT_TRUE(firstLine.starts_with(L"zeb: error 3: Archive is damaged in entr")) << err;
    EXPECT_NE(firstLine.find(L"src/"), std::wstring::npos) << err;
  } else {
    EXPECT_TRUE(firstLine.starts_with(L"zeb: error 3: " + partWords(region))) << err;
  }
  if (region == Region::dictionary && command == "l") {
    // Listed in full all the same.
    EXPECT_NE(run.out.find(L"src/repeats.bin"), std::wstring::npos) << utf8Of(run.out);
  }
  EXPECT_EQ(run.err.find(repairHint) != std::wstring::npos, variant.record) << err;
}

TEST_F(DamageTable, EveryRegionInEveryCommand) {
  for (size_t v = 0; v < std::size(kVariants); ++v) {
    const Variant& variant = kVariants[v];
    const Fixture& fixture = fixtures_[v];
    for (const auto& [region, offset] : fixture.offsets) {
      if (region == Region::headerMagic && !variant.record) continue;  // no record finds it
      for (const char* command : kCommands) {
        SCOPED_TRACE(std::string(variant.name) + ", " + regionName(region) + ", zeb " + command);
        ScratchTree case_;
        std::vector<uint8_t> damaged = fixture.bytes;
        if (region == Region::cutShort) {
          damaged.resize(size_t(offset));
        } else {
          damaged[size_t(offset)] ^= 0x5A;
        }
        case_.writeFile(L"d.zeb", damaged);
        const std::wstring archive = case_.path(L"d.zeb");
        const std::wstring name(command, command + std::strlen(command));
        std::vector<std::wstring> args{name};
        if (name == L"x") args.insert(args.end(), {archive, L"-o", case_.path(L"out")});
        if (name == L"cmp") args.insert(args.end(), {archive, tree_->path(L"src")});
        if (name == L"inc")
          args.insert(args.end(), {tree_->path(L"src"), L"--base", archive, L"-o", case_.path(L"i.zeb")});
        if (args.size() == 1) args.push_back(archive);
        const bool password = variant.encrypted && name != L"scan" && name != L"repair";
        const ZebRun run = runIn(args, password);
        expectOutcome(command, region, variant, run, archive, fixture.bytes);
      }
    }
  }
}

// A split set of an archive with a record, one byte of part 2 damaged: merge joins it all the same,
// names the part file, gives the repair command for the joined archive and leaves the parts as
// they were; the repair gives back the archive. The first part given to a command that needs an
// archive is said to be a part, with the merge command that makes the archive.
TEST_F(DamageTable, ASplitSetWithADamagedPartIsMergedThenRepaired) {
  const Fixture& recorded = fixtures_[1];
  ScratchTree set;
  set.writeFile(L"r.zeb", recorded.bytes);
  const std::wstring archive = set.path(L"r.zeb");
  ASSERT_EQ(runIn({L"split", archive, L"--part-size", L"256K"}, false).exitCode, 0);
  std::vector<uint8_t> second = set.read(L"r.zeb.002");
  second[5000] ^= 0x5A;
  set.writeFile(L"r.zeb.002", second);
  const std::wstring firstPart = set.path(L"r.zeb.001");
  const std::wstring joined = set.path(L"m.zeb");

  const ZebRun merged = runIn({L"merge", firstPart, L"-o", joined}, false);
  EXPECT_EQ(merged.exitCode, 3);
  EXPECT_TRUE(
      merged.err.starts_with(L"zeb: error 3: Part 2 failed its checksum; it is damaged: " + set.path(L"r.zeb.002")))
      << utf8Of(merged.err);
  EXPECT_NE(merged.err.find(L"zeb repair " + joined + L"\n"), std::wstring::npos) << utf8Of(merged.err);
  EXPECT_EQ(set.read(L"r.zeb.002"), second);
  ASSERT_TRUE(set.exists(L"m.zeb"));
  EXPECT_EQ(runIn({L"repair", joined}, false).exitCode, 0);
  EXPECT_TRUE(set.read(L"m.zeb") == recorded.bytes);
  EXPECT_EQ(runIn({L"t", joined}, false).exitCode, 0);

  for (const wchar_t* command : {L"scan", L"repair", L"x", L"t", L"l"}) {
    SCOPED_TRACE(utf8Of(command));
    std::vector<std::wstring> args{command, firstPart};
    if (args[0] == L"x") args.insert(args.end(), {L"-o", set.path(L"out")});
    const ZebRun run = runIn(args, false);
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_TRUE(run.err.starts_with(L"zeb: error 7: This file is part 1 of ")) << utf8Of(run.err);
    EXPECT_NE(run.err.find(L"zeb merge " + firstPart + L" -o " + archive + L"\n"), std::wstring::npos)
        << utf8Of(run.err);
  }
  EXPECT_FALSE(set.exists(L"out"));
}

}  // namespace
}  // namespace tolzeb::cli
