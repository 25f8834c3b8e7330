/*
 * Checks the shell job format and the code that reads job files. parseShellJob turns a byte image
 * into an operation and a list of paths, or into one fixed refusal message. checkShellJob adds a
 * check that each item is a full path and names no device. readShellJobFile reads and deletes only
 * a job file lying directly in the job folder. lookAtShellJobFile sorts a file on receipt into a
 * job, a large job, a refusal or a missing file. Images come from the support's jobImage and are
 * edited at header offsets (0 signature, 8 version, 12 operation, 16 flags, 20 count, 24 and 28
 * reserved, 32 the first path's length).
 */
#include "ui/app/explorer/shell_job_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <set>

#include "shell_job_test_support.h"
#include "support/hex_text.h"

namespace tolzeb::shell {
namespace {

using testing::JobFolder;
using testing::jobImage;
using testing::kJobName;
using tolzeb::testing::fromHex;
using tolzeb::testing::toHex;

// An ExtractHere job for C:\a.zip, as the file format's own example lays it out byte by byte.
const char kGoldenImage[] =
    "545a53484a4f4200"
    "01000000"
    "02000000"
    "00000000"
    "01000000"
    "00000000"
    "00000000"
    "08000000"
    "43003a005c0061002e007a0069007000";

TEST(ShellJobFormat, GoldenImage) {
  // The support's builder must give exactly the golden bytes, so a change to the writer or to the
  // format fails here before the parser is called. The 52 bytes are a 32-byte header, a 4-byte
  // length of 8 and eight 2-byte units.
  EXPECT_EQ(toHex(jobImage(2, {L"C:\\a.zip"})), kGoldenImage);
  const std::vector<uint8_t> golden = fromHex(kGoldenImage);
  ASSERT_EQ(golden.size(), 52u);
  ShellJob job;
  std::wstring message;
  // The wide message is copied unit by unit into a narrow string only so gtest can print it when
  // the assertion fails.
  ASSERT_TRUE(parseShellJob(golden.data(), golden.size(), job, message)) << std::string(message.begin(), message.end());
  EXPECT_EQ(job.operation, 2u);
  EXPECT_EQ(job.paths, std::vector<std::wstring>{L"C:\\a.zip"});
}

TEST(ShellJobFormat, EveryOperationAndPathsInOrder) {
  // The paths hold a space, non-ASCII letters, a UNC share and a one-letter name, so the round
  // trip may alter neither content nor order.
  const std::vector<std::wstring> paths = {L"C:\\b", L"D:\\x y\\\u00e9t\u00e9.zip", L"\\\\server\\share\\a.7z", L"z"};
  // Operations 1 to 4 are the whole accepted range; the mutation table below refuses 0 and 5.
  for (uint32_t operation = 1; operation <= 4; ++operation) {
    const std::vector<uint8_t> image = jobImage(operation, paths);
    ShellJob job;
    std::wstring message;
    ASSERT_TRUE(parseShellJob(image.data(), image.size(), job, message));
    EXPECT_EQ(job.operation, operation);
    EXPECT_EQ(job.paths, paths);
  }
}

// Surrogate pairs travel as two units each, unchanged and unchecked: only a null is refused.
TEST(ShellJobFormat, UnitsPassThroughUnchanged) {
  // A valid surrogate pair, then a lone low surrogate and 0xFFFF; the parser must accept all three
  // as they are.
  const std::wstring path = {L'C', L':', L'\\', wchar_t(0xD83D), wchar_t(0xDE00), wchar_t(0xDC00), wchar_t(0xFFFF)};
  const std::vector<uint8_t> image = jobImage(4, {path});
  ShellJob job;
  std::wstring message;
  ASSERT_TRUE(parseShellJob(image.data(), image.size(), job, message));
  EXPECT_EQ(job.paths.front(), path);
}

// Overwrites four bytes at `offset` with `value` in little-endian order, the byte order of every
// header field. The vector must already reach offset + 4.
void putU32(std::vector<uint8_t>& image, size_t offset, uint32_t value) { writeU32le(image.data() + offset, value); }

// 128 paths: 127 of 32767 units and one of 32623 make a file of exactly 8 MiB.
std::vector<std::wstring> pathsFillingTheLimit() {
  // Size trace: 32 header bytes, plus 128 length words (512 bytes), plus 2 × (127 × 32767 + 32623)
  // = 8,388,064 text bytes, gives 8,388,608. One more byte crosses the limit.
  std::vector<std::wstring> paths(127, std::wstring(32767, L'p'));
  paths.push_back(std::wstring(32623, L'q'));
  return paths;
}

// A job image of two paths (of 14 and 9 units, 86 bytes) changed in one way, and what the parser
// says of it.
struct Mutation {
  // Names the row in failure output.
  const char* what;
  // Edits a fresh copy of goodImage in place.
  std::function<void(std::vector<uint8_t>&)> mutate;
  const wchar_t* message;  // null: accepted
};

// Two paths, so mutations can reach a second record and the very last unit.
std::vector<uint8_t> goodImage() { return jobImage(1, {L"C:\\data\\a.txt", L"C:\\data\\b"}); }

// Shared by the parser test and the receipt-check test, so both must give the same message for
// each damaged image.
std::vector<Mutation> mutations() {
  return {
      {"nothing changed", [](auto&) {}, nullptr},
      {"empty", [](auto& b) { b.clear(); }, L"the job file is shorter than its own header"},
      {"31 bytes", [](auto& b) { b.resize(31); }, L"the job file is shorter than its own header"},
      {"header only, path count 0",
       [](auto& b) {
         // Cutting to 32 bytes drops both paths. With the count set to 0, the count check must
         // answer, which shows that a header alone is enough to reach it.
         b.resize(32);
         putU32(b, 20, 0);
       },
       L"the job file holds no paths, or more than the format allows"},
      {"signature letter", [](auto& b) { b[0] = 't'; }, L"the job file does not start with the expected signature"},
      {"signature zero byte", [](auto& b) { b[7] = ' '; }, L"the job file does not start with the expected signature"},
      {"version 2", [](auto& b) { putU32(b, 8, 2); }, L"the job file was written by a different version of TOLZEB"},
      {"version 0", [](auto& b) { putU32(b, 8, 0); }, L"the job file was written by a different version of TOLZEB"},
      {"version checked before operation",
       [](auto& b) {
         // Both fields are wrong at once, and only the version's message may come out; this fixes
         // the order of the two checks.
         putU32(b, 8, 3);
         putU32(b, 12, 9);
       },
       L"the job file was written by a different version of TOLZEB"},
      {"operation 0", [](auto& b) { putU32(b, 12, 0); }, L"the job file names an operation this build does not have"},
      {"operation 5", [](auto& b) { putU32(b, 12, 5); }, L"the job file names an operation this build does not have"},
      {"flags 1", [](auto& b) { putU32(b, 16, 1); }, L"the job file sets flags this version does not define"},
      {"flags top bit", [](auto& b) { putU32(b, 16, 0x80000000u); },
       L"the job file sets flags this version does not define"},
      {"path count 8193", [](auto& b) { putU32(b, 20, 8193); },
       L"the job file holds no paths, or more than the format allows"},
      {"first reserved word", [](auto& b) { putU32(b, 24, 1); }, L"the job file uses reserved fields"},
      {"second reserved word", [](auto& b) { putU32(b, 28, 0x100); }, L"the job file uses reserved fields"},
      {"one path fewer than counted", [](auto& b) { putU32(b, 20, 3); }, L"the job file ends in the middle of a path"},
      {"ends two bytes into a length", [](auto& b) { b.resize(32 + 4 + 2 * 14 + 2); },
       L"the job file ends in the middle of a path"},
      {"ends inside a path's text", [](auto& b) { b.resize(b.size() - 1); },
       L"the job file ends in the middle of a path"},
      {"length 0", [](auto& b) { putU32(b, 32, 0); }, L"the job file holds a path of an impossible length"},
      {"length 32768", [](auto& b) { putU32(b, 32, 32768); }, L"the job file holds a path of an impossible length"},
      {"length beyond 32 bits of units", [](auto& b) { putU32(b, 32, 0xFFFFFFFFu); },
       L"the job file holds a path of an impossible length"},
      {"length larger than the rest", [](auto& b) { putU32(b, 32, 30); }, L"the job file ends in the middle of a path"},
      {"null in the middle of a path", [](auto& b) { b[32 + 4 + 6] = 0; },
       L"the job file holds a path containing a null character"},
      {"null as the last unit", [](auto& b) { b[b.size() - 2] = 0; },
       L"the job file holds a path containing a null character"},
      {"one trailing byte", [](auto& b) { b.push_back(0); }, L"the job file has trailing bytes after its last path"},
      {"a whole extra record",
       [](auto& b) {
         // A well-formed record (length 1, one unit 'x') beyond the counted paths still counts as
         // trailing bytes: the count, not the content, decides where the file must end.
         b.insert(b.end(), {1, 0, 0, 0, 'x', 0});
       },
       L"the job file has trailing bytes after its last path"},
  };
}

TEST(ShellJobFormat, MutationsGiveTheirMessages) {
  // Each row starts again from an unchanged goodImage.
  for (const Mutation& c : mutations()) {
    std::vector<uint8_t> image = goodImage();
    c.mutate(image);
    // The job is filled beforehand, so the checks below show that a refusal clears it rather than
    // leaving old or half-parsed data.
    ShellJob job{3, {L"left over"}};
    std::wstring message;
    // An emptied vector goes in as a null pointer with size 0, which the parser must handle before
    // it reads any header byte.
    const bool accepted = parseShellJob(image.empty() ? nullptr : image.data(), image.size(), job, message);
    if (c.message == nullptr) {
      EXPECT_TRUE(accepted) << c.what;
      continue;
    }
    EXPECT_FALSE(accepted) << c.what;
    EXPECT_EQ(message, c.message) << c.what;
    // No partial job is ever handed out.
    EXPECT_EQ(job.operation, 0u) << c.what;
    EXPECT_TRUE(job.paths.empty()) << c.what;
  }
}

TEST(ShellJobFormat, SizeBoundaries) {
  ShellJob job;
  std::wstring message;

  // A 32-byte header, a 4-byte length and one 2-byte unit: 38 bytes is the smallest image that can
  // be accepted.
  const std::vector<uint8_t> smallest = jobImage(2, {L"a"});
  ASSERT_EQ(smallest.size(), 38u);
  EXPECT_TRUE(parseShellJob(smallest.data(), smallest.size(), job, message));

  // 32767 units is the longest path allowed; the mutation table refuses 32768.
  std::vector<std::wstring> paths = {std::wstring(32767, L'x')};
  std::vector<uint8_t> longest = jobImage(4, paths);
  EXPECT_TRUE(parseShellJob(longest.data(), longest.size(), job, message));
  EXPECT_EQ(job.paths.front().size(), 32767u);

  std::vector<uint8_t> full = jobImage(1, pathsFillingTheLimit());
  // ASSERT stops the test if the builder's size differs, since the boundary check below relies on
  // exactly 8 MiB.
  ASSERT_EQ(full.size(), 8388608u);
  EXPECT_TRUE(parseShellJob(full.data(), full.size(), job, message));
  EXPECT_EQ(job.paths.size(), 128u);

  // At 8,388,609 bytes the size check answers first, with its own message rather than the
  // trailing-bytes one.
  full.push_back(0);
  EXPECT_FALSE(parseShellJob(full.data(), full.size(), job, message));
  EXPECT_EQ(message, L"the job file is larger than the format allows");

  // 8192 is the largest path count; 8193 is refused above. Each path takes only 6 bytes here, so
  // the file stays small and only the count is tried.
  std::vector<uint8_t> most = jobImage(4, std::vector<std::wstring>(8192, L"a"));
  EXPECT_TRUE(parseShellJob(most.data(), most.size(), job, message));
  EXPECT_EQ(job.paths.size(), 8192u);
}

// The check on receipt reads the whole file and is the parser and the item check: every fault
// the parser finds, with its message, and every item that is not a full path of a file or folder,
// named. The shapes a flood of junk comes in are all refused; a well-formed job naming missing items
// is not the check's to refuse.
TEST(ShellJobFormat, TheCheckOnReceiptIsTheParserAndTheItemCheck) {
  // Each mutated image goes to checkShellJob with a file size equal to the bytes given, that is,
  // as a complete read.
  for (const Mutation& c : mutations()) {
    std::vector<uint8_t> image = goodImage();
    c.mutate(image);
    ShellJob job{3, {L"left over"}};
    std::wstring message;
    std::wstring item;
    const bool passed = checkShellJob(image.empty() ? nullptr : image.data(), image.size(), image.size(),
                                      ui::PathForm::Windows, job, message, item);
    // The check passes exactly when the parser accepts.
    EXPECT_EQ(passed, c.message == nullptr) << c.what;
    if (c.message != nullptr) {
      EXPECT_EQ(message, c.message) << c.what;
      EXPECT_EQ(job.operation, 0u) << c.what;
      EXPECT_TRUE(job.paths.empty()) << c.what;
    }
    // A parser refusal never names an item; only the item check fills `item`.
    EXPECT_TRUE(item.empty()) << c.what;
  }

  // One path under a count of 2: the parser refuses before any item is looked at, so no item is
  // named.
  std::vector<uint8_t> countTwoOneThere = jobImage(4, {L"C:\\work\\flood\\nothing_here_at_all.zeb"});
  putU32(countTwoOneThere, 20, 2);
  std::vector<uint8_t> randomBody = jobImage(4, {L"C:\\a.zeb"});
  // Keeps the header (count 1) and drops the path. The length of 100 units is then filled exactly
  // by the 200 bytes below, so only the item check is left to refuse it.
  randomBody.resize(32);
  appendU32le(randomBody, 100);
  // A linear congruential generator with the fixed seed 7 gives the same 200 bytes on every run.
  uint32_t state = 7;
  for (int i = 0; i < 200; ++i) {
    state = state * 1103515245u + 12345u;
    randomBody.push_back(uint8_t(state >> 16));
  }
  std::wstring randomItem;
  // Rebuilds, as little-endian 16-bit units from offset 36, the text the check must quote back.
  for (size_t at = 36; at < randomBody.size(); at += 2) randomItem += wchar_t(readU16le(randomBody.data() + at));
  // A legal path length, but not a full path, so the item check, not the length check, must refuse
  // it.
  const std::wstring longItem(32767, L'A');
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    uint64_t fileSize;         // the image's own size when 0; larger, and the image is all that was read
    const wchar_t* message;    // null: a job
    std::wstring item;         // the item the refusal names
  };
  const Case cases[] = {
      {"a null inside a path",
       jobImage(4, {std::wstring(L"C:\\x\0y.zeb", 10)}),
       0,
       L"the job file holds a path containing a null character",
       {}},
      {"a count of 2 with one path", countTwoOneThere, 0, L"the job file ends in the middle of a path", {}},
      {"a relative item", jobImage(4, {L"relative\\item7.zeb"}), 0, kNotAFullItemPath, L"relative\\item7.zeb"},
      {"an item of 32,767 units", jobImage(4, {longItem}), 0, kNotAFullItemPath, longItem},
      {"a device", jobImage(2, {L"C:\\a.zeb", L"COM1"}), 0, kNotAFullItemPath, L"COM1"},
      {"an archive named as a device", jobImage(3, {L"C:\\In\\con.zeb"}), 0, kNamesADevice, L"C:\\In\\con.zeb"},
      {"a folder named as a device", jobImage(3, {L"C:\\aux\\a.tar.gz"}), 0, kNamesADevice, L"C:\\aux\\a.tar.gz"},
      {"a device of the object space", jobImage(3, {L"\\\\.\\COM1"}), 0, kNamesADevice, L"\\\\.\\COM1"},
      {"random bytes after a good header", randomBody, 0, kNotAFullItemPath, randomItem},
      {"a file larger than the format allows, unread",
       {},
       8388609,
       L"the job file is larger than the format allows",
       {}},
      {"a file read short", jobImage(4, {L"C:\\a.zeb"}), 60, L"the job file could not be read", {}},
      {"8192 items that are not there", jobImage(4, std::vector<std::wstring>(8192, L"C:\\m\\1")), 0, nullptr, {}},
  };
  for (const Case& c : cases) {
    ShellJob job;
    std::wstring message;
    std::wstring item;
    // With 8388609 and no bytes, the size alone decides. With 60 against the 52-byte image, the
    // read came up short.
    const uint64_t fileSize = c.fileSize == 0 ? c.image.size() : c.fileSize;
    const bool passed = checkShellJob(c.image.empty() ? nullptr : c.image.data(), c.image.size(), fileSize,
                                      ui::PathForm::Windows, job, message, item);
    EXPECT_EQ(passed, c.message == nullptr) << c.what;
    if (c.message != nullptr) {
      EXPECT_EQ(message, c.message) << c.what;
      EXPECT_TRUE(job.paths.empty()) << c.what;
    }
    // Rows with no item, the accepted row among them, expect `item` to stay empty.
    EXPECT_EQ(item, c.item) << c.what;
  }
}

// --- Reading files ---

struct ReadOutcome {
  JobFileRead result;
  ShellJob job;
  std::wstring message;
};

ReadOutcome readJob(const std::filesystem::path& file, const JobFolder& folder) {
  ReadOutcome outcome{JobFileRead::Refused, {}, {}};
  // The job folder is given as text. The cases below show that files named anywhere else are
  // refused and left in place.
  outcome.result = readShellJobFile(file.wstring(), folder.jobsText(), outcome.job, outcome.message);
  return outcome;
}

TEST(ShellJobFile, AGoodFileIsReadAndDeleted) {
  JobFolder folder;
  const std::filesystem::path file = folder.jobs() / kJobName;
  JobFolder::write(file, jobImage(3, {L"C:\\In\\a.zip", L"C:\\In\\b.7z"}));
  const ReadOutcome outcome = readJob(file, folder);
  ASSERT_EQ(outcome.result, JobFileRead::Read);
  EXPECT_EQ(outcome.job.operation, 3u);
  EXPECT_EQ(outcome.job.paths, (std::vector<std::wstring>{L"C:\\In\\a.zip", L"C:\\In\\b.7z"}));
  // A file read as a job is deleted, so each job file yields its job at most once.
  EXPECT_FALSE(std::filesystem::exists(file));

  // Read once only: a second attempt finds it gone, as does one after the job folder went.
  const ReadOutcome again = readJob(file, folder);
  // A missing file is Gone, not Refused, with the open failure as its message.
  EXPECT_EQ(again.result, JobFileRead::Gone);
  EXPECT_EQ(again.message, L"the job file could not be opened");
  // Even with the whole job folder removed, the same path is still Gone.
  std::filesystem::remove_all(folder.jobs());
  EXPECT_EQ(readJob(file, folder).result, JobFileRead::Gone);
}

TEST(ShellJobFile, RefusedJobFilesAreDeletedToo) {
  struct Case {
    const char* what;
    std::vector<uint8_t> content;
    const wchar_t* message;
  };
  std::vector<uint8_t> trailing = jobImage(2, {L"C:\\a.zip"});
  trailing.push_back(0);
  std::vector<uint8_t> tooLarge = jobImage(1, pathsFillingTheLimit());
  tooLarge.push_back(0);
  std::vector<uint8_t> largeJunk(kJobCheckedOnReceiptBytes + 1, 'j');
  const Case cases[] = {
      {"empty file", {}, L"the job file is shorter than its own header"},
      {"trailing byte", trailing, L"the job file has trailing bytes after its last path"},
      {"one byte over 8 MiB", tooLarge, L"the job file is missing or larger than the format allows"},
  };
  // Each row gets a fresh folder, since the file it writes is deleted.
  for (const Case& c : cases) {
    JobFolder folder;
    const std::filesystem::path file = folder.jobs() / kJobName;
    JobFolder::write(file, c.content);
    const ReadOutcome outcome = readJob(file, folder);
    // Refused files are deleted too. The reader's size refusal uses its own wording ("missing or
    // larger") rather than the parser's.
    EXPECT_EQ(outcome.result, JobFileRead::Refused) << c.what;
    EXPECT_EQ(outcome.message, c.message) << c.what;
    EXPECT_EQ(outcome.job.operation, 0u) << c.what;
    EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
  }
}

// A path handed over by a command line or a window message may name anything; only a job file
// of the job folder is read, and nothing else is ever deleted.
TEST(ShellJobFile, OnlyJobFilesOfTheJobFolderAreTouched) {
  struct Case {
    const char* what;
    std::function<std::filesystem::path(const JobFolder&)> place;  // creates the item, returns its path
    const wchar_t* message = L"the job file could not be opened";
  };
  const std::vector<uint8_t> valid = jobImage(2, {L"C:\\a.zip"});
  // Creates any missing parent folders and writes a valid job, so every path would pass on its
  // contents alone; only where it lies decides.
  const auto fileAt = [&](std::filesystem::path file) {
    std::filesystem::create_directories(file.parent_path());
    JobFolder::write(file, valid);
    return file;
  };
  const Case cases[] = {
      {"a document beside the job folder", [&](const JobFolder& f) { return fileAt(f.root() / "thesis.docx"); }},
      {"a job name outside the job folder", [&](const JobFolder& f) { return fileAt(f.root() / kJobName); }},
      {"a job name in a folder below it", [&](const JobFolder& f) { return fileAt(f.jobs() / "sub" / kJobName); }},
      {"another name in the job folder", [&](const JobFolder& f) { return fileAt(f.jobs() / "notes.txt"); }},
      {"upper-case digits",
       [&](const JobFolder& f) { return fileAt(f.jobs() / "0123456789ABCDEF0123456789abcdef.tzjob"); }},
      {"31 digits", [&](const JobFolder& f) { return fileAt(f.jobs() / "0123456789abcdef0123456789abcde.tzjob"); }},
      {"another extension",
       [&](const JobFolder& f) { return fileAt(f.jobs() / "0123456789abcdef0123456789abcdef.tzjo"); }},
      {"a folder with a job name",
       [&](const JobFolder& f) {
         // A folder at the job name is refused with the plain-file message rather than the open
         // failure.
         std::filesystem::create_directories(f.jobs() / kJobName);
         return f.jobs() / kJobName;
       },
       L"the job file was refused because it is not a plain file"},
      {"a job name reached through ..",
       [&](const JobFolder& f) {
         // The file sits in the root. The path reaches it through the job folder and "..", which
         // resolves outside the job folder.
         fileAt(f.root() / kJobName);
         return f.jobs() / ".." / kJobName;
       }},
  };
  for (const Case& c : cases) {
    JobFolder folder;
    // Each row builds its item in a fresh folder, so one row's leftovers cannot affect another.
    const std::filesystem::path item = c.place(folder);
    const ReadOutcome outcome = readJob(item, folder);
    EXPECT_EQ(outcome.result, JobFileRead::Refused) << c.what;
    EXPECT_EQ(outcome.message, c.message) << c.what;
    // Whatever was named still exists afterwards. For a regular file the valid job inside is also
    // unchanged; the folder row skips that content check.
    EXPECT_TRUE(std::filesystem::exists(item)) << c.what;
    if (std::filesystem::is_regular_file(item)) {
      EXPECT_EQ(JobFolder::read(item), valid) << c.what;
    }
  }
}

// A name in the job folder that leads elsewhere is not a job file: what it leads to is neither
// read as a job nor deleted, and the name itself stays too.
TEST(ShellJobFile, LinksInTheJobFolderAreRefusedAndTheirTargetsKept) {
  struct Case {
    const char* what;
    // Makes kJobName in the job folder lead to `target`; false when this system cannot.
    std::function<bool(const std::filesystem::path& name, const std::filesystem::path& target)> link;
    bool targetIsFolder;
    const wchar_t* message;  // it was opened to find out what it is, and the box says so
  };
  // Runs a filesystem call that reports through an error_code, and turns that into success or
  // failure.
  const auto made = [](auto make) {
    std::error_code error;
    make(error);
    return !error;
  };
  const Case cases[] = {
      {"a symbolic link to a document",
       [&](const auto& name, const auto& target) {
         return made([&](std::error_code& e) { std::filesystem::create_symlink(target, name, e); });
       },
       false, L"the job file was refused because it is a link to another place"},
      {"a hard link to a document",
       [&](const auto& name, const auto& target) {
         return made([&](std::error_code& e) { std::filesystem::create_hard_link(target, name, e); });
       },
       false, L"the job file was refused because it has a second name elsewhere on the disk"},
      {"a linked folder",
       [&](const auto& name, const auto& target) {
         return made([&](std::error_code& e) { std::filesystem::create_directory_symlink(target, name, e); });
       },
       true, L"the job file was refused because it is a link to another place"},
  };
  const std::vector<uint8_t> valid = jobImage(1, {L"C:\\Documents\\secret.txt"});
  for (const Case& c : cases) {
    JobFolder folder;
    const std::filesystem::path documents = folder.root() / "Documents";
    std::filesystem::create_directories(documents);
    std::filesystem::path target = documents / "secret.tzjob";
    if (c.targetIsFolder) {
      target = documents / "Photos";
      std::filesystem::create_directories(target);
      // For a linked folder, the valid job lies inside the target, to show nothing is read or
      // deleted through the link.
      JobFolder::write(target / "holiday.jpg", valid);
    } else {
      JobFolder::write(target, valid);
    }
    const std::filesystem::path name = folder.jobs() / kJobName;
    if (!c.link(name, target)) {
      // Links need a right this account may lack; the other rows still run.
      std::cout << "skipped, the link could not be made: " << c.what << "\n";
      continue;
    }
    const ReadOutcome outcome = readJob(name, folder);
    EXPECT_EQ(outcome.result, JobFileRead::Refused) << c.what;
    EXPECT_EQ(outcome.message, c.message) << c.what;
    // The look on receipt refuses it alike, and leaves it too.
    std::wstring looked;
    std::wstring item;
    // lookAtShellJobFile gives the reader's refusal text for each kind of link and also leaves the
    // name in place.
    EXPECT_EQ(lookAtShellJobFile(name.wstring(), folder.jobsText(), looked, item), JobFileLook::Refused) << c.what;
    EXPECT_EQ(looked, c.message) << c.what;
    // symlink_status looks at the name itself, not at what it leads to; a hard link is an ordinary
    // name here.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(name))) << c.what;
    if (c.targetIsFolder) {
      EXPECT_EQ(JobFolder::read(target / "holiday.jpg"), valid) << c.what;
    } else {
      EXPECT_EQ(JobFolder::read(target), valid) << c.what;
    }
  }
}

// A full path of an item in this system's form.
std::wstring fullItem(const std::wstring& name) {
  // Windows form where the native form is Windows, a rooted slash path elsewhere, so the item
  // check sees a full path either way.
  return ui::nativePathForm() == ui::PathForm::Windows ? L"C:\\In\\" + name : L"/In/" + name;
}

// On receipt a job file is read whole and checked: one that cannot be a job, in its header, its
// size, its paths or its items, is refused and deleted as the reader would delete it; a job is left
// for the reader as it was.
TEST(ShellJobFile, TheLookOnReceiptRefusesWhatCannotBeAJob) {
  std::vector<uint8_t> damagedPaths = jobImage(2, {fullItem(L"a.zip")});
  // Offset 32 is the low byte of the first path's length, 11 or 9 units here, so zeroing it leaves
  // a length of 0.
  damagedPaths[32] = 0;  // a path of length 0
  std::vector<uint8_t> wrongSignature = jobImage(2, {fullItem(L"a.zip")});
  wrongSignature[0] = 'X';
  std::vector<uint8_t> fourCountedOneThere = jobImage(2, {fullItem(L"a.zip")});
  // The low byte of the path count at offset 20 becomes 4 while one path is present.
  fourCountedOneThere[20] = 4;
  std::vector<uint8_t> tooLarge = jobImage(1, pathsFillingTheLimit());
  tooLarge.push_back(0);
  // One byte over the receipt limit, with no valid signature: it must still come back LargeJob,
  // unread.
  std::vector<uint8_t> largeJunk(kJobCheckedOnReceiptBytes + 1, 'j');
  struct Case {
    const char* what;
    std::vector<uint8_t> content;
    JobFileLook look;
    const wchar_t* message;  // for a refusal
    std::wstring item;       // the item it names
  };
  // By size, as the rows show: over 8 MiB is refused outright; above kJobCheckedOnReceiptBytes and
  // up to 8 MiB is left unread as LargeJob; smaller files are parsed and their items checked.
  const Case cases[] = {
      {"a job", jobImage(3, {fullItem(L"a.zip")}), JobFileLook::MayBeAJob, nullptr, {}},
      {"a job of items that are not there", jobImage(4, std::vector<std::wstring>(500, fullItem(L"gone"))),
       JobFileLook::MayBeAJob, nullptr, {}},
      {"damaged paths after a good header", damagedPaths, JobFileLook::Refused,
       L"the job file holds a path of an impossible length", {}},
      {"a relative item", jobImage(4, {fullItem(L"a.zip"), L"relative.zip"}), JobFileLook::Refused, kNotAFullItemPath,
       L"relative.zip"},
      {"4 bytes", {'j', 'u', 'n', 'k'}, JobFileLook::Refused, L"the job file is shorter than its own header", {}},
      {"empty", {}, JobFileLook::Refused, L"the job file is shorter than its own header", {}},
      {"another signature", wrongSignature, JobFileLook::Refused,
       L"the job file does not start with the expected signature", {}},
      {"four paths counted, one there", fourCountedOneThere, JobFileLook::Refused,
       L"the job file ends in the middle of a path", {}},
      {"one byte over 8 MiB", tooLarge, JobFileLook::Refused, L"the job file is larger than the format allows", {}},
      // Larger than a click's job: left unread for the worker, which refuses it there if need be.
      {"8 MiB of items", jobImage(1, pathsFillingTheLimit()), JobFileLook::LargeJob, nullptr, {}},
      {"a large file of another signature", largeJunk, JobFileLook::LargeJob, nullptr, {}},
  };
  for (const Case& c : cases) {
    JobFolder folder;
    const std::filesystem::path file = folder.jobs() / kJobName;
    JobFolder::write(file, c.content);
    std::wstring message;
    std::wstring item;
    EXPECT_EQ(lookAtShellJobFile(file.wstring(), folder.jobsText(), message, item), c.look) << c.what;
    EXPECT_EQ(item, c.item) << c.what;
    // Jobs and large jobs stay byte for byte as written, for the reader to take later.
    if (c.look == JobFileLook::MayBeAJob || c.look == JobFileLook::LargeJob) {
      EXPECT_EQ(JobFolder::read(file), c.content) << c.what;
      continue;
    }
    EXPECT_EQ(message, c.message) << c.what;
    // Refused files are deleted on receipt, as the reader would delete them.
    EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
  }

  // A job name with no file behind it is Gone, not Refused.
  JobFolder folder;
  std::wstring message;
  std::wstring item;
  EXPECT_EQ(lookAtShellJobFile((folder.jobs() / kJobName).wstring(), folder.jobsText(), message, item),
            JobFileLook::Gone);
}

TEST(ShellJobFile, APathThatResolvesIntoTheJobFolderIsAccepted) {
  JobFolder folder;
  std::filesystem::create_directories(folder.root() / "other");
  JobFolder::write(folder.jobs() / kJobName, jobImage(4, {L"C:\\t.zip"}));
  // A ".." that lands back inside the job folder is accepted, unlike the row above where it leads
  // out of it.
  const ReadOutcome outcome = readJob(folder.root() / "other" / ".." / "shelljobs" / kJobName, folder);
  EXPECT_EQ(outcome.result, JobFileRead::Read);
  EXPECT_FALSE(std::filesystem::exists(folder.jobs() / kJobName));
}

TEST(ShellJobFile, APathWithANullIsNeverOpened) {
  JobFolder folder;
  const std::filesystem::path file = folder.jobs() / kJobName;
  JobFolder::write(file, jobImage(4, {L"C:\\t.zip"}));
  ShellJob job;
  std::wstring message;
  std::wstring path = file.wstring();
  // Cut at the null, the path would name the real job file. Instead the reader refuses the whole
  // path, and the real file stays.
  path.push_back(L'\0');
  path += L"x";
  EXPECT_EQ(readShellJobFile(path, folder.jobsText(), job, message), JobFileRead::Refused);
  EXPECT_EQ(message, L"the job file could not be opened");
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace tolzeb::shell
