// The installed source of large pixel buffers: one for the process, set by
// the front-end.
#include "engine/core/pixel_memory.h"

#include <atomic>

namespace {
std::atomic<PixelMemory*> gPixelMemory{nullptr};
}  // namespace

void InstallPixelMemory(PixelMemory* memory) {
  gPixelMemory.store(memory, std::memory_order_release);
}

PixelMemory* InstalledPixelMemory() { return gPixelMemory.load(std::memory_order_acquire); }
