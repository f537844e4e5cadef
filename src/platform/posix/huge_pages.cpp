// Huge-page-backed pixel buffers: anonymous mappings, aligned to 2 MiB so
// that every page of the buffer can be a huge one.
#include "platform/posix/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

size_t WholePages(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* HugePageMemory::Allocate(size_t bytes, bool /*zeroed: fresh mappings read as zero*/) {
  const size_t size = WholePages(bytes);
  if (size < bytes) return nullptr;
  // One page more than asked, so that an aligned start lies inside; the
  // ends beyond it go back at once.
  const size_t mapped = size + kHugePage;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto* start = static_cast<uint8_t*>(raw);
  const size_t lead = (kHugePage - reinterpret_cast<uintptr_t>(start) % kHugePage) % kHugePage;
  uint8_t* memory = start + lead;
  if (lead > 0) munmap(start, lead);
  const size_t tail = mapped - lead - size;
  if (tail > 0) munmap(memory + size, tail);
#ifdef MADV_HUGEPAGE
  (void)madvise(memory, size, MADV_HUGEPAGE);  // a refusal leaves small pages
#endif
  return memory;
}

void HugePageMemory::Release(void* memory, size_t bytes) {
  if (memory) munmap(memory, WholePages(bytes));
}

void InstallHugePageMemory() {
  static HugePageMemory memory;
  if (!InstalledPixelMemory()) InstallPixelMemory(&memory);
}
