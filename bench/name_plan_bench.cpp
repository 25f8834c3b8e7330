// The name plan of extraction alone, on lists of names shaped as the archives that cost it most:
// many flat names, names in one folder of a deep tree, many names Windows folds together. Each
// row is run at two sizes, so that its cost per name shows whether the plan stays linear; the time
// is the process's CPU time, which other work on the machine moves less than wall time.
//
//   name_plan_bench [--scale n] [--only row]
//     --scale n    multiplies every row's size (default 1)
//     --only row   runs the row of that name, once, at its first size (for a profiler)
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/extract/entry_names.h"

namespace {

using List = std::vector<std::pair<std::wstring, bool>>;

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::wstring numbered(const wchar_t* prefix, size_t n) {
  wchar_t digits[32];
  std::swprintf(digits, 32, L"%s%08zu", prefix, n);
  return digits;
}

// One folder of `count` files.
List flatNames(size_t count) {
  List list;
  for (size_t i = 0; i < count; ++i) list.emplace_back(numbered(L"f", i), false);
  return list;
}

// The same, every second name the one before it in capitals: half of them take stand-ins.
List flatNamesInTwoCases(size_t count) {
  List list;
  for (size_t i = 0; i < count; ++i) {
    std::wstring name = numbered(L"f", i / 2);
    if (i % 2) name[0] = L'F';
    list.emplace_back(std::move(name), false);
  }
  return list;
}

// `count` spellings of one name that Windows takes for one.
List caseVariants(size_t count) {
  List list;
  const std::wstring name = L"abcdefghijklmnopqrstuvwxyz";
  for (size_t i = 0; i < count; ++i) {
    std::wstring variant = name;
    for (size_t bit = 0; bit < variant.size(); ++bit) {
      if ((i >> bit) & 1) variant[bit] = wchar_t(variant[bit] - L'a' + L'A');
    }
    list.emplace_back(std::move(variant), false);
  }
  return list;
}

// A chain of `depth` folders, each an entry, with `count` files in the deepest; `top` names the
// first folder ("aux" is one Windows cannot hold, so every entry below it takes a stand-in).
List deepTree(size_t count, size_t depth, const std::wstring& top) {
  List list;
  std::wstring folder = top;
  list.emplace_back(folder, true);
  for (size_t i = 1; i < depth; ++i) {
    folder += L"/d";
    list.emplace_back(folder, true);
  }
  for (size_t i = 0; i < count; ++i) list.emplace_back(folder + L"/" + numbered(L"f", i), false);
  return list;
}

struct Row {
  const char* name;
  size_t size;
  std::function<List(size_t)> make;
};

// Plans the list and looks every entry up, as an extraction does; the seconds of both.
double planAndLookUp(const List& list, size_t& renamed) {
  const double start = cpuSeconds();
  const tolzeb::EntryNames names =
      tolzeb::EntryNames::plan(list, [](const std::pair<std::wstring, bool>& entry, std::wstring& path) {
        path = entry.first;
        return entry.second;
      });
  renamed = 0;
  for (const auto& [path, isDirectory] : list) {
    if (names.placementOf(path).renamed) ++renamed;
  }
  return cpuSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
  size_t scale = 1;
  const char* only = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--scale") == 0) scale = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }
  const Row rows[] = {
      {"flat names", 500000, flatNames},
      {"flat names, half in a second case", 500000, flatNamesInTwoCases},
      {"spellings of one name", 50000, caseVariants},
      {"files at depth 1,000", 5000, [](size_t n) { return deepTree(n, 1000, L"deep"); }},
      {"files at depth 1,000 below \"aux\"", 5000, [](size_t n) { return deepTree(n, 1000, L"aux"); }},
  };
  std::printf("%-40s %10s %10s %12s %10s\n", "row", "names", "renamed", "CPU seconds", "us/name");
  for (const Row& row : rows) {
    if (only != nullptr && std::strcmp(row.name, only) != 0) continue;
    for (const size_t size : {row.size * scale, 2 * row.size * scale}) {
      if (only != nullptr && size != row.size * scale) continue;
      const List list = row.make(size);
      size_t renamed = 0;
      const double seconds = planAndLookUp(list, renamed);
      std::printf("%-40s %10zu %10zu %12.3f %10.3f\n", row.name, list.size(), renamed, seconds,
                  seconds * 1e6 / double(list.size()));
    }
  }
  return 0;
}
