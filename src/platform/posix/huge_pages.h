#pragma once
// Large pixel buffers in memory the kernel may back with 2 MiB pages: the
// frame's restores and presents touch one row of each square per 4 KiB
// page otherwise, and each such row costs translation misses.
#include "engine/core/pixel_memory.h"

class HugePageMemory final : public PixelMemory {
 public:
  // Whole 2 MiB-aligned pages asked for huge-page backing (madvise); null
  // when the system has no such mapping to give, or where it refuses the
  // advice the mapping is still used as it is.
  void* Allocate(size_t bytes, bool zeroed) override;
  void Release(void* memory, size_t bytes) override;
};

// Installs one HugePageMemory for the process (a second call does nothing).
void InstallHugePageMemory();
