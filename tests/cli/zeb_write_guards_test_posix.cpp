// What the built zeb may change on disk, over every command that writes and every format: it writes
// an output only where nothing or a regular file stands, replaces only that file, deletes nothing
// for its name, never replaces the archive it reads, and a failed extraction takes back the empty
// folders it made. Each row snapshots the folder before and after the run and names exactly what
// changed; a new command or format is one more row.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "run_program.h"
#include "support/folder_snapshot.h"
#include "support/random_bytes.h"
#include "support/scratch_tree.h"
#include "support/utf8_text.h"

namespace tolzeb::cli::testing {
namespace {

using tolzeb::testing::changesBetween;
using tolzeb::testing::FolderSnapshot;
using tolzeb::testing::ScratchTree;
using tolzeb::testing::snapshotOf;
using tolzeb::testing::utf8Of;
using tolzeb::testing::wideOf;

using Changes = std::vector<std::string>;

// What stands at the output's name before the run.
enum class Standing { nothing, file, fifo, socket, device, folder, link, lookalikes, ownInput };

const char* nameOf(Standing standing) {
  switch (standing) {
    case Standing::nothing:
      return "nothing";
    case Standing::file:
      return "a regular file";
    case Standing::fifo:
      return "a FIFO";
    case Standing::socket:
      return "a socket";
    case Standing::device:
      return "a device node";
    case Standing::folder:
      return "a folder";
    case Standing::link:
      return "a link to a file elsewhere";
    case Standing::lookalikes:
      return "a user's .partial and .zebtmp and a killed run's staging files beside it";
    case Standing::ownInput:
      return "the command's own input";
  }
  return "?";
}

// How a command's output relates to its name.
enum class Output {
  archive,    // a new archive: c, inc, merge
  part,       // the parts of a split; the item stands at the second part's name
  extracted,  // an extracted file, with --overwrite overwrite
  inPlace,    // the archive written in place: protect
};

// Inputs made once and copied into every row.
class Inputs {
 public:
  static const Inputs& get() {
    static const Inputs inputs;
    return inputs;
  }
  std::wstring path(const std::wstring& name) const { return tree_.path(name); }
  std::vector<uint8_t> read(const std::wstring& name) const { return tree_.read(name); }

