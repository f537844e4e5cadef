// Huge-page-backed pixel buffers: aligned to the 2 MiB page, zero and
// writable from end to end, given back whole.
#include "platform/posix/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(HugePagesTest, BuffersAreAlignedZeroedAndWritable) {
  HugePageMemory memory;
  // Below a page, a page exactly, and a 4K screen's worth with the slack.
  for (size_t bytes : {size_t(4096), size_t(2) << 20, size_t(3840) * 2160 * 4 + 4}) {
    auto* p = static_cast<uint8_t*>(memory.Allocate(bytes, true));
    ASSERT_NE(p, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (size_t(2) << 20), 0u) << bytes;
    for (size_t i = 0; i < bytes; i += 4096) ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(p[bytes - 1], 0);
    std::memset(p, 0x5A, bytes);
    EXPECT_EQ(p[bytes - 1], 0x5A);
    memory.Release(p, bytes);
  }
}

}  // namespace
