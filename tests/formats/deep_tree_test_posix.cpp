// A tree deeper than the system takes in one path (4,096 bytes) is archived and extracted whole:
// its folders are listed, opened and made through the folders above them, never by the whole path.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/fs.h"
#include "engine/create/create_archive.h"
#include "formats/archive_kind.h"
#include "formats/tar/tar_writer.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

// Just past the longest path the system takes (4,096 bytes of "d/"): deeper costs time, not coverage.
constexpr int kDeepLevels = 2100;

// `name` ("d") inside `name`, `levels` times below `top`, and "leaf.txt" in the deepest; made a
// folder at a time below the one before.
void makeDeepTree(const std::string& top, int levels = kDeepLevels, const std::string& name = "d") {
  ASSERT_EQ(::mkdir(top.c_str(), 0777), 0);
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(at, 0);
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(::mkdirat(at, name.c_str(), 0777), 0);
    const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    ASSERT_GE(next, 0);
    at = next;
  }
  const int leaf = ::openat(at, "leaf.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  ::close(at);
  ASSERT_GE(leaf, 0);
  ASSERT_EQ(::write(leaf, "leaf\n", 5), 5);
  ::close(leaf);
}

// What the tree below `top` holds, walked a folder at a time: the depth of the chain of "d" folders,
// the other names met on the way (with their depth) and the deepest leaf's text.
struct DeepTreeFacts {
  int depth = 0;
  std::vector<std::string> others;
  std::string leaf;
  bool operator==(const DeepTreeFacts&) const = default;
};

DeepTreeFacts factsOf(const std::string& top) {
  DeepTreeFacts facts;
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (at >= 0) {
    const int listed = ::dup(at);
    DIR* stream = ::fdopendir(listed);
    bool deeper = false;
    while (const dirent* entry = stream ? ::readdir(stream) : nullptr) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (name == "d") {
        deeper = true;
      } else {
        facts.others.push_back(std::to_string(facts.depth) + ":" + name);
      }
    }
    if (stream) ::closedir(stream);
    if (!deeper) {
      const int leaf = ::openat(at, "leaf.txt", O_RDONLY | O_CLOEXEC);
      char text[16] = {};
      if (leaf >= 0) facts.leaf.assign(text, size_t(std::max<ssize_t>(0, ::read(leaf, text, sizeof text))));
      if (leaf >= 0) ::close(leaf);
      ::close(at);
      break;
    }
    const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(at);
    at = next;
    ++facts.depth;
  }
  return facts;
}

// The own format and a foreign one: the long paths are met by the file layer and the writer, which
// every format shares.
TEST(DeepTree, ATreePastTheLengthOfAPathRoundTrips) {
  using Writer = std::function<Status(const std::wstring&, const std::wstring&)>;
  const struct {
    const char* name;
    const wchar_t* archiveName;
    ArchiveKind kind;
    Writer write;
  } formats[] = {
      {"zeb", L"a.zeb", ArchiveKind::zeb,
       [](const auto& source, const auto& output) { return createArchive({source}, output, {}, {}).status(); }},
      {"tar", L"a.tar", ArchiveKind::tar,
       [](const auto& source, const auto& output) { return createTar({source}, output, false, 1, {}).status(); }},
  };
  ScratchTree tree;
  const std::string source = printable(tree.path(L"deep"));
  makeDeepTree(source);
  const DeepTreeFacts made = factsOf(source);
  ASSERT_EQ(made.depth, kDeepLevels);
  ASSERT_EQ(made.leaf, "leaf\n");
  for (const auto& format : formats) {
    SCOPED_TRACE(format.name);
    const std::wstring archive = tree.path(format.archiveName);
    const Status written = format.write(tree.path(L"deep"), archive);
    ASSERT_TRUE(written.ok()) << printable(written.message());
    const std::wstring out = tree.path(L"out-" + std::wstring(format.archiveName).substr(2));
    Result<ArchiveStats> extracted = extractAnyArchive(archive, format.kind, out, {}, {}, {});
    ASSERT_TRUE(extracted.hasValue()) << printable(extracted.failure().message);
    EXPECT_EQ(factsOf(printable(out) + "/deep"), made);
  }
}

// A source whose path in the archive would pass the 32,768 characters an archive holds cannot be
// taken in: the run stops as for a source it cannot read, naming that source, before anything is
// written; the archive is sound, it never was.
TEST(DeepTree, ASourcePastTheArchivesPathLimitIsNamedAndRefusedAsUnreadable) {
  ScratchTree tree;
  const std::string source = printable(tree.path(L"deep"));
  const std::string name(250, 'd');
  makeDeepTree(source, 132, name);  // 251 characters a level: 33,132
  for (const bool zeb : {true, false}) {
    SCOPED_TRACE(zeb ? "zeb" : "tar");
    const std::wstring archive = tree.path(zeb ? L"a.zeb" : L"a.tar");
    const Status written = zeb ? createArchive({tree.path(L"deep")}, archive, {}, {}).status()
                               : createTar({tree.path(L"deep")}, archive, false, 1, {}).status();
    ASSERT_TRUE(written.failed());
    EXPECT_EQ(written.code(), StatusCode::io_failure);
    const std::string message = printable(written.message());
    EXPECT_EQ(message.rfind("Cannot archive '" + source + "/" + name + "/", 0), 0u) << message.substr(0, 200);
    EXPECT_NE(message.find("past the 32768 characters an archive path holds"), std::string::npos)
        << message.substr(message.size() - 200);
    EXPECT_EQ(written.failure().facts.path.rfind(tree.path(L"deep/" + std::wstring(name.begin(), name.end())), 0), 0u);
    EXPECT_FALSE(tree.exists(zeb ? L"a.zeb" : L"a.tar"));
  }
}

}  // namespace
}  // namespace tolzeb
