#pragma once
// Where the large pixel buffers come from: the screen-sized surfaces (back
// buffer, backdrop, XOR buffer, a presenter's screen) are read and written
// in scattered squares every frame, and a front-end may back them with
// memory that suits that better (huge pages). The engine cannot ask the
// system itself; the front-end installs a source once, before any show
// starts. Without one, every buffer comes from the default allocator.
#include <cstddef>

// A source of large pixel buffers; it must outlive every buffer it gave.
class PixelMemory {
 public:
  virtual ~PixelMemory() = default;
  // `bytes` bytes, zero-filled when `zeroed`; null when it has none (the
  // default allocator is asked instead).
  virtual void* Allocate(size_t bytes, bool zeroed) = 0;
  // Gives back what Allocate(bytes, ...) answered.
  virtual void Release(void* memory, size_t bytes) = 0;
};

// Buffers of at least this many bytes come from the installed source.
inline constexpr size_t kLargePixelBytes = size_t(2) << 20;

// Installs `memory` as the source of large buffers (null: none). Buffers
// already made keep the source that made them.
void InstallPixelMemory(PixelMemory* memory);
// The installed source, or null.
PixelMemory* InstalledPixelMemory();
