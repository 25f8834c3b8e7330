/*
 * Tests the rules for paths named inside archives. validateEntryPath accepts a path or refuses it
 * with the message of the first rule that fails, and isReservedDeviceName picks out device-name
 * segments. normalizePath first rewrites separators and drops empty and "." segments, then applies
 * the same rules to what is left. resolveExtractionPath places an entry below an extraction root.
 * validateStoredPath, windowsSafePath, needsWindowsSafeName and markedName cover the looser rules
 * for paths read from an archive and how those paths are made fit for Windows. Each test walks a
 * table of cases, and a refusal message that ends in ": " is completed with the refused path.
 */
#include "engine/core/entry_path.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/fs.h"

namespace tolzeb {
namespace {

// A path of exactly `length` units made of valid ten-character segments.
std::wstring longValidPath(size_t length) {
  std::wstring path;
  // Joins "segment-01" pieces with '/' until the text is at least `length` units long. For
  // example, length 15 gives "segment-01/segment-01" before the cut.
  while (path.size() < length) {
    if (!path.empty()) path.push_back(L'/');
    path += L"segment-01";
  }
  // Cuts the text to exactly `length` units, so 15 gives "segment-01/segm".
  path.resize(length);
  // If the cut ends on '/' or '-', that last unit becomes 'x', so the path never ends with a
  // separator.
  if (path.back() == L'/' || path.back() == L'-') path.back() = L'x';
  return path;
}

TEST(EntryPathTest, AcceptsOrdinaryRelativePaths) {
  // Every row here must pass. Look-alikes of device names (CONSOLE, COM0, COM10, LPT, nul_file)
  // pass, and so do "..name" and "name..ext", because only whole "." and ".." segments count as
  // relative. A surrogate pair passes, and 0x7F passes while 0x01 is refused. The last row is
  // exactly kMaxEntryPathLength units long; one unit more is refused below.
  const std::wstring accepted[] = {
      L"a.txt",
      L"dir/sub/file",
      L"name with spaces inside/file name.txt",
      L"x",
      L"a/b/c/d",
      L".hidden",
      L"dir/.config/file",
      L"..name",
      L"name..ext",
      L"CONSOLE",
      L"COM0",
      L"COM10",
      L"LPT",
      L"nul_file",
      L"con-x.txt",
      L"\x00E4\x00F6\x00FC/\x65E5\x672C.txt",
      std::wstring{L'e', L'm', L'o', L'j', L'i', wchar_t(0xD83D), wchar_t(0xDE00)},
      std::wstring(1, wchar_t(0x7F)),
      L"file#1 (copy) [2] {3} & 'x' $y %z + = ; , ~",
      longValidPath(kMaxEntryPathLength),
  };
  for (const std::wstring& path : accepted) {
    Status status = validateEntryPath(path);
    // The refusal message is streamed so that a failure shows which rule refused the path.
    EXPECT_TRUE(status.ok()) << status.message();
  }
}

// Each row pairs a path with the exact message validateEntryPath must give. The code is
// path_unsafe for every row.
struct RefusedCase {
  std::wstring path;
  const wchar_t* message;  // the path follows when the text ends in ": "
};

TEST(EntryPathTest, RefusesUnsafePathsWithTheFirstFailingRule) {
  // The final rows fix the order of the rules. Absolute beats wildcard, NUL beats backslash,
  // backslash beats wildcard, and wildcard beats a later ".." segment. Segments are judged left to
  // right, so "../CON" fails on ".." while "CON/.." fails on CON. Within one segment a trailing
  // dot beats a device name: "prn." fails on its dot.
  const RefusedCase cases[] = {
      {L"", L"Archive entry has an empty path"},
      {longValidPath(kMaxEntryPathLength + 1), L"Archive entry path exceeds the 32768 character limit"},
      {L"/root/file", L"Archive entry path is absolute: "},
      {L"/", L"Archive entry path is absolute: "},
      {L"//server/share/x", L"Archive entry path is absolute: "},
      {L"dir/", L"Archive entry path ends with a separator: "},
      {L"C:/x", L"Archive entry path carries a drive letter: "},
      {L"C:x", L"Archive entry path carries a drive letter: "},
      {L"z:", L"Archive entry path carries a drive letter: "},
      {std::wstring(L"a\0b", 3), L"Archive entry path contains NUL"},
      {L"a\x0001", L"Archive entry path contains a control character"},
      {L"tab\there", L"Archive entry path contains a control character"},
      {L"line\nbreak", L"Archive entry path contains a control character"},
      {L"a\\b", L"Archive entry path contains a backslash; stored paths use '/': "},
      {L"\\\\server\\share", L"Archive entry path contains a backslash; stored paths use '/': "},
      {L"..\\evil", L"Archive entry path contains a backslash; stored paths use '/': "},
      {L"file:stream", L"Archive entry path contains ':' (alternate data stream): "},
      {L"dir/file::$DATA", L"Archive entry path contains ':' (alternate data stream): "},
      {L"a*b", L"Archive entry path contains a wildcard or reserved character: "},
      {L"a?b", L"Archive entry path contains a wildcard or reserved character: "},
      {L"say \"hi\"", L"Archive entry path contains a wildcard or reserved character: "},
      {L"a<b", L"Archive entry path contains a wildcard or reserved character: "},
      {L"a>b", L"Archive entry path contains a wildcard or reserved character: "},
      {L"a|b", L"Archive entry path contains a wildcard or reserved character: "},
      {L"a//b", L"Archive entry path has an empty segment: "},
      {L"./a", L"Archive entry path contains a relative segment: "},
      {L"a/./b", L"Archive entry path contains a relative segment: "},
      {L"a/../b", L"Archive entry path contains a relative segment: "},
      {L"..", L"Archive entry path contains a relative segment: "},
      {L"../../etc/passwd", L"Archive entry path contains a relative segment: "},
      {L"dir./x", L"Archive entry path segment ends with a dot or space: "},
      {L"dir /x", L"Archive entry path segment ends with a dot or space: "},
      {L"x/file.", L"Archive entry path segment ends with a dot or space: "},
      {L"x/file ", L"Archive entry path segment ends with a dot or space: "},
      {L"...", L"Archive entry path segment ends with a dot or space: "},
      {L"CON", L"Archive entry path uses a reserved device name: "},
      {L"aux.txt/x", L"Archive entry path uses a reserved device name: "},
      {L"x/lpt1.log", L"Archive entry path uses a reserved device name: "},
      {L"dir/nul.tar.gz", L"Archive entry path uses a reserved device name: "},
      {L"Com9", L"Archive entry path uses a reserved device name: "},
      {L"prn.", L"Archive entry path segment ends with a dot or space: "},
      // the first failing rule wins
      {L"/a*b", L"Archive entry path is absolute: "},
      {std::wstring(L"x\0\\", 3), L"Archive entry path contains NUL"},
      {L"a\\b*c", L"Archive entry path contains a backslash; stored paths use '/': "},
      {L"a*b/../c", L"Archive entry path contains a wildcard or reserved character: "},
      {L"../CON", L"Archive entry path contains a relative segment: "},
      {L"CON/..", L"Archive entry path uses a reserved device name: "},
  };
  for (const RefusedCase& c : cases) {
    Status status = validateEntryPath(c.path);
    // ASSERT ends the test at the first accepted path, because the checks on code and message that
    // follow need a failure.
    ASSERT_TRUE(status.failed()) << "accepted: " << ::testing::PrintToString(c.path);
    EXPECT_EQ(status.code(), StatusCode::path_unsafe);
    std::wstring expected = c.message;
    // Appends the path only to messages that end in ": ". For example, "Archive entry path is
    // absolute: " with "/root/file" becomes "Archive entry path is absolute: /root/file". The NUL
    // and control-character messages carry no path.
    if (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, L": ") == 0) expected += c.path;
    EXPECT_EQ(status.message(), expected);
  }
}

TEST(EntryPathTest, RecognisesReservedDeviceNames) {
  // Case does not matter, and anything after the first dot is ignored (aux.tar.gz). COM and LPT
  // count with 1 to 9 and with U+00B9, U+00B2 and U+00B3, but not with 0, 10 or U+2074. CONIN$ and
  // CONOUT$ count. Spaces between the stem and the extension still count ("con .txt"), but "con
  // x.txt" does not. The empty string does not count.
  const std::pair<std::wstring, bool> cases[] = {
      {L"con", true},    {L"Con.txt", true},  {L"aux.tar.gz", true}, {L"LPT9", true},
      {L"com1", true},   {L"PRN", true},      {L"nul.", true},       {L"COM0", false},
      {L"COM10", false}, {L"CONSOLE", false}, {L"nul_file", false},  {L"LPT", false},
      {L".con", false},  {L"", false},        {L"xcon", false},      {L"COM\x00B9", true},
      {L"lpt\x00B2.log", true}, {L"COM\x00B3", true}, {L"COM\x2074", false}, {L"CONIN$", true},
      {L"conout$.txt", true},    {L"con .txt", true},   {L"aux  .tar.gz", true}, {L"CONIN", false},
      {L"con x.txt", false},     {L"CONOUT$x", false},
  };
  for (const auto& [segment, reserved] : cases) {
    EXPECT_EQ(isReservedDeviceName(segment), reserved) << ::testing::PrintToString(segment);
  }
}

struct NormalizeCase {
  std::wstring input;
  StatusCode code;        // general stands for success
  std::wstring expected;  // the result, or the failure's message
};

TEST(EntryPathTest, NormalizesSeparatorsAndDropsOnlyEmptyAndDotSegments) {
  // Backslashes become '/' before anything else. Leading, trailing and repeated separators are
  // dropped, as are "." segments, while ".." is kept and refused. For example, "\\a\\.\\b\\"
  // splits into "", "a", ".", "b", "" and keeps "a/b". A refusal quotes the normalised form
  // ("../x", "C:/x"). An empty result is invalid_argument and quotes the original input,
  // backslashes included.
  const NormalizeCase cases[] = {
      {L"\\a\\.\\b\\", StatusCode::general, L"a/b"},
      {L"\\dir\\.\\a.txt", StatusCode::general, L"dir/a.txt"},
      {L"a//b///c", StatusCode::general, L"a/b/c"},
      {L"/abs/path", StatusCode::general, L"abs/path"},
      {L"./x/./y/.", StatusCode::general, L"x/y"},
      {L"plain", StatusCode::general, L"plain"},
      {L"./.", StatusCode::invalid_argument, L"Path normalizes to nothing: ./."},
      {L"", StatusCode::invalid_argument, L"Path normalizes to nothing: "},
      {L"\\/", StatusCode::invalid_argument, L"Path normalizes to nothing: \\/"},
      {L"a/../b", StatusCode::path_unsafe, L"Archive entry path contains a relative segment: a/../b"},
      {L"..\\x", StatusCode::path_unsafe, L"Archive entry path contains a relative segment: ../x"},
      {L"C:\\x", StatusCode::path_unsafe, L"Archive entry path carries a drive letter: C:/x"},
      {L"d/aux", StatusCode::path_unsafe, L"Archive entry path uses a reserved device name: d/aux"},
      {L"a/b./c", StatusCode::path_unsafe, L"Archive entry path segment ends with a dot or space: a/b./c"},
  };
  for (const NormalizeCase& c : cases) {
    Result<std::wstring> normalized = normalizePath(c.input);
    // StatusCode::general marks the rows that must succeed.
    if (c.code == StatusCode::general) {
      ASSERT_TRUE(normalized.hasValue()) << normalized.failure().message;
      EXPECT_EQ(*normalized, c.expected);
    } else {
      ASSERT_TRUE(normalized.failed()) << ::testing::PrintToString(c.input);
      EXPECT_EQ(normalized.failure().code, c.code);
      EXPECT_EQ(normalized.failure().message, c.expected);
    }
  }
}

// Whatever a hostile archive names, the resolved target is the root, a separator, then more.
TEST(EntryPathTest, ResolvedTargetsNeverLeaveTheRoot) {
  // The expected prefix comes from fullPath of the same relative root, so the check holds whatever
  // the current directory is.
  Result<std::wstring> root = fullPath(L"extraction-root");
  ASSERT_TRUE(root.hasValue());
  // The entries mix hostile and ordinary names. The test does not fix which of them succeed, only
  // that a success stays under the root and a failure is path_unsafe.
  const std::wstring hostile[] = {
      L"../x",
      L"a/../../x",
      L"/etc/passwd",
      L"\\evil",
      L"C:/Windows/x",
      L"C:x",
      L"..",
      L"a/..",
      L"./x",
      L"x/.",
      L"a\\..\\b",
      L"CON",
      L"a//b",
      L"x:y",
      L"ok/file",
      L"x",
      L"...",
      L"a/ ",
      L"nested/deeper/file.txt",
  };
  // The separator is part of the prefix, so the root itself, or a sibling whose name merely starts
  // with the root's text, fails the comparison.
  const std::wstring prefix = *root + kPathSeparator;
  for (const std::wstring& entry : hostile) {
    Result<std::wstring> target = resolveExtractionPath(L"extraction-root", entry);
    if (target.hasValue()) {
      EXPECT_EQ(target->compare(0, prefix.size(), prefix), 0) << ::testing::PrintToString(*target);
      // The target must name something below the root, never the root itself.
      EXPECT_GT(target->size(), prefix.size());
    } else {
      EXPECT_EQ(target.failure().code, StatusCode::path_unsafe) << ::testing::PrintToString(entry);
    }
  }
}

TEST(EntryPathTest, ResolutionPassesTheValidatorsFailureOn) {
  // The validator's message reaches the caller unchanged, with the entry text after it.
  Result<std::wstring> target = resolveExtractionPath(L"root", L"a/../b");
  ASSERT_TRUE(target.failed());
  EXPECT_EQ(target.failure().code, StatusCode::path_unsafe);
  EXPECT_EQ(target.failure().message, L"Archive entry path contains a relative segment: a/../b");

  // An empty root fails with invalid_argument and "Empty path", the same code and message fullPath
  // gives for an empty path.
  Result<std::wstring> emptyRoot = resolveExtractionPath(L"", L"a");
  ASSERT_TRUE(emptyRoot.failed());
  EXPECT_EQ(emptyRoot.failure().code, StatusCode::invalid_argument);
  EXPECT_EQ(emptyRoot.failure().message, L"Empty path");
}

// Calls visit for each '/'-separated piece, empty pieces included. For example, "dir/abc" visits
// "dir" then "abc", and a path with no '/' is visited once, whole. The loop stops once find
// returns npos.
void forEachName(const std::wstring& path, const std::function<void(std::wstring_view)>& visit) {
  for (size_t start = 0, end = 0; end != std::wstring::npos; start = end + 1) {
    end = path.find(L'/', start);
    visit(std::wstring_view(path).substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
  }
}

// A path read from an archive passes the stored-path rules when it stays below the destination;
// what Windows cannot hold in it is no reason to refuse it, and its safe form is a valid path.
TEST(EntryPathTest, StoredPathsAndTheirWindowsSafeForm) {
  struct Case {
    std::wstring stored;
    std::wstring safe;  // empty: refused by the stored-path rules, with `message`
    const wchar_t* message = L"";
  };
  // windowsSafePath turns ':', wildcard characters, control characters, NUL and backslash into
  // '_'. It puts '_' after a device-name stem and before the extension (aux.c to aux_.c) and
  // appends '_' to a segment that ends in a dot or space. 0x7F and COM10 stay as they are. Names
  // longer than kMaxNameLength are cut: 300 'x' plus ".tar" becomes 251 'x' plus ".tar", which is
  // 255 units, and 254 'B' plus "." needs a mark and so keeps 253 'B'. A surrogate pair that would
  // be split is dropped whole.
  const Case cases[] = {
      {L"plain/name.txt", L"plain/name.txt"},
      {L"a:b", L"a_b"},
      {L"C:x", L"C_x"},
      {L"dir/file::$DATA", L"dir/file__$DATA"},
      {L"q?\"<>|*", L"q______"},
      {L"aux.c", L"aux_.c"},
      {L"src/CON", L"src/CON_"},
      {L"con .txt", L"con _.txt"},
      {L"COM\x00B9.log", L"COM\x00B9_.log"},
      {L"LPT9", L"LPT9_"},
      {L"CONIN$", L"CONIN$_"},
      {L"trail./x", L"trail._/x"},
      {L"space /aux", L"space _/aux_"},
      {L"aux.", L"aux_._"},
      {L"COM10", L"COM10"},
      {L"bell\x0007/tab\there", L"bell_/tab_here"},
      {L"unit\x001F.sep", L"unit_.sep"},
      {std::wstring(L"invoice.pdf\0.exe", 16), L"invoice.pdf_.exe"},
      {L"a\\b", L"a_b"},
      {L"..\\x", L".._x"},
      {L"del\x007F", L"del\x007F"},
      // Longer than a name may be: cut from the end of the stem, the extension kept.
      {std::wstring(254, L'B') + L".", std::wstring(253, L'B') + L"._"},
      {L"dir/" + std::wstring(300, L'x') + L".tar", L"dir/" + std::wstring(251, L'x') + L".tar"},
      {std::wstring(300, L'y'), std::wstring(255, L'y')},
      {std::wstring(254, L'a') + L"\xD83D\xDE00", std::wstring(254, L'a')},
      {std::wstring(254, L'a') + L" b", std::wstring(254, L'a') + L"_"},
      {L"CONx." + std::wstring(251, L'b'), L"CONx." + std::wstring(250, L'b')},
      {L"C:", L"", L"Archive entry path carries a drive letter: "},
      {L"C:/Windows", L"", L"Archive entry path carries a drive letter: "},
      {L"/etc/passwd", L"", L"Archive entry path is absolute: "},
      {L"a/../b", L"", L"Archive entry path contains a relative segment: "},
      {L"a//b", L"", L"Archive entry path has an empty segment: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.stored));
    // The stored-path rules are looser than the entry rules. Colons, wildcards, control
    // characters, backslashes and device names pass. A drive letter is refused only as "C:" alone
    // or followed by '/': "C:x" passes.
    const Status stored = validateStoredPath(c.stored);
    if (c.safe.empty()) {
      ASSERT_TRUE(stored.failed());
      EXPECT_EQ(stored.code(), StatusCode::path_unsafe);
      const std::wstring expected = c.message;
      // Here a message is completed with the path when it ends in a space, rather than when it
      // ends in ": ".
      EXPECT_EQ(stored.message(), expected.back() == L' ' ? expected + c.stored : expected);
      continue;
    }
    ASSERT_TRUE(stored.ok()) << ::testing::PrintToString(stored.message());
    EXPECT_EQ(windowsSafePath(c.stored), c.safe);
    // needsWindowsSafeName must be true exactly when windowsSafePath changes the path.
    EXPECT_EQ(needsWindowsSafeName(c.stored), c.safe != c.stored);
    // The safe form must pass the stricter entry rules as well.
    EXPECT_TRUE(validateEntryPath(c.safe).ok());
  }
  // This second pass checks that every segment of every safe form fits in kMaxNameLength.
  for (const Case& c : cases) {
    if (c.safe.empty()) continue;
    forEachName(windowsSafePath(c.stored), [&](std::wstring_view name) { EXPECT_LE(name.size(), kMaxNameLength); });
  }
  // The reading normaliser keeps what its rules allow and mends only what normalizePath does.
  EXPECT_EQ(normalizeStoredPath(L"./dir\\a:b").value(), L"dir/a:b");
  // normalizeStoredPath keeps "a:b" and drops "./". Its backslash counts as a separator, so
  // "..\\x" becomes "../x" and is refused, while validateStoredPath took "..\\x" as one name.
  EXPECT_EQ(normalizeStoredPath(L"..\\x").failure().code, StatusCode::path_unsafe);
}

// A mark goes before the extension, and what passes the length of a name comes off the stem.
TEST(EntryPathTest, MarkedNamesKeepTheirExtensionWithinTheLengthOfAName) {
  struct Case {
    std::wstring name;
    std::wstring mark;
    std::wstring marked;
  };
  // The mark goes before the last dot, so only ".gz" counts as the extension in "a.tar.gz". A name
  // with a leading dot and no other dot, such as ".bashrc", takes the mark at its end. As a worked
  // case, 251 'x' plus ".txt" is 255 units, and adding "__" would make 257, so two units come off
  // the stem. Likewise, 255 'y' with "_12" keeps 252 'y'.
  const Case cases[] = {
      {L"a.txt", L"_", L"a_.txt"},
      {L"a.tar.gz", L"__", L"a.tar__.gz"},
      {L".bashrc", L"_", L".bashrc_"},
      {L"a", L"_5", L"a_5"},
      {L"a", L"", L"a"},
      {std::wstring(251, L'x') + L".txt", L"__", std::wstring(249, L'x') + L"__.txt"},
      {std::wstring(255, L'y'), L"_12", std::wstring(252, L'y') + L"_12"},
      // An extension with no room for a stem is cut as part of the name.
      {L"a." + std::wstring(253, L'b'), L"_", L"a." + std::wstring(252, L'b') + L"_"},
      // A stem cut down to a device name gives way to the whole name's cut.
      {L"CONx." + std::wstring(251, L'b'), L"", L"CONx." + std::wstring(250, L'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name.substr(0, 12)));
    const std::wstring marked = markedName(c.name, c.mark);
    EXPECT_EQ(marked, c.marked);
    // Whatever the mark, the marked name never exceeds kMaxNameLength.
    EXPECT_LE(marked.size(), kMaxNameLength);
  }
}

}  // namespace
}  // namespace tolzeb
