// When an item is rebuilt, from what, and at which angle it is stored.
#include <optional>

#include "display_fixture.h"

namespace {

// Checks what RefreshObject does to an item already on the display: whether its picture is kept or
// rebuilt, from which source, and which angle, size and frame the item stores afterwards. The base
// fixture starts a 32-bit memory display with a black backdrop; the derived one adds a frame
// carrying sixteen ready-turned pictures, so that one pixel tells which of them was chosen. A kept
// picture is told from a rebuilt one by its address, and a frame is drawn only where the screen
// itself is compared.
class RefreshObject : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    Start(640, 480, 32, false);
    ASSERT_EQ(display->SetBackdrop(nullptr, kBlack), 1);
  }
  // The id must belong to an item still on the display, because the result of FindItem is
  // dereferenced at once.
  DrawItem& Item(int32_t id) { return *display->FindItem(id); }
};

TEST_F(RefreshObject, UnchangedValuesKeepThePictureAndForceRebuildsIt) {
  std::unique_ptr<Image> sprite = MakeSprite();
  const int32_t id = AddSprite(sprite.get());
  Image* before = display->GetObjectImage(id);
  EXPECT_EQ(display->RefreshObject(id, kSide, kSide, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(display->GetObjectImage(id), before);
  EXPECT_EQ(display->RefreshObject(id, kSide, kSide, 0, 0, 1, 0, 0), 1);
  EXPECT_NE(display->GetObjectImage(id), before);
}

TEST_F(RefreshObject, StoredAngleByCase) {
  struct Case {
    const char* name;
    int32_t width, angle, force;
    int32_t storedAngle;
  };
  // Only a pure turn (case B) normalises the angle; a new size (D) or a new
  // frame (F) passes it on unchanged.
  const Case cases[] = {
      {"B over 360", kSide, 370, 0, 10},
      {"B negative", kSide, -30, 0, 330},
      {"B exactly 360", kSide, 360, 0, 360},
      {"D", 8, 370, 0, 370},
      {"F", kSide, 370, 1, 370},
  };
  // Every case adds an item of its own, so each starts from angle 0 and size kSide and no stored
  // angle carries over from the case before. The wrap applies only past 360: 370 becomes 10 and
  // -30 becomes 330, but 360 itself stays.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Image> sprite = MakeSprite();
    const int32_t id = AddSprite(sprite.get());
    EXPECT_EQ(display->RefreshObject(id, c.width, c.width, c.angle, 0, c.force, 0, 0), 1);
    EXPECT_EQ(Item(id).nAngle, c.storedAngle);
    EXPECT_EQ(Item(id).nWidth, c.width);
    EXPECT_EQ(Image::Width(display->GetObjectImage(id)), c.width);
  }
}

// The size asked for is the sprite's own, so a copy of the sprite can stand in for the scaled
// picture when the reference is built.
TEST_F(RefreshObject, TurnRebuildsFromTheScaledPictureMirroredAndRedraws) {
  std::unique_ptr<Image> sprite = MakeSprite();
  const int32_t id = AddSprite(sprite.get());
  EXPECT_TRUE(display->PlaceObject(id, 100, 100));
  // A quarter turn with the mirror: the columns of the sprite become rows.
  ASSERT_EQ(display->RefreshObject(id, kSide, kSide, 90, 0, 0, 1, 0), 1);
  Image reference;
  EXPECT_TRUE(sprite->CopyTo(&reference, true));
  // The order matters: a mirror followed by a quarter turn differs by half a turn from the same
  // two steps the other way round.
  reference.MirrorHorizontal();
  EXPECT_TRUE(reference.Rotate(90));
  Image& shown = *display->GetObjectImage(id);
  ASSERT_EQ(shown.Width(), reference.Width());
  // The byte counts must agree before memcmp, which reads that many bytes from both pictures.
  ASSERT_EQ(shown.ImageBytes(), reference.ImageBytes());
  EXPECT_EQ(std::memcmp(shown.pixels.Data(), reference.pixels.Data(), size_t(shown.ImageBytes())),
            0);
  // The item surface shows the new picture.
  Frame();
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      // White is the sprite's transparent colour, so the black backdrop shows there. The item's
      // centre is at 100 and its first column and row at 97.
      const uint32_t colour = ColourOf(reference, x, y);
      EXPECT_EQ(ScreenPixel(97 + x, 97 + y), colour == kWhite ? kBlack : colour);
    }
}

