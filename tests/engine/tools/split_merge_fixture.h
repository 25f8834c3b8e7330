// An archive a little over 300,000 bytes to split, in a scratch folder, and what the tests look at in the parts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/create/create_archive.h"
#include "engine/tools/part_format.h"
#include "support/folder_snapshot.h"
#include "support/password_of.h"
#include "support/random_bytes.h"
#include "support/scratch_tree.h"

namespace tolzeb {

// Random stored contents keep the archive a little over 300,000 bytes.
class SplitMergeTest : public ::testing::Test {
 protected:
  std::wstring create(const std::wstring& name, uint32_t seed, const char* password = nullptr) {
    tree_.writeFile(L"src" + name + L"/big", testing::randomBytes(300000, seed));
    tree_.writeFile(L"src" + name + L"/small", testing::randomBytes(1234, seed + 1));
    CompressionOptions options;
    options.chunkSize = kMinChunkSize;
    options.storeOnly = true;
    options.kdfIterations = kMinKdfIterations;
    if (password) options.password = testing::passwordOf(password);
    auto created = createArchive({tree_.path(L"src" + name)}, tree_.path(name), options, {});
    EXPECT_TRUE(created.hasValue()) << testing::printable(created.failure().message);
    return name;
  }

  uint64_t sizeOf(const std::wstring& relative) const { return tree_.read(relative).size(); }

  PartHeader headerOf(const std::wstring& relative) const {
    const auto bytes = tree_.read(relative);
    auto header = parsePartHeader(bytes.data(), bytes.size());
    EXPECT_TRUE(header.hasValue()) << testing::printable(relative);
    return header.hasValue() ? *header : PartHeader{};
  }

  // The items named like a part of a.zeb ("a.zeb." and digits only), staging files aside.
  std::vector<std::string> partNames() const {
    std::vector<std::string> names;
    for (const auto& [path, item] : testing::snapshotOf(tree_.root())) {
      const std::string digits = path.substr(std::min(path.size(), size_t(6)));
      if (path.starts_with("a.zeb.") && !digits.empty() &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        names.push_back(path);
    }
    return names;
  }

  // Everything named "a.zeb." and more: parts, staging files, a user's files.
  void removePartsAndMore() const {
    for (const auto& [path, item] : testing::snapshotOf(tree_.root())) {
      if (path.starts_with("a.zeb.")) testing::removeTree(tree_.path(testing::wideOf(path)));
    }
  }

  // Replaces a part's header, with a valid checksum, keeping its payload.
  void rewriteHeader(const std::wstring& relative, const PartHeader& header) const {
    auto bytes = tree_.read(relative);
    header.serialize(bytes.data());
    tree_.writeFile(relative, bytes);
  }

  testing::ScratchTree tree_;
};

}  // namespace tolzeb
