// The front-end's source of large pixel buffers: which buffers it is asked
// for, what it gives back, and the default path when it has nothing.
#include "engine/core/pixel_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/imaging/image.h"

namespace {

// Hands out malloc'd memory filled with 0xAB (so that a zeroed buffer must
// have been cleared by the source), and notes every call; answers null
// while `refuse` is set.
class NotingMemory final : public PixelMemory {
 public:
  void* Allocate(size_t bytes, bool zeroed) override {
    asked.push_back(bytes);
    if (refuse) return nullptr;
    void* p = std::malloc(bytes);
    std::memset(p, zeroed ? 0 : 0xAB, bytes);
    return p;
  }
  void Release(void* memory, size_t bytes) override {
    released.push_back(bytes);
    std::free(memory);
  }
  std::vector<size_t> asked, released;
  bool refuse = false;
};

class PixelMemoryTest : public testing::Test {
 protected:
  void SetUp() override { InstallPixelMemory(&memory); }
  void TearDown() override { InstallPixelMemory(nullptr); }
  NotingMemory memory;
};

TEST_F(PixelMemoryTest, OnlyLargeBuffersComeFromTheSource) {
  struct Case {
    int32_t width, height;
    bool fromSource;
  };
  // 24-bit rows: 1000 pixels are 3000 bytes; 699 rows fall short of 2 MiB,
  // 700 reach it.
  for (const Case& c : {Case{1000, 699, false}, Case{1000, 700, true}, Case{64, 64, false},
                        Case{1920, 1080, true}}) {
    memory.asked.clear();
    memory.released.clear();
    {
      Image picture;
      ASSERT_TRUE(picture.Create(24, c.width, c.height));
      EXPECT_EQ(memory.asked.size(), c.fromSource ? 1u : 0u) << c.width << "x" << c.height;
      const uint8_t* p = picture.pixels.Data();
      // Create zero-fills: the source was asked to.
      for (size_t i = 0; i < picture.pixels.Bytes(); i += 4093) ASSERT_EQ(p[i], 0) << i;
    }
    // The picture gone, the source got its buffer back, at the size it gave.
    EXPECT_EQ(memory.released, memory.asked);
  }
}

TEST_F(PixelMemoryTest, ARefusalFallsBackToTheDefault) {
  memory.refuse = true;
  Image picture;
  ASSERT_TRUE(picture.Create(24, 1920, 1080));
  EXPECT_EQ(memory.asked.size(), 1u);
  ASSERT_TRUE(picture.pixels.Complete());
  picture.PixelAt(1919, 1079)[2] = 7;
  EXPECT_EQ(picture.PixelAt(1919, 1079)[2], 7);
}

}  // namespace
