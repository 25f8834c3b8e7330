// The one program of all fuzz targets: the name it is started by (a link named after a target)
// picks the target, so each target is still run, and its crashes replayed, as a program of its own.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_targets.h"

namespace {

using tolzeb::fuzzing::FuzzTarget;
using tolzeb::fuzzing::kFuzzTargets;

const FuzzTarget* chosen = nullptr;

std::string_view baseName(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
  const std::string_view name = baseName((*argv)[0]);
  for (const FuzzTarget& target : kFuzzTargets)
    if (name == target.name) chosen = &target;
  if (chosen) return 0;
  std::fprintf(stderr, "start this program by the name of a fuzz target (a link to it):\n");
  for (const FuzzTarget& target : kFuzzTargets) std::fprintf(stderr, "  %s\n", target.name);
  std::exit(2);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return chosen->run(data, size); }
