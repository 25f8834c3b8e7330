// How far an operation has come, as every front end shows it (the console's percentage, the
// window's bars, percentages and time left): its bytes, and its items as work of their own, so
// that an archive of a million empty files moves the measure as surely as one large file does.
#pragma once

#include <cstdint>

#include "engine/core/types.h"

namespace tolzeb {

// What an item weighs beside its bytes: about what handling one file costs, in bytes' worth.
inline constexpr uint64_t kItemWorkBytes = 16u << 10;

// The work done and the work there is, in bytes: the bytes, and each item at kItemWorkBytes
// while there is a total of items (items done count up to it).
uint64_t workDone(const Progress& progress);
uint64_t workTotal(const Progress& progress);
// workDone over workTotal, within 0..1; 0 while there is no total.
double workFraction(const Progress& progress);

}  // namespace tolzeb
