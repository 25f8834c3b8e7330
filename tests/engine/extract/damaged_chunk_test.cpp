// A ".zeb" with one damaged chunk: extraction keeps every file that lies wholly before that chunk,
// byte for byte, and nothing else, on every run and whatever the thread count. Chunks decode far
// ahead of the writing, so a run that let an early failure overtake them would keep fewer files,
// more or less of them from one run to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/container/container_format.h"
#include "engine/container/open_archive.h"
#include "engine/core/fs.h"
#include "engine/create/create_archive.h"
#include "engine/extract/extract_archive.h"
#include "support/password_of.h"
#include "support/random_bytes.h"
#include "support/scratch_tree.h"

namespace tolzeb {
namespace {

using testing::printable;
using testing::ScratchTree;

constexpr char kDamagePassword[] = "keep what came before";

struct LayoutFile {
  std::wstring name;  // below the source folder "src"
  size_t size = 0;
};

struct DamageLayout {
  const char* name;
  std::vector<LayoutFile> files;
  bool encrypted = false;
  std::vector<uint64_t> damagedChunks;
};

// Files each a little over one chunk, so that each spans two chunks of its own.
std::vector<LayoutFile> spanningFiles(int count) {
  std::vector<LayoutFile> files;
  for (int i = 0; i < count; ++i) files.push_back({L"f" + std::to_wstring(i), kMinChunkSize + 7856});
  return files;
}

// Small files packed into shared chunks, more of them to a chunk than are opened at once, some
// running over from one chunk into the next.
std::vector<LayoutFile> sharedChunkFiles() {
  std::vector<LayoutFile> files;
  for (int i = 0; i < 80; ++i) {
    std::wstring digits = std::to_wstring(i);
    files.push_back({L"s" + std::wstring(3 - digits.size(), L'0') + digits, 4000});
  }
  return files;
}

// Flips one byte in the middle of chunk `index`'s stored payload.
void damageChunk(ScratchTree& tree, const std::wstring& archive, uint64_t index, const Password& password) {
  uint64_t offset = 0;
  {
    Result<OpenArchive> opened = openArchive(tree.path(archive), 0, password);
    ASSERT_TRUE(opened.hasValue()) << printable(opened.failure().message);
    ASSERT_LT(index, opened->chunks.size());
    offset = opened->chunks[index].storedOffset + opened->chunks[index].storedSize / 2;
  }
  std::vector<uint8_t> bytes = tree.read(archive);
  bytes[offset] ^= 0x5A;
  tree.writeFile(archive, bytes);
}

// The files whose every chunk comes before `damaged`, by the archive's own manifest.
std::set<std::wstring> filesBefore(ScratchTree& tree, const std::wstring& archive, uint64_t damaged,
                                   const Password& password) {
  std::set<std::wstring> kept;
  Result<OpenArchive> opened = openArchive(tree.path(archive), 0, password);
  if (opened.failed()) return kept;
  for (const ManifestEntry& entry : opened->entries) {
    if (entry.type != kEntryTypeFile) continue;
    if (std::all_of(entry.chunks.begin(), entry.chunks.end(), [&](uint64_t chunk) { return chunk < damaged; }))
      kept.insert(opened->path(entry));
  }
  return kept;
}

// The files below `root`, by their '/'-separated paths; none when it is missing.
std::set<std::wstring> filesBelow(const std::wstring& root) {
  std::set<std::wstring> files;
  const Result<std::vector<FileInfo>> items = enumerateTree(root);
  if (items.failed()) return files;
  for (const FileInfo& item : *items)
    if (!item.isDirectory) files.insert(item.relativePath);
  return files;
}

TEST(ExtractDamagedChunkThreadsTest, KeepsExactlyTheFilesBeforeTheDamagedChunk) {
  const DamageLayout layouts[] = {
      {"files spanning chunks", spanningFiles(3), false, {2, 5}},
      {"small files sharing chunks", sharedChunkFiles(), false, {1}},
      {"encrypted", spanningFiles(2), true, {3}},
  };
  // Each pairing is run several times: the fault this guards against showed as a different
  // outcome from one run to the next.
  constexpr int kRounds = 2;
  for (const DamageLayout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ScratchTree tree;
    uint32_t seed = 1;
    for (const LayoutFile& file : layout.files)
      tree.writeFile(L"src/" + file.name, testing::randomBytes(file.size, seed++));
    const Password password = layout.encrypted ? testing::passwordOf(kDamagePassword) : nullptr;
    CompressionOptions options;
    options.chunkSize = kMinChunkSize;
    options.mode = CompressionMode::lightning;
    options.password = password;
    options.kdfIterations = kMinArchiveKdfIterations;
    options.verifyAfterWrite = false;
    ASSERT_TRUE(createArchive({tree.path(L"src")}, tree.path(L"sound.zeb"), options, {}).hasValue());
    const std::vector<uint8_t> sound = tree.read(L"sound.zeb");

    for (const uint64_t damaged : layout.damagedChunks) {
      tree.writeFile(L"damaged.zeb", sound);
      damageChunk(tree, L"damaged.zeb", damaged, password);
      const std::set<std::wstring> expected = filesBefore(tree, L"damaged.zeb", damaged, password);
      std::wstring firstMessage;
      for (const uint32_t threads : {1u, 2u, 8u}) {
        for (int round = 0; round < kRounds; ++round) {
          SCOPED_TRACE("chunk " + std::to_string(damaged) + ", " + std::to_string(threads) + " threads, round " +
                       std::to_string(round));
          const std::wstring out =
              L"out" + std::to_wstring(damaged) + L"-" + std::to_wstring(threads) + L"-" + std::to_wstring(round);
          ExtractOptions extract;
          extract.password = password;
          extract.threads = threads;
          const Result<ArchiveStats> run = extractArchive(tree.path(L"damaged.zeb"), tree.path(out), {}, extract, {});
          ASSERT_TRUE(run.failed());
          EXPECT_EQ(run.failure().facts.filesKept, expected.size());
          if (firstMessage.empty()) firstMessage = run.failure().message;
          EXPECT_EQ(run.failure().message, firstMessage) << printable(run.failure().message);

          // Exactly the kept files, each whole; no other file, no staging file.
          EXPECT_EQ(filesBelow(tree.path(out)), expected);
          for (const std::wstring& entry : expected)
            EXPECT_EQ(tree.read(out + L"/" + entry), tree.read(entry)) << printable(entry);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tolzeb
