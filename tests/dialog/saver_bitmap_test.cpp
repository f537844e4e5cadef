// Bitmap 102 as built into the program: a 16-colour BMP of 152 x 112 that the
// engine's own reader loads, with a real picture in it.
#include "resources/saver_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "engine/core/byte_stream.h"
#include "engine/core/services.h"
#include "engine/imaging/bmp_reader.h"
#include "engine/imaging/image.h"
#include "platform/headless/headless_host.h"

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

TEST(SaverBitmap, IsASixteenColourBmpOfTheSaversSize) {
  const std::vector<uint8_t>& bytes = SaverBitmapBytes();
  ASSERT_GE(bytes.size(), size_t(kFileHeaderBytes + kInfoHeaderBytes));
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(U32(bytes, 2), bytes.size());
  EXPECT_EQ(int32_t(U32(bytes, 18)), kSaverBitmapWidth);
  EXPECT_EQ(int32_t(U32(bytes, 22)), kSaverBitmapHeight);
  EXPECT_EQ(bytes[28] | bytes[29] << 8, 4);  // bits a pixel
  EXPECT_EQ(U32(bytes, 30), 0u);             // uncompressed
  const uint32_t colours = U32(bytes, 46);
  EXPECT_TRUE(colours == 0 || colours == 16) << colours;
  // Every row is there: offset of the pixels plus the padded rows.
  const uint32_t rowBytes = ((kSaverBitmapWidth * 4 + 31) / 32) * 4;
  EXPECT_EQ(U32(bytes, 10) + rowBytes * kSaverBitmapHeight, bytes.size());
}

TEST(SaverBitmap, LoadsThroughTheBmpReaderAsAScene) {
  // The engine's reader takes the built-in bytes without a message.
  HeadlessHost host;
  Services services(host);
  MemoryStream stream(SaverBitmapBytes());
  const std::unique_ptr<Image> read = Image::LoadBmp(stream, "bitmap 102", services);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_FALSE(services.ExitPending());

  // What the program shows is that reader's picture, pixel for pixel.
  const std::unique_ptr<Image> frame = LoadSaverBitmap();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->BitCount(), 24);
  ASSERT_EQ(frame->ImageBytes(), read->ImageBytes());
  EXPECT_EQ(std::memcmp(frame->pixels.Data(), read->pixels.Data(), size_t(read->ImageBytes())), 0);
  EXPECT_EQ(frame->next, nullptr);
  EXPECT_EQ(frame->first, nullptr);
  EXPECT_EQ(frame->Width(), kSaverBitmapWidth);
  EXPECT_EQ(frame->Height(), kSaverBitmapHeight);
  // A scene, not a flat fill: most of the sixteen colours appear, and the
  // top and bottom of the picture (sky and sea) differ.
  std::set<uint32_t> colours;
  uint64_t topBlue = 0, bottomBlue = 0, topRed = 0, bottomRed = 0;
  for (int32_t y = 0; y < frame->Height(); ++y) {
    for (int32_t x = 0; x < frame->Width(); ++x) {
      const uint8_t* p = frame->PixelAt(x, y);
      colours.insert(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
      if (y < 20) topBlue += p[0], topRed += p[2];
      if (y >= frame->Height() - 20) bottomBlue += p[0], bottomRed += p[2];
    }
  }
  EXPECT_GE(colours.size(), 12u);
  EXPECT_LE(colours.size(), 16u);
  EXPECT_NE(topBlue * 1000 / (topRed + 1), bottomBlue * 1000 / (bottomRed + 1));
}

}  // namespace
