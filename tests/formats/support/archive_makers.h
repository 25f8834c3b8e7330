// Every kind of archive this system writes, made from sources by its own writer: the formats an
// extraction test runs over.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/status.h"
#include "engine/create/create_archive.h"
#include "formats/sevenzip/sevenzip_writer.h"
#include "formats/tar/tar_writer.h"
#include "formats/zip/zip.h"

namespace tolzeb::testing {

// One format under test: a label for test output, the extension to give the archive, and a call
// that writes the given source paths into one archive at the output path.
struct ArchiveMaker {
  const char* name;
  std::wstring extension;
  std::function<Status(const std::vector<std::wstring>&, const std::wstring&)> create;
};

// Built on the first call and shared by every later caller; each lambda keeps only the Status of
// its writer's result, so a test sees success or failure and nothing more. The last two entries
// use the same tar writer, and its gzip flag is the only difference.
inline const std::vector<ArchiveMaker>& archiveMakers() {
  static const std::vector<ArchiveMaker> makers = {
      {"zeb", L".zeb",
       [](const std::vector<std::wstring>& sources, const std::wstring& output) {
         return createArchive(sources, output, CompressionOptions{}, {}).status();
       }},
      {"zip", L".zip",
       [](const std::vector<std::wstring>& sources, const std::wstring& output) {
         return createZip(sources, output, 6, {}).status();
       }},
      {"7z", L".7z",
       [](const std::vector<std::wstring>& sources, const std::wstring& output) {
         return createSevenZip(sources, output, 1, 1 << 20, {}).status();
       }},
      {"tar", L".tar",
       [](const std::vector<std::wstring>& sources, const std::wstring& output) {
         return createTar(sources, output, false, 6, {}).status();
       }},
      {"tar.gz", L".tar.gz",
       [](const std::vector<std::wstring>& sources, const std::wstring& output) {
         return createTar(sources, output, true, 6, {}).status();
       }},
  };
  return makers;
}

}  // namespace tolzeb::testing