 private:
  Inputs() {
    tree_.writeText(L"d/f.txt", "an entry");
    tree_.writeText(L"empty/d/f.txt", "");
    for (const wchar_t* extension : {L".zeb", L".zip", L".7z", L".tar", L".tar.gz"}) {
      make({"c", utf8Of(tree_.path(L"d")), "-o", utf8Of(tree_.path(std::wstring(L"x") + extension))});
      make({"c", utf8Of(tree_.path(L"empty/d")), "-o", utf8Of(tree_.path(std::wstring(L"empty") + extension))});
    }
    tree_.writeFile(L"big/data.bin", tolzeb::testing::randomBytes(200000, 40));
    make({"c", utf8Of(tree_.path(L"big")), "-o", utf8Of(tree_.path(L"a.zeb")), "--mode", "lightning"});
    tree_.writeText(L"src/a.txt", "the first version");
    make({"c", utf8Of(tree_.path(L"src")), "-o", utf8Of(tree_.path(L"base.zeb"))});
  }
  void make(std::vector<std::string> args) const {
    args.push_back("--quiet");
    const ProgramRun run = zeb(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  ScratchTree tree_;
};

void copyInput(ScratchTree& row, const std::wstring& from, const std::wstring& to) {
  row.writeFile(to, Inputs::get().read(from));
}

struct Command {
  std::string label;
  Output output;
  std::wstring target;  // relative to the row: where the item stands
  // Copies the inputs into the row; `ownInput` asks for the command's own input at the target.
  std::function<void(ScratchTree&, bool ownInput)> prepare;
  std::function<std::vector<std::string>(const ScratchTree&, bool ownInput)> args;
};

Command create(const std::wstring& extension) {
  return {"c " + utf8Of(extension), Output::archive, L"out" + extension,
          [](ScratchTree& row, bool) { row.writeText(L"src/a.txt", "a source"); },
          // Its own input: a source named as the output.
          [extension](const ScratchTree& row, bool ownInput) -> std::vector<std::string> {
            if (ownInput) return {"c", utf8Of(row.path(L"src/a.txt")), "-o", utf8Of(row.path(L"src/a.txt"))};
            return {"c", utf8Of(row.path(L"src")), "-o", utf8Of(row.path(L"out" + extension))};
          }};
}

Command extract(const std::wstring& extension, bool emptyEntry) {
  const std::wstring archive = (emptyEntry ? L"empty" : L"x") + extension;
  return {"x " + utf8Of(extension) + (emptyEntry ? ", empty entry" : ""), Output::extracted, L"out/d/f.txt",
          [archive](ScratchTree& row, bool ownInput) {
            row.makeDirectory(L"out/d");
            // Its own entry lands where the archive lies.
            copyInput(row, archive, ownInput ? L"out/d/f.txt" : archive);
          },
          [archive](const ScratchTree& row, bool ownInput) -> std::vector<std::string> {
            return {"x",           utf8Of(row.path(ownInput ? L"out/d/f.txt" : archive)),
                    "-o",          utf8Of(row.path(L"out")),
                    "--overwrite", "overwrite"};
          }};
}

std::vector<Command> commands() {
  std::vector<Command> all;
  for (const wchar_t* extension : {L".zeb", L".zip", L".7z", L".tar", L".tar.gz"}) all.push_back(create(extension));
  all.push_back({"inc", Output::archive, L"out.zeb",
                 [](ScratchTree& row, bool) {
                   copyInput(row, L"base.zeb", L"base.zeb");
                   row.writeText(L"src/a.txt", "the second version");
                 },
                 [](const ScratchTree& row, bool ownInput) -> std::vector<std::string> {
                   return {"inc",    utf8Of(row.path(L"src")),
                           "--base", utf8Of(row.path(L"base.zeb")),
                           "-o",     utf8Of(row.path(ownInput ? L"base.zeb" : L"out.zeb"))};
                 }});
  all.push_back(
      {"merge", Output::archive, L"out.zeb",
       [](ScratchTree& row, bool) {
         copyInput(row, L"a.zeb", L"a.zeb");
         const ProgramRun split = zeb({"split", utf8Of(row.path(L"a.zeb")), "--part-size", "64K", "--quiet"});
         EXPECT_EQ(split.exitCode, 0) << split.err;
         ASSERT_TRUE(deleteFile(row.path(L"a.zeb")).ok());
       },
       [](const ScratchTree& row, bool ownInput) -> std::vector<std::string> {
         return {"merge", utf8Of(row.path(L"a.zeb.001")), "-o", utf8Of(row.path(ownInput ? L"a.zeb.001" : L"out.zeb"))};
       }});
  all.push_back({"split", Output::part, L"a.zeb.002",
                 [](ScratchTree& row, bool) { copyInput(row, L"a.zeb", L"a.zeb"); },
                 [](const ScratchTree& row, bool) -> std::vector<std::string> {
                   return {"split", utf8Of(row.path(L"a.zeb")), "--part-size", "64K"};
                 }});
  for (const bool emptyEntry : {false, true}) {
    for (const wchar_t* extension : {L".zeb", L".zip", L".7z", L".tar", L".tar.gz"})
      all.push_back(extract(extension, emptyEntry));
  }
  all.push_back({"protect", Output::inPlace, L"a.zeb", [](ScratchTree&, bool) {},
                 [](const ScratchTree& row, bool) -> std::vector<std::string> {
                   return {"protect", utf8Of(row.path(L"a.zeb")), "--recovery", "5"};
                 }});
  return all;
}

// Puts the item at `target`; false when this system cannot make it (a device node needs root).
bool putItem(ScratchTree& row, const Command& command, Standing standing) {
  const std::wstring& target = command.target;
  const std::string at = utf8Of(row.path(target));
  switch (standing) {
    case Standing::nothing:
    case Standing::ownInput:
      return true;
    case Standing::file:
      if (command.output == Output::inPlace) {
        copyInput(row, L"a.zeb", target);
      } else {
        row.writeText(target, "the user's file");
      }
      return true;
    case Standing::fifo:
      return ::mkfifo(at.c_str(), 0600) == 0;
    case Standing::socket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (fd < 0 || at.size() >= sizeof address.sun_path) return false;
      std::memcpy(address.sun_path, at.c_str(), at.size() + 1);
      const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      return bound;
    }
    case Standing::device:
      return ::geteuid() == 0 && ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    case Standing::folder:
      row.writeText(target + L"/inside.txt", "kept");
      return true;
    case Standing::link:
      // protect follows a link to the archive it names; anything else stops at the link.
      if (command.output == Output::inPlace) {
        copyInput(row, L"a.zeb", L"elsewhere.zeb");
        return ::symlink(utf8Of(row.path(L"elsewhere.zeb")).c_str(), at.c_str()) == 0;
      }
      row.writeText(L"elsewhere.txt", "not to be written through");
      return ::symlink(utf8Of(row.path(L"elsewhere.txt")).c_str(), at.c_str()) == 0;
    case Standing::lookalikes:
      if (command.output == Output::inPlace) copyInput(row, L"a.zeb", target);
      for (const wchar_t* suffix : {L".partial", L".zebtmp", L".0badc0de0badc0de.partial", L".0badc0de0badc0de.zebtmp"})
        row.writeText(target + suffix, "the user's");
      return true;
  }
  return false;
}

struct Expected {
  int exitCode = 0;
  Changes changes;
};

Expected expectedOf(const Command& command, Standing standing) {
  const std::string target = utf8Of(command.target);
  const bool refused = standing == Standing::fifo || standing == Standing::socket || standing == Standing::device ||
                       standing == Standing::folder;
  switch (command.output) {
    case Output::archive:
    case Output::extracted:
      if (standing == Standing::ownInput) return {command.output == Output::archive ? 2 : 3, {}};
      if (refused || standing == Standing::link) return {5, {}};
      if (standing == Standing::file) return {0, {"~ " + target}};
      return {0, {"+ " + target + " file"}};
    case Output::part: {
      if (standing != Standing::nothing && standing != Standing::lookalikes) return {5, {}};
      Changes parts;
      const uint64_t size = Inputs::get().read(L"a.zeb").size();
      for (uint64_t i = 1; i <= (size + 65535) / 65536; ++i) {
        const std::string number = std::to_string(i);
        parts.push_back("+ a.zeb." + std::string(3 - number.size(), '0') + number + " file");
      }
      return {0, parts};
    }
    case Output::inPlace:
      if (standing == Standing::nothing || refused) return {5, {}};
      if (standing == Standing::link) return {0, {"~ elsewhere.zeb"}};
      return {0, {"~ " + target}};
  }
  return {};
}

TEST(ZebWriteGuards, AnOutputIsWrittenOnlyWhereNothingOrARegularFileStands) {
  for (const Command& command : commands()) {
    for (const Standing standing :
         {Standing::nothing, Standing::file, Standing::fifo, Standing::socket, Standing::device, Standing::folder,
          Standing::link, Standing::lookalikes, Standing::ownInput}) {
      if (standing == Standing::ownInput && (command.output == Output::part || command.output == Output::inPlace))
        continue;
      SCOPED_TRACE(command.label + ", " + nameOf(standing));
      ScratchTree row;
      command.prepare(row, standing == Standing::ownInput);
      if (!putItem(row, command, standing)) continue;  // a device node without root
      const FolderSnapshot before = snapshotOf(row.root());
      std::vector<std::string> args = command.args(row, standing == Standing::ownInput);
      args.push_back("--quiet");
      const ProgramRun run = zeb(args);
      const Expected expected = expectedOf(command, standing);
      EXPECT_EQ(run.exitCode, expected.exitCode) << run.err;
      EXPECT_EQ(changesBetween(before, snapshotOf(row.root())), expected.changes);
      if (expected.exitCode == 5 && standing != Standing::nothing) {
        EXPECT_NE(run.err.find(utf8Of(row.path(command.target))), std::string::npos) << run.err;
      }
    }
  }
}

// An extraction that fails midway removes the folders it made and left empty, the destination too
// when it made it; the files it finished, the folders holding them and whatever was there before
// stay. Two ways to fail after the folders are made: a file in the way under the default stop
// policy, after another file was written (every format), and data damaged in the archive's only
// file (the formats that check their data).
TEST(ZebWriteGuards, AFailedExtractionTakesBackTheEmptyFoldersItMade) {
  ScratchTree inputs;
  inputs.makeDirectory(L"t/a/b/c");
  inputs.writeText(L"t/a/x/file.txt", "written before the failure");
  inputs.writeText(L"t/z.txt", "in the way");
  inputs.makeDirectory(L"u/a/b/c");
  inputs.writeFile(L"u/a/x/big.bin", tolzeb::testing::randomBytes(100000, 41));
  struct Case {
    const wchar_t* extension;
    bool damaged;  // else a file is in the way
  };
  const Case cases[] = {{L".zeb", false},    {L".zip", false}, {L".7z", false}, {L".tar", false},
                        {L".tar.gz", false}, {L".zeb", true},  {L".zip", true}, {L".7z", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8Of(c.extension) + (c.damaged ? ", damaged data in a new destination" : ", a file in the way"));
    const std::wstring archive = std::wstring(c.damaged ? L"u" : L"t") + c.extension;
    ASSERT_EQ(zeb({"c", utf8Of(inputs.path(c.damaged ? L"u" : L"t")), "-o", utf8Of(inputs.path(archive)), "--quiet"})
                  .exitCode,
              0);
    ScratchTree row;
    std::vector<uint8_t> bytes = inputs.read(archive);
    if (c.damaged) bytes[bytes.size() / 2] ^= 0x5A;  // inside the stored file's data
    row.writeFile(L"archive", bytes);
    if (!c.damaged) row.writeText(L"out/t/z.txt", "the user's");
    const FolderSnapshot before = snapshotOf(row.root());
    const ProgramRun run = zeb({"x", utf8Of(row.path(L"archive")), "-o", utf8Of(row.path(L"out")), "--quiet"});
    EXPECT_EQ(run.exitCode, c.damaged ? 3 : 5) << run.err;
    const Changes expected =
        c.damaged ? Changes{} : Changes{"+ out/t/a folder", "+ out/t/a/x folder", "+ out/t/a/x/file.txt file"};
    EXPECT_EQ(changesBetween(before, snapshotOf(row.root())), expected) << run.err;
  }
}

}  // namespace
}  // namespace tolzeb::cli::testing
