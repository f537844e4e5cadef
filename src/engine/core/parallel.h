#pragma once
// Work spread over the processor's cores for the heavy steps of a load
// (the pre-rotations, the scale of a screen-sized picture): each index
// is handed to one thread, so the result is what a plain loop gives as long
// as the bodies touch nothing in common.
#include <cstddef>
#include <functional>

// Calls body(i) for every i of [0, count), on up to kMaxParallelThreads
// threads (the calling one among them); returns when all are done. Runs
// inline for fewer than two items, on one core, or where no thread starts.
void ParallelFor(size_t count, const std::function<void(size_t)>& body);

inline constexpr unsigned kMaxParallelThreads = 8;
