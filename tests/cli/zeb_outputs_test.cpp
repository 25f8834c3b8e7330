// The built zeb never writes its output over one of its own inputs: the reference archive of an increment, a source, or
// a part of the set being merged, however the path is spelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/fs.h"
#include "run_program.h"
#include "support/scratch_tree.h"
#include "support/utf8_text.h"

namespace tolzeb::cli::testing {
namespace {

using tolzeb::testing::ScratchTree;
using tolzeb::testing::utf8Of;

TEST(ZebOutputs, AnOutputThatIsTheReferenceOrASourceIsRefusedBeforeAnythingIsWritten) {
  ScratchTree scratch;
  scratch.writeText(L"src/a.txt", "first");
  scratch.makeDirectory(L"sub");
  const std::string source = utf8Of(scratch.path(L"src"));
  const std::string base = utf8Of(scratch.path(L"base.zeb"));
  ASSERT_EQ(zeb({"c", source, "-o", base, "--quiet"}).exitCode, 0);
  scratch.writeText(L"src/a.txt", "changed, so there is something to write");
  std::error_code linkError;
  std::filesystem::create_hard_link(std::filesystem::path(base), std::filesystem::path(base + "-link"), linkError);
  ASSERT_FALSE(linkError) << linkError.message();

  const std::vector<uint8_t> baseBytes = scratch.read(L"base.zeb");
  const std::string sourceFile = utf8Of(scratch.path(L"src/a.txt"));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"inc", source, "--base", base, "-o", base}, "zeb: the output "},
      {{"inc", source, "--base", base, "-o", utf8Of(scratch.path(L"sub/../base.zeb"))}, "zeb: the output "},
      {{"inc", source, "--base", base, "-o", base + "-link"}, "zeb: the output "},
      {{"inc", sourceFile, "--base", base, "-o", utf8Of(scratch.path(L"src/./a.txt"))}, "zeb: the output "},
      {{"c", sourceFile, "-o", utf8Of(scratch.path(L"sub/../src/a.txt"))}, "zeb: the output "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--quiet");
    const ProgramRun run = zeb(args);
    EXPECT_EQ(run.exitCode, 2) << args.back() << "\n" << run.err;
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
    EXPECT_EQ(scratch.read(L"base.zeb"), baseBytes);
    EXPECT_EQ(scratch.readText(L"src/a.txt"), "changed, so there is something to write");
    EXPECT_FALSE(scratch.exists(L"base.zeb.partial"));
  }
  EXPECT_NE(zeb({"inc", source, "--base", base, "-o", base, "--quiet"}).err.find(" is the reference archive "),
            std::string::npos);

  // Another name is fine.
  const ProgramRun written = zeb({"inc", source, "--base", base, "-o", utf8Of(scratch.path(L"new.zeb")), "--quiet"});
  EXPECT_EQ(written.exitCode, 0) << written.err;
}

// "a.zeb" made of `size` bytes that do not compress, so that the archive is a little larger; its path.
std::string archiveOfNoise(const ScratchTree& scratch, size_t size, uint32_t seed) {
  std::vector<uint8_t> noise(size);
  uint32_t state = seed;
  for (uint8_t& byte : noise) byte = uint8_t((state = state * 1103515245 + 12345) >> 24);
  scratch.writeFile(L"src/noise.bin", noise);
  const std::string archive = utf8Of(scratch.path(L"a.zeb"));
  EXPECT_EQ(zeb({"c", utf8Of(scratch.path(L"src")), "-o", archive, "--mode", "lightning", "--quiet"}).exitCode, 0);
  return archive;
}

TEST(ZebOutputs, SplitAndMergeLeaveOtherFilesAlone) {
  ScratchTree scratch;
  const std::string archive = archiveOfNoise(scratch, 200000, 7);
  scratch.makeDirectory(L"sub");

  scratch.writeText(L"a.zeb.002", "someone's notes");
  const ProgramRun split = zeb({"split", archive, "--part-size", "64K", "--quiet"});
  EXPECT_EQ(split.exitCode, 5) << split.err;
  EXPECT_TRUE(split.err.starts_with("zeb: error 5: Cannot split: ")) << split.err;
  EXPECT_EQ(scratch.readText(L"a.zeb.002"), "someone's notes");
  EXPECT_FALSE(scratch.exists(L"a.zeb.001"));

  ASSERT_TRUE(deleteFile(scratch.path(L"a.zeb.002")).ok());
  ASSERT_EQ(zeb({"split", archive, "--part-size", "64K", "--quiet"}).exitCode, 0);
  const std::vector<uint8_t> second = scratch.read(L"a.zeb.002");
  const ProgramRun merge =
      zeb({"merge", utf8Of(scratch.path(L"a.zeb.001")), "-o", utf8Of(scratch.path(L"sub/../a.zeb.002")), "--quiet"});
  EXPECT_EQ(merge.exitCode, 2) << merge.err;
  EXPECT_TRUE(merge.err.starts_with("zeb: error 2: The output ")) << merge.err;
  EXPECT_EQ(scratch.read(L"a.zeb.002"), second);
}

