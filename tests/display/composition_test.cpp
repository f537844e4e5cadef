// Frames composed on every back-end and read back from the screen.
#include <cstdlib>

#include "display_fixture.h"

namespace {

class Composition : public EveryBackend {
 protected:
  void SetUp() override {
    EveryBackend::SetUp();
    Start(GetParam());
    ASSERT_EQ(display->SetBackdrop(nullptr, kBlack), 1);
    sprite = MakeSprite();
  }
  std::unique_ptr<Image> sprite;
};

TEST_P(Composition, KeyedItemIsDrawnAtItsMappedPlace) {
  const int32_t id = AddSprite(sprite.get(), ItemBlit::Keyed, &mapping);
  ASSERT_GT(id, 0);
  // The middle of the world is the middle of the 640 x 480 screen.
  EXPECT_TRUE(display->PlaceObject(id, 4000, 3000));
  Frame();
  ExpectSpriteAt(320, 240);
  EXPECT_EQ(ScreenPixel(320 - 4, 240), kBlack);
  EXPECT_EQ(ScreenPixel(320 + 3, 240), kBlack);
  EXPECT_FALSE(services.ExitPending());
}

struct EdgeCase {
  const char* name;
  int32_t px, py;
};

TEST_P(Composition, ItemsPartlyOffScreenAreClipped) {
  const EdgeCase cases[] = {
      {"off left", 1, 100},
      {"off right", 638, 100},
      {"off top", 100, 1},
      {"off bottom", 100, 478},
      {"off top left", 0, 0},
      {"off bottom right", 639, 479},
      // d.right = 640: the clip stops at 639, so the sprite's last column is
      // not drawn although it would fit on the screen.
      {"one pixel short right", 637, 200},
      {"one pixel short bottom", 200, 477},
  };
  for (const EdgeCase& edge : cases) {
    SCOPED_TRACE(edge.name);
    const int32_t id = AddSprite(sprite.get());
    EXPECT_TRUE(display->PlaceObject(id, edge.px, edge.py));
    Frame();
    ExpectSpriteAt(edge.px, edge.py);
    // Take the item out of the next cases' way: it is never removed, only
    // hidden, and its old place is erased by the next frames.
    display->SetObjectVisible(id, 0);
    Frame();
    Frame();
    ExpectSquareIs(edge.px, edge.py, kBlack);
  }
}

TEST_P(Composition, ItemsWhollyOffScreenAreNeitherDrawnNorStamped) {
  const Point places[] = {{-4, 100}, {644, 100}, {100, -4}, {100, 484}, {-50, -50}};
  for (const Point& place : places) {
    const int32_t id = AddSprite(sprite.get());
    EXPECT_TRUE(display->PlaceObject(id, place.x, place.y));
    EXPECT_EQ(display->BlitItem(id, ItemPass::DrawAndStamp), 1);
  }
  Frame(ItemPass::DrawAndStamp);
  Frame(ItemPass::DrawAndStamp);
  EXPECT_EQ(CountScreenPixelsOtherThan(kBlack, W(), H()), 0);
  for (int32_t y = 0; y < H(); ++y)
    for (int32_t x = 0; x < W(); ++x)
      ASSERT_EQ(SurfacePixel(display->Backdrop(), x, y), kBlack) << x << "," << y;
}

TEST_P(Composition, HiddenItemKeepsItsSquareAndItsPictureStamp) {
  const int32_t id = AddSprite(sprite.get());
  EXPECT_TRUE(display->PlaceObject(id, 100, 100));
  display->SetObjectVisible(id, 0);
  Frame(ItemPass::Draw);
  ExpectSquareIs(100, 100, kBlack);
  ASSERT_EQ(rects.nPrevious, 1);
  EXPECT_EQ(rects.arcPrevious[0], (Rect{97, 97, 103, 103}));

  // The stamping pass stamps it all the same; the stamp shows from the next frame on.
  Frame(ItemPass::DrawAndStamp);
  ExpectSquareIs(100, 100, kBlack);
  Frame(ItemPass::Draw);
  ExpectSpriteAt(100, 100);
}

TEST_P(Composition, OldPlaceIsErasedInTheNextFrame) {
  const int32_t id = AddSprite(sprite.get());
  EXPECT_TRUE(display->PlaceObject(id, 100, 100));
  Frame();
  ExpectSpriteAt(100, 100);
  EXPECT_TRUE(display->PlaceObject(id, 200, 150));
  Frame();
  ExpectSquareIs(100, 100, kBlack);
  ExpectSpriteAt(200, 150);
}

TEST_P(Composition, XorStampLeavesTheXorBufferInTheSilhouette) {
  // Left half dark red, right half dark blue: the stamp must take each
  // pixel from the XOR buffer at its own screen place.
  std::unique_ptr<Image> hidden = Solid(W(), H(), kDarkRed);
  for (int32_t y = 0; y < H(); ++y)
    for (int32_t x = W() / 2; x < W(); ++x) SetColour(*hidden, x, y, kDarkBlue);
  display->AddXorBuffer(hidden.get(), 0);

  const int32_t id = AddSprite(sprite.get(), ItemBlit::KeyedXor);
  EXPECT_TRUE(display->PlaceObject(id, 320, 100));  // columns 317..322
  Frame();
  ExpectSpriteAt(320, 100);
  EXPECT_TRUE(display->PlaceObject(id, 100, 300));
  Frame();
  Frame();
  for (int32_t j = 0; j < kSide; ++j) {
    for (int32_t i = 0; i < kSide; ++i) {
      const int32_t x = 317 + i;
      const uint32_t expected =
          SpriteColour(i, j) == kWhite ? kBlack : (x < 320 ? kDarkRed : kDarkBlue);
      EXPECT_EQ(ScreenPixel(x, 97 + j), expected) << i << "," << j;
    }
  }
  // The item itself shows its own picture again.
  ExpectSpriteAt(100, 300);
}

// The XOR buffer's picture is fitted as the backdrop would be: a square
// picture, its first quarter dark red and the rest dark blue, fitted to
// 640 x 480 lies 480 wide from x = 80, so its colours meet at x = 200 (at
// 160 when stretched), and the bar to its left is dark red.
TEST_P(Composition, XorStampTakesTheFittedPicture) {
  std::unique_ptr<Image> hidden = Solid(4, 4, kDarkBlue);
  for (int32_t y = 0; y < 4; ++y) SetColour(*hidden, 0, y, kDarkRed);
  display->AddXorBuffer(hidden.get(), 0, PictureFit{BackdropFit::Fit});

  const int32_t id = AddSprite(sprite.get(), ItemBlit::KeyedXor);
  for (const Point at : {Point{200, 100}, Point{40, 100}}) {
    EXPECT_TRUE(display->PlaceObject(id, at.x, at.y));
    Frame();
  }
  EXPECT_TRUE(display->PlaceObject(id, 100, 300));
  Frame();
  Frame();
  for (int32_t j = 0; j < kSide; ++j) {
    for (int32_t i = 0; i < kSide; ++i) {
      const bool clear = SpriteColour(i, j) == kWhite;
      const int32_t x = 197 + i;
      EXPECT_EQ(ScreenPixel(x, 97 + j), clear ? kBlack : (x < 200 ? kDarkRed : kDarkBlue))
          << i << "," << j;
      EXPECT_EQ(ScreenPixel(37 + i, 97 + j), clear ? kBlack : kDarkRed) << i << "," << j;
    }
  }
}

TEST_P(Composition, XorStampOfAnItemPartlyOffTheTopLeft) {
  display->AddXorBuffer(nullptr, kDarkRed);
  const int32_t id = AddSprite(sprite.get(), ItemBlit::KeyedXor);
  // Two columns and one row lie off the screen.
  EXPECT_TRUE(display->PlaceObject(id, 1, 2));
  Frame();
  EXPECT_TRUE(display->PlaceObject(id, 100, 300));
  Frame();
  Frame();
  for (int32_t j = 1; j < kSide; ++j)
    for (int32_t i = 2; i < kSide; ++i)
      EXPECT_EQ(ScreenPixel(i - 2, j - 1), SpriteColour(i, j) == kWhite ? kBlack : kDarkRed)
          << i << "," << j;
}

TEST_P(Composition, HiddenXorItemLeavesNoStamp) {
  display->AddXorBuffer(nullptr, kDarkRed);
  const int32_t id = AddSprite(sprite.get(), ItemBlit::KeyedXor);
  EXPECT_TRUE(display->PlaceObject(id, 100, 100));
  display->SetObjectVisible(id, 0);
  Frame();
  Frame();
  ExpectSquareIs(100, 100, kBlack);
}

TEST_P(Composition, XorStampWithoutXorBufferRequestsExit) {
  const int32_t id = AddSprite(sprite.get(), ItemBlit::KeyedXor);
  EXPECT_TRUE(display->PlaceObject(id, 100, 100));
  EXPECT_EQ(display->BlitItem(id, ItemPass::Draw), 0);
  EXPECT_EQ(RequestedExit(), ExitCode::BlitFailed);
}

TEST_P(Composition, StampingPassLeavesCopiesThatASecondSetBackdropWipes) {
  const int32_t id = AddSprite(sprite.get());
  EXPECT_TRUE(display->PlaceObject(id, 100, 100));
  Frame(ItemPass::DrawAndStamp);
  EXPECT_TRUE(display->PlaceObject(id, 300, 200));
  Frame(ItemPass::DrawAndStamp);
  Frame(ItemPass::Draw);
  ExpectSpriteAt(100, 100);
  ExpectSpriteAt(300, 200);

  // The colour of a later call is ignored: the first backdrop is redrawn.
  ASSERT_EQ(display->SetBackdrop(nullptr, kRed), 1);
  ExpectSquareIs(100, 100, kBlack);
  ExpectSquareIs(300, 200, kBlack);
  Frame(ItemPass::Draw);
  ExpectSquareIs(100, 100, kBlack);
  ExpectSpriteAt(300, 200);
}

TEST_P(Composition, UnknownHandles) {
  EXPECT_EQ(display->PlaceObject(999999, 1, 1), 0);
  EXPECT_EQ(display->RefreshObject(999999, 6, 6, 0, 0, 1, 0, 0), 0);
  EXPECT_EQ(display->GetObjectImage(999999), nullptr);
  EXPECT_FALSE(services.ExitPending());
  EXPECT_EQ(display->BlitItem(999999, ItemPass::Draw), 0);
  EXPECT_EQ(RequestedExit(), ExitCode::BlitNoItem);
}

TEST_P(Composition, AddWithoutPictureAddsNothing) {
  const int32_t first = AddSprite(sprite.get());
  ASSERT_GT(first, 0);
  EXPECT_EQ(display->AddObject(nullptr, nullptr, 6, 6, 6, 6, 0, 0, ItemBlit::Keyed,
                               kTransparentColour, 0, 0),
            0);
  EXPECT_EQ(RequestedExit(), ExitCode::NoPicture);
  EXPECT_EQ(AddSprite(sprite.get()), first + 1);
  EXPECT_EQ(display->nItems, 2);
}

// A picture larger than its box's diagonal (a whirlpool actor drawn at 1.4
// times its base size) gets a surface of its own size instead of ending the
// show; the same when a refresh makes it outgrow the surface it has.
TEST_P(Composition, PicturesLargerThanTheirBoxAreStillDrawn) {
  services.ClearExitRequest();
  const int32_t small = display->AddObject(sprite.get(), nullptr, kSide, kSide, 3, 3, 0, 0,
                                           ItemBlit::Keyed, kTransparentColour, 0, 0);
  ASSERT_GT(small, 0);
  EXPECT_TRUE(display->PlaceObject(small, 100, 100));
  const int32_t grown = AddSprite(sprite.get());
  EXPECT_TRUE(display->PlaceObject(grown, 300, 200));
  // Twice the size: every sprite pixel becomes a 2 x 2 block.
  ASSERT_EQ(display->RefreshObject(grown, 2 * kSide, 2 * kSide, 0, 0, 0, 0, 0), 1);
  Frame();
  EXPECT_FALSE(services.ExitPending());
  ExpectSpriteAt(100, 100);
  for (int32_t j = 0; j < 2 * kSide; ++j)
    for (int32_t i = 0; i < 2 * kSide; ++i) {
      const uint32_t colour = SpriteColour(i / 2, j / 2);
      EXPECT_EQ(ScreenPixel(300 - kSide + i, 200 - kSide + j), colour == kWhite ? kBlack : colour)
          << i << "," << j;
    }
}

// Damaged show parameters can ask for sprites the size of thousands of
// screens. Such an item is refused before any picture is made, and a refresh
// to such a size leaves the item as it was.
// An item's surface keeps what was drawn into it: a smaller picture after a
// refresh lies centred over the rim of the one before, and is what is drawn.
TEST_P(Composition, ASmallerPictureLiesOverTheRimOfTheOneBefore) {
  // 12 x 12 in a square of 16: the picture's columns are the sprite's, doubled.
  const int32_t id = display->AddObject(sprite.get(), nullptr, 12, 12, 12, 12, 0, 0,
                                        ItemBlit::Keyed, kTransparentColour, 0, 0);
  ASSERT_NE(id, 0);
  const DrawItem& item = *display->FindItem(id);
  ASSERT_EQ(item.nSurfaceWidth, 16);
  EXPECT_TRUE(display->PlaceObject(id, 100, 100));
  Frame();
  ASSERT_EQ(display->RefreshObject(id, kSide, kSide, 0, 0, 0, 0, 0), 1);
  Frame();
  ExpectSpriteAt(100, 100);
  const SurfaceRef surface = item.Surface();
  EXPECT_EQ(SurfacePixel(surface, 5, 5), kRed);       // the new picture's corner
  EXPECT_EQ(SurfacePixel(surface, 10, 5), kMagenta);  // and its last column
  EXPECT_EQ(SurfacePixel(surface, 2, 2), kRed);       // the rim of the one before
  EXPECT_EQ(SurfacePixel(surface, 13, 13), kMagenta);
  EXPECT_EQ(SurfacePixel(surface, 7, 13), kBlue);
}

TEST_P(Composition, SpritesFarLargerThanTheDisplayAreRefused) {
  const int32_t huge = 1 << 20;
  struct Case {
    const char* name;
    int32_t width, height, box;
  };
  for (const Case& c :
       {Case{"wide", huge, kSide, kSide}, Case{"tall", kSide, huge, kSide},
        Case{"box", kSide, kSide, huge}, Case{"negative box", kSide, kSide, -huge}}) {
    SCOPED_TRACE(c.name);
    services.ClearExitRequest();
    EXPECT_EQ(display->AddObject(sprite.get(), nullptr, c.width, c.height, c.box, c.box, 0, 0,
                                 ItemBlit::Keyed, kTransparentColour, 0, 0),
              0);
    EXPECT_EQ(RequestedExit(), ExitCode::ItemTooLarge);
  }
  EXPECT_EQ(display->nItems, 0);

  services.ClearExitRequest();
  const int32_t id = AddSprite(sprite.get());
  EXPECT_TRUE(display->PlaceObject(id, 100, 100));
  Image* before = display->GetObjectImage(id);
  EXPECT_FALSE(display->RefreshObject(id, huge, kSide, 0, 0, 0, 0, 0));
  EXPECT_EQ(RequestedExit(), ExitCode::RefreshTooLarge);
  EXPECT_EQ(display->GetObjectImage(id), before);
  EXPECT_EQ(display->FindItem(id)->nWidth, kSide);
  Frame();
  ExpectSpriteAt(100, 100);
}

// The first frame flushes the whole screen: a picture backdrop and an item
// cover a display that the old mode table did not know.
TEST_P(Composition, FullHdDisplayComposesAWholeFrame) {
  display.reset();
  Start(1920, 1080, GetParam().bits, GetParam().device);
  ASSERT_EQ(W(), 1920);
  ASSERT_EQ(H(), 1080);
  std::unique_ptr<Image> picture = Solid(960, 540, kGreen);
  for (int32_t y = 0; y < 540; ++y)
    for (int32_t x = 480; x < 960; ++x) SetColour(*picture, x, y, kBlue);
  Remap(*picture);
  ASSERT_EQ(display->SetBackdrop(picture.get(), 0), 1);
  const int32_t id = AddSprite(sprite.get(), ItemBlit::Keyed, &mapping);
  EXPECT_TRUE(display->PlaceObject(id, 4000, 3000));
  rects.AppendFlush(Rect{0, 0, 1920, 1080});
  Frame();
  ExpectSpriteAt(960, 540, kGreen);  // its transparent pixel lies left of the middle
  // The backdrop picture was scaled to the display: everything but the sprite
  // (and the screen's last row and column) shows it.
  int wrong = 0;
  for (int32_t y = 0; y < 1079; ++y)
    for (int32_t x = 0; x < 1919; ++x)
      if (std::abs(x - 960) > 3 || std::abs(y - 540) > 3)
        wrong += ScreenPixel(x, y) != (x < 960 ? kGreen : kBlue);
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(services.ExitPending());
}

INSTANTIATE_TEST_SUITE_P(Backends, Composition, ::testing::ValuesIn(kBackends), BackendName);

}  // namespace