TEST_F(RefreshObject, NewFrameWalksTheSequence) {
  // Three frames, told apart by their colour.
  const uint32_t colours[3] = {kRed, kGreen, kBlue};
  std::unique_ptr<Image> frames[3];
  for (int i = 0; i < 3; ++i) {
    frames[i] = Solid(kSide, kSide, colours[i]);
    frames[i]->rotateInWidth = 1;
    frames[i]->frameIndex = i;
  }
  // Linked in a second loop because each next points to a frame that must already exist. Every
  // frame, the head included, points back to the head through first.
  for (int i = 0; i < 3; ++i) {
    frames[i]->first = frames[0].get();
    frames[i]->next = i < 2 ? frames[i + 1].get() : nullptr;
  }
  const int32_t id = AddSprite(frames[0].get());
  struct Case {
    int32_t frame;
    int32_t result;
    std::optional<ExitCode> exitCode;  // nullopt: none
  };
  // Frame 3 walks off the end; frame 4 meets the end before its last step.
  const Case cases[] = {{2, 1, std::nullopt},
                        {1, 1, std::nullopt},
                        {3, 0, std::nullopt},
                        {4, 0, ExitCode::RefreshFrameMissing}};
  // The cases share one item and run in order. Going from frame 2 to frame 1 is a step back, which
  // the next links alone cannot make. The two failing cases must leave the item on frame 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    services.ClearExitRequest();
    const Image* sourceBefore = Item(id).pSource;
    EXPECT_EQ(display->RefreshObject(id, kSide, kSide, 0, c.frame, 0, 0, 0), c.result);
    EXPECT_EQ(RequestedExit(), c.exitCode);
    if (c.result == 1) {
      EXPECT_EQ(Item(id).pSource, frames[c.frame].get());
      EXPECT_EQ(Item(id).nFrame, c.frame);
      EXPECT_EQ(ColourOf(*display->GetObjectImage(id), 0, 0), colours[c.frame]);
    } else {
      EXPECT_EQ(Item(id).pSource, sourceBefore);
    }
  }
}

class PreRotated : public RefreshObject {
 protected:
  void SetUp() override {
    RefreshObject::SetUp();
    // Set before any item is added, since the choice of a slot is checked for adding as well as
    // for refreshing.
    process.bRotateActors = 1;
    // Slot k is a 2 x 2 picture whose red is k, so a picture tells its slot.
    frame = Solid(kSide, kSide, kRed);
    for (int32_t k = 0; k < 16; ++k)
      frame->rotations[size_t(k)] = Solid(2, 2, Rgb(uint32_t(k), 0, 0));
  }
  // Reads the red byte of one pixel. The slot pictures are of one colour, so the number survives
  // scaling to the item's size.
  int32_t Slot(int32_t id) { return int32_t(ColourOf(*display->GetObjectImage(id), 0, 0) & 0xFF); }
  int32_t Add(int32_t angle) {
    return display->AddObject(frame.get(), nullptr, kSide, kSide, kSide, kSide, angle, 0,
                              ItemBlit::Keyed, kTransparentColour, 0, 0);
  }
  std::unique_ptr<Image> frame;
};

TEST_F(PreRotated, ThreeHundredDegreesPicksSlot0WhenAddedAndSlot13WhenRefreshed) {
  const int32_t id = Add(300);
  ASSERT_GT(id, 0);
  EXPECT_EQ(Slot(id), 0);  // 300 / 16 = 18 lies past the last slot
  EXPECT_EQ(Image::Width(display->GetObjectImage(id)), kSide);
  // Forced, because size, angle and frame are those the item already has, and unchanged values
  // would keep the picture of slot 0.
  ASSERT_EQ(display->RefreshObject(id, kSide, kSide, 300, 0, 1, 0, 0), 1);
  EXPECT_EQ(Slot(id), 13);  // 300 / 22.5 = 13.3
}

TEST_F(PreRotated, TurnRebuildsOnlyWhenTheSlotChanges) {
  const int32_t id = Add(40);  // slot 2
  ASSERT_EQ(display->RefreshObject(id, kSide, kSide, 300, 0, 1, 0, 0), 1);
  Image* before = display->GetObjectImage(id);
  EXPECT_EQ(display->RefreshObject(id, kSide, kSide, 310, 0, 0, 0, 0), 1);  // still 13
  EXPECT_EQ(display->GetObjectImage(id), before);
  EXPECT_EQ(display->FindItem(id)->nAngle, 310);
  EXPECT_EQ(display->RefreshObject(id, kSide, kSide, 320, 0, 0, 0, 0), 1);  // 14.2
  EXPECT_EQ(Slot(id), 14);
  EXPECT_EQ(display->FindItem(id)->nAngle, 320);
}

TEST_F(PreRotated, NewSizeRescalesTheSlotOfTheAngleGiven) {
  const int32_t id = Add(0);
  ASSERT_EQ(display->RefreshObject(id, 8, 4, 100, 0, 0, 0, 0), 1);  // 100 / 22.5 = 4.4
  EXPECT_EQ(Slot(id), 4);
  EXPECT_EQ(Image::Width(display->GetObjectImage(id)), 8);
  EXPECT_EQ(Image::Height(display->GetObjectImage(id)), 4);
  EXPECT_EQ(display->FindItem(id)->nWidth, 8);
}

TEST_F(PreRotated, MissingRotatedCopyOfANewFrameRequestsExit) {
  // Added at angle 0 while all slots are filled, so the failure can only come from the refresh.
  const int32_t id = Add(0);
  frame->rotations[5].reset();
  // The angle is 113, and 113 / 22.5 = 5.02 picks the emptied slot 5. Without the 3 added, 110 /
  // 22.5 = 4.9 would pick slot 4, which still has its picture.
  EXPECT_EQ(display->RefreshObject(id, kSide, kSide, 5 * 22 + 3, 0, 1, 0, 0), 0);
  EXPECT_EQ(RequestedExit(), ExitCode::RefreshNoRotation);
}

}  // namespace