// A second split leaves one whole set under the part names, the new one: the earlier parts past
// its count go too, and a user's file named like a part stays.
TEST(ZebOutputs, ASecondSplitLeavesOneWholeSet) {
  ScratchTree scratch;
  const std::string archive = archiveOfNoise(scratch, 300000, 11);
  const auto partNames = [&] {
    std::vector<std::string> names;
    const Result<std::vector<FileInfo>> items = enumerateTree(scratch.root());
    EXPECT_TRUE(items.hasValue());
    for (const FileInfo& item : items.value()) {
      if (item.relativePath.starts_with(L"a.zeb.")) names.push_back(utf8Of(item.relativePath));
    }
    std::sort(names.begin(), names.end());
    return names;
  };

  ASSERT_EQ(zeb({"split", archive, "--part-size", "64K", "--quiet"}).exitCode, 0);
  ASSERT_EQ(partNames(), (std::vector<std::string>{"a.zeb.001", "a.zeb.002", "a.zeb.003", "a.zeb.004", "a.zeb.005"}));
  scratch.writeText(L"a.zeb.006", "someone's notes");
  const ProgramRun second = zeb({"split", archive, "--part-size", "120K", "--quiet"});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(partNames(), (std::vector<std::string>{"a.zeb.001", "a.zeb.002", "a.zeb.003", "a.zeb.006"}));
  EXPECT_EQ(scratch.readText(L"a.zeb.006"), "someone's notes");
  const ProgramRun merge =
      zeb({"merge", utf8Of(scratch.path(L"a.zeb.001")), "-o", utf8Of(scratch.path(L"merged.zeb")), "--quiet"});
  ASSERT_EQ(merge.exitCode, 0) << merge.err;
  EXPECT_EQ(scratch.read(L"merged.zeb"), scratch.read(L"a.zeb"));
}

// Without --format, the output's name says the format. A name that says a format zeb does not write
// is refused before anything is read or written, naming the formats it does write; the names of
// the formats it writes (in any case) keep working, and --format overrides the name.
TEST(ZebOutputs, ANameOfAFormatZebDoesNotWriteIsRefused) {
  ScratchTree scratch;
  scratch.writeText(L"src/a.txt", "some text");
  const std::string source = utf8Of(scratch.path(L"src"));
  ASSERT_EQ(zeb({"c", source, "-o", utf8Of(scratch.path(L"base.zeb")), "--quiet"}).exitCode, 0);
  ASSERT_EQ(zeb({"split", utf8Of(scratch.path(L"base.zeb")), "--part-size", "64K", "--quiet"}).exitCode, 0);
  scratch.writeText(L"src/a.txt", "changed");
  const std::string kWritten = "It writes .zeb, .zip, .7z, .tar and .tar.gz (or .tgz)";
  struct Case {
    std::string command;
    std::string name;
    std::vector<std::string> extra;
    std::string magic;  // the first bytes of what is written; empty: refused
    size_t magicAt = 0;
  };
  const std::string zebMagic = "TOLZEB";
  const Case cases[] = {
      {"c", "b.tar.xz", {}, ""},
      {"c", "b.xz", {}, ""},
      {"c", "B.TXZ", {}, ""},
      {"c", "b.gz", {}, ""},
      {"c", "b.tar.bz2", {}, ""},
      {"c", "b.bz2", {}, ""},
      {"c", "b.tar.zst", {}, ""},
      {"c", "b.rar", {}, ""},
      {"c", "b.lz4", {}, ""},
      {"c", "b.Z", {}, ""},
      {"inc", "b.xz", {}, ""},
      {"merge", "b.gz", {}, ""},
      {"c", "b.tar.gz", {}, "\x1f\x8b"},
      {"c", "b.TGZ", {}, "\x1f\x8b"},
      {"c", "b.zip", {}, "PK"},
      {"c", "b.7z", {}, "7z\xbc\xaf"},
      {"c", "b.tar", {}, "ustar", 257},
      {"c", "b.zeb", {}, zebMagic},
      {"c", "b.archive", {}, zebMagic},
      {"c", "b.xz", {"--format", "zeb"}, zebMagic},
      {"c", "b.gz", {"--format", "tgz"}, "\x1f\x8b"},
      {"inc", "i.zeb", {}, zebMagic},
      {"merge", "m.zeb", {}, zebMagic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " -o " + c.name);
    const std::string output = utf8Of(scratch.path(tolzeb::testing::wideOf(c.name)));
    std::vector<std::string> args;
    if (c.command == "c") args = {"c", source, "-o", output};
    if (c.command == "inc") args = {"inc", source, "--base", utf8Of(scratch.path(L"base.zeb")), "-o", output};
    if (c.command == "merge") args = {"merge", utf8Of(scratch.path(L"base.zeb.001")), "-o", output};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back("--quiet");
    const ProgramRun run = zeb(args);
    if (c.magic.empty()) {
      EXPECT_EQ(run.exitCode, 2) << run.err;
      EXPECT_TRUE(run.err.starts_with("zeb: the output name " + output + " ends in ")) << run.err;
      EXPECT_NE(run.err.find(kWritten), std::string::npos) << run.err;
      EXPECT_FALSE(scratch.exists(tolzeb::testing::wideOf(c.name)));
      continue;
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> written = scratch.read(tolzeb::testing::wideOf(c.name));
    ASSERT_GE(written.size(), c.magicAt + c.magic.size());
    EXPECT_EQ(std::string(written.begin() + c.magicAt, written.begin() + c.magicAt + c.magic.size()), c.magic);
    ASSERT_TRUE(deleteFile(scratch.path(tolzeb::testing::wideOf(c.name))).ok());
  }
}

// An increment holds the changed files, which are the base's secrets too: from an encrypted base
// it is sealed with the base's password, or with the one --encrypt asks for; from a plain base it
// is plain unless --encrypt asks. Sealed, neither the names nor the contents show in its bytes.
TEST(ZebOutputs, AnIncrementOfAnEncryptedBaseIsEncrypted) {
  const std::string secret = "TOP SECRET PAYROLL 2";
  struct Case {
    bool baseEncrypted;
    bool encrypt;
    bool sealed;
  };
  const Case cases[] = {
      {true, false, true},
      {true, true, true},
      {false, false, false},
      {false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.baseEncrypted ? "encrypted base" : "plain base") + (c.encrypt ? ", --encrypt" : ""));
    ScratchTree scratch;
    scratch.writeText(L"s/a", "TOP SECRET 1");
    const std::string source = utf8Of(scratch.path(L"s"));
    const std::string base = utf8Of(scratch.path(L"b.zeb"));
    const std::string increment = utf8Of(scratch.path(L"i.zeb"));
    std::vector<std::string> create = {"c", source, "-o", base, "--quiet"};
    if (c.baseEncrypted) create.insert(create.end(), {"--password-stdin", "--kdf-iterations", "100000"});
    ASSERT_EQ(zeb(create, "pw\n").exitCode, 0);
    scratch.writeText(L"s/b", secret);
    std::vector<std::string> inc = {"inc", source, "--base", base, "-o", increment, "--quiet"};
    if (c.baseEncrypted || c.encrypt) inc.push_back("--password-stdin");
    if (c.encrypt) inc.insert(inc.end(), {"--encrypt", "--kdf-iterations", "100000"});
    const ProgramRun made = zeb(inc, "pw\n");
    ASSERT_EQ(made.exitCode, 0) << made.err;

    const std::vector<uint8_t> bytes = scratch.read(L"i.zeb");
    const bool secretShows = std::search(bytes.begin(), bytes.end(), secret.begin(), secret.end()) != bytes.end();
    EXPECT_EQ(secretShows, !c.sealed);
    EXPECT_EQ(zeb({"t", increment, "--password-stdin", "--quiet"}, "wrong\n").exitCode, c.sealed ? 4 : 0);
    EXPECT_EQ(zeb({"t", increment, "--password-stdin", "--quiet"}, "pw\n").exitCode, 0);
  }
}

}  // namespace
}  // namespace tolzeb::cli::testing
