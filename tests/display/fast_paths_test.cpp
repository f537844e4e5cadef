// The fast blit paths held against the general path: the same scenes drawn
// both ways on every back-end must leave the same bytes on the screen and in
// every surface. And what the memory back-end refuses it answers as a
// failure.
#include <set>
#include <utility>

#include "display_fixture.h"

namespace {

// How the item's picture sits in its square surface: smaller (a picture the
// memory back-end defers), or filling it (one whose pixels it shares).
enum class Fit { Smaller, Filling };

struct Scene {
  std::string name;
  ItemBlit blit;
  Point place;  // the item's centre in the first frame
  Fit fit;
  ItemPass pass = ItemPass::Draw;
  bool pictureBackdrop = false;  // a picture of the display's size, else a colour
  bool resized = false;          // the picture smaller, turned, then as it was
};

constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 32;
constexpr Point kMiddle{20, 16};

// A picture whose every pixel differs from its neighbours; never white.
std::unique_ptr<Image> Gradient(int32_t width, int32_t height, uint32_t seed) {
  auto picture = std::make_unique<Image>();
  EXPECT_TRUE(picture->Create(24, width, height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      SetColour(*picture, x, y,
                Rgb((uint32_t(x) * 6 + seed) & 0xEF, (uint32_t(y) * 8) & 0xEF,
                    (uint32_t(x + y) * 3 + seed * 5) & 0xEF));
  return picture;
}

std::vector<Scene> Scenes() {
  std::vector<Scene> scenes = {
      {"plain smaller", ItemBlit::Opaque, kMiddle, Fit::Smaller},
      {"plain filling", ItemBlit::Opaque, kMiddle, Fit::Filling},
      {"keyed smaller", ItemBlit::Keyed, kMiddle, Fit::Smaller},
      {"keyed filling", ItemBlit::Keyed, kMiddle, Fit::Filling},
      {"xor smaller", ItemBlit::KeyedXor, kMiddle, Fit::Smaller},
      {"xor filling", ItemBlit::KeyedXor, kMiddle, Fit::Filling},
      {"keyed stamps on a shared backdrop", ItemBlit::Keyed, kMiddle, Fit::Smaller,
       ItemPass::DrawAndStamp, true},
      {"plain stamps on a shared backdrop", ItemBlit::Opaque, kMiddle, Fit::Filling,
       ItemPass::DrawAndStamp, true},
      {"keyed smaller resized", ItemBlit::Keyed, kMiddle, Fit::Smaller, ItemPass::Draw, true, true},
      {"keyed filling resized", ItemBlit::Keyed, kMiddle, Fit::Filling, ItemPass::Draw, false,
       true},
      {"xor filling resized", ItemBlit::KeyedXor, kMiddle, Fit::Filling, ItemPass::Draw, false,
       true},
  };
  // Each blit clipped at each edge (the item clip stops one pixel short of
  // the right and bottom ones).
  const std::pair<const char*, Point> edges[] = {{"left", {1, 16}},
                                                 {"top", {20, 1}},
                                                 {"right", {kWidth - 2, 16}},
                                                 {"bottom", {20, kHeight - 2}}};
  const std::pair<ItemBlit, Fit> kinds[] = {{ItemBlit::Opaque, Fit::Filling},
                                            {ItemBlit::Keyed, Fit::Smaller},
                                            {ItemBlit::Keyed, Fit::Filling},
                                            {ItemBlit::KeyedXor, Fit::Smaller}};
  for (const auto& [edge, place] : edges) {
    for (const auto& [blit, fit] : kinds) {
      const char* kind = blit == ItemBlit::Opaque  ? " plain"
                         : blit == ItemBlit::Keyed ? " keyed"
                                                   : " xor";
      scenes.push_back(Scene{
          std::string("clipped ") + edge + kind + (fit == Fit::Smaller ? " smaller" : " filling"),
          blit, place, fit});
    }
  }
  return scenes;
}

// What a scene left: the bytes of every pixel of the screen and of every
// surface (padding left out), by name.
using Result = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

class FastPaths : public EveryBackend {
 protected:
  // What the memory surfaces were after each step.
  struct Seen {
    std::set<std::pair<SurfaceState, KeyedBlit>> item;
    std::set<SurfaceState> backdrop;
  };

  Result Play(const Scene& scene, bool general, Seen& seen) {
    generalBlit = general;
    const Backend& backend = GetParam();
    Start(kWidth, kHeight, backend.bits, backend.device);
    rects = UpdateRectList{};
    std::unique_ptr<Image> backdrop = Gradient(kWidth, kHeight, 7);
    EXPECT_TRUE(display->SetBackdrop(scene.pictureBackdrop ? backdrop.get() : nullptr, kDarkBlue));
    if (StampsXor(scene.blit)) {
      std::unique_ptr<Image> hidden = Gradient(kWidth, kHeight, 90);
      display->AddXorBuffer(hidden.get(), 0);
    }
    // A sprite turned on a canvas of its own width is smaller than its
    // square; one turned on its diagonal fills it.
    std::unique_ptr<Image> sprite = MakeSprite();
    sprite->rotateInWidth = scene.fit == Fit::Smaller ? 1 : 0;
    std::unique_ptr<Image> other = MakeSprite();
    const int32_t id = AddSprite(sprite.get(), scene.blit);
    const int32_t second = AddSprite(other.get(), ItemBlit::Keyed);
    EXPECT_GT(id, 0);
    EXPECT_GT(second, 0);
    EXPECT_TRUE(display->PlaceObject(id, scene.place.x, scene.place.y));
    EXPECT_TRUE(display->PlaceObject(second, kMiddle.x + 2, kMiddle.y + 1));
    auto step = [&] {
      Frame(scene.pass);
      Note(id, seen);
    };
    Note(id, seen);
    step();
    if (scene.resized) {
      EXPECT_TRUE(display->RefreshObject(id, 4, 4, 0, 0, false, false, false));
      step();
      EXPECT_TRUE(display->RefreshObject(id, kSide, kSide, 30, 0, false, false, false));
      step();
      EXPECT_TRUE(display->RefreshObject(id, kSide, kSide, 0, 0, false, false, false));
    }
    EXPECT_TRUE(display->PlaceObject(id, scene.place.x + 1, scene.place.y + 1));
    step();
    // A new backdrop drawn from the kept picture wipes the stamps.
    if (scene.pass == ItemPass::DrawAndStamp) {
      EXPECT_TRUE(display->SetBackdrop(nullptr, 0));
      step();
    }
    EXPECT_FALSE(services.ExitPending());
    EXPECT_FALSE(Traced("An item blit failed"));
    return Capture();
  }

  void Note(int32_t id, Seen& seen) {
    if (display->bUseDevice) return;
    const MemorySurface& surface = *display->FindItem(id)->surface.memory;
    seen.item.insert({surface.state, surface.keyedBlit});
    seen.backdrop.insert(display->backdrop.memory->state);
  }

  Result Capture() {
    Result result;
    result.push_back({"screen", display->bUseDevice ? DeviceBytes(display->primary.device)
                                                    : PictureBytes(presenter->screen)});
    result.push_back({"back buffer", SurfaceBytes(display->Back())});
    result.push_back({"backdrop", SurfaceBytes(display->Backdrop())});
    for (const auto& item : display->apItems)
      result.push_back({"item " + std::to_string(item->nId), SurfaceBytes(item->Surface())});
    // Pictures lent to surfaces are never drawn on.
    result.push_back({"backdrop picture", PictureBytes(*display->pBackdropImage)});
    for (const auto& item : display->apItems)
      result.push_back({"item picture " + std::to_string(item->nId), PictureBytes(*item->pShown)});
    return result;
  }
  std::vector<uint8_t> SurfaceBytes(const SurfaceRef& surface) {
    if (display->bUseDevice) return DeviceBytes(surface.device);
    EXPECT_TRUE(Display::MemorySettle(*surface.memory));
    return PictureBytes(*surface.memory->pImage);
  }
  static std::vector<uint8_t> PictureBytes(Image& picture) {
    std::vector<uint8_t> bytes;
    const size_t row = size_t(picture.Width()) * size_t(picture.BitCount() / 8);
    for (int32_t y = 0; y < picture.Height(); ++y)
      bytes.insert(bytes.end(), picture.PixelAt(0, y), picture.PixelAt(0, y) + row);
    return bytes;
  }
  std::vector<uint8_t> DeviceBytes(DeviceSurfaceHandle surface) {
    int32_t width = 0, height = 0;
    DevicePixelFormat format;
    EXPECT_EQ(device->Describe(surface, width, height, format), SurfaceResult::Ok);
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        for (int shift = 0; shift < format.bitCount; shift += 8)
          bytes.push_back(uint8_t(device->RawPixel(surface, x, y) >> shift));
    return bytes;
  }
};

TEST_P(FastPaths, DrawTheSameBytesAsTheGeneralPath) {
  for (const Scene& scene : Scenes()) {
    SCOPED_TRACE(scene.name);
    Seen fast, general;
    const Result expected = Play(scene, true, general);
    const Result got = Play(scene, false, fast);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
      const std::vector<uint8_t>& a = got[k].second;
      const std::vector<uint8_t>& b = expected[k].second;
      ASSERT_EQ(a.size(), b.size()) << got[k].first;
      size_t first = 0;
      while (first < a.size() && a[first] == b[first]) ++first;
      EXPECT_EQ(first, a.size()) << got[k].first << " differs first at byte " << first;
    }

    // The general path never leaves plain own pixels; the fast run took the
    // path its scene is there for.
    if (GetParam().device) continue;
    EXPECT_EQ(general.item, (std::set<std::pair<SurfaceState, KeyedBlit>>{
                                {SurfaceState::OwnPixels, KeyedBlit::Pixels}}));
    EXPECT_EQ(general.backdrop, std::set<SurfaceState>{SurfaceState::OwnPixels});
    if (kGeneralBlitOnly) continue;
    const SurfaceState state =
        scene.fit == Fit::Smaller ? SurfaceState::Deferred : SurfaceState::Shared;
    EXPECT_TRUE(fast.item.count({state, KeyedBlit::Runs})) << "never " << int(state);
    if (scene.resized && scene.fit == Fit::Filling) {
      EXPECT_TRUE(fast.item.count({SurfaceState::SharedDeferred, KeyedBlit::Runs}));
    }
    EXPECT_TRUE(fast.backdrop.count(SurfaceState::Shared));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, FastPaths, ::testing::ValuesIn(kBackends), BackendName);

// A memory display whose working depth changed after it started: its new
// surfaces cannot be drawn onto the old ones.
class MemoryRefusals : public DisplayFixture,
                       public ::testing::WithParamInterface<std::pair<int32_t, int32_t>> {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    Start(kWidth, kHeight, GetParam().first, false);
    sprite = MakeSprite();
  }
  std::unique_ptr<Image> sprite;
};

TEST_P(MemoryRefusals, ADepthMismatchFailsTheBlitsAndSaysWhy) {
  // The backdrop and the item are made at the new depth, the back buffer was
  // made at the old one.
  process.nSurfaceBits = GetParam().second;
  EXPECT_FALSE(display->SetBackdrop(nullptr, kBlack));
  EXPECT_TRUE(Traced("Memory blit refused: the surfaces' depths differ"));
  rects.AppendFlush(Rect{0, 0, W(), H()});
  EXPECT_FALSE(display->DrawList(rects, DrawListPass::RestoreBackdrop));

  const int32_t id = AddSprite(sprite.get());
  ASSERT_GT(id, 0);
  EXPECT_TRUE(display->PlaceObject(id, kMiddle.x, kMiddle.y));
  display->UpdateDrawList(rects);
  traces.clear();
  EXPECT_FALSE(display->BlitItem(id, ItemPass::Draw));
  EXPECT_TRUE(Traced("Memory blit refused: the surfaces' depths differ"));
  EXPECT_TRUE(Traced("An item blit failed"));
  // The stamp onto the backdrop, of the item's depth, goes through after the
  // failed blit into the back buffer, and does not hide it.
  EXPECT_FALSE(display->BlitItem(id, ItemPass::DrawAndStamp));
  EXPECT_EQ(SurfacePixel(display->Backdrop(), kMiddle.x - 3, kMiddle.y - 3), kRed);
  EXPECT_FALSE(display->BlitItems(ItemPass::Draw));
  // The frame goes on without a crash and leaves the screen as it was.
  Frame();
  EXPECT_EQ(CountScreenPixelsOtherThan(kBlack, W(), H()), 0);
  EXPECT_FALSE(services.ExitPending());
}

TEST_P(MemoryRefusals, APictureWithoutPixelsIsRefused) {
  ASSERT_EQ(display->SetBackdrop(nullptr, kBlack), 1);
  const int32_t id = AddSprite(sprite.get());
  ASSERT_GT(id, 0);
  traces.clear();
  display->pBackdropImage->pixels.DropStorage();
  EXPECT_FALSE(display->SetBackdrop(nullptr, 0));
  EXPECT_TRUE(Traced("Memory picture refused: it has no pixels of 8 or 24 bits"));
}

INSTANTIATE_TEST_SUITE_P(Depths, MemoryRefusals,
                         ::testing::Values(std::pair<int32_t, int32_t>{32, 8},
                                           std::pair<int32_t, int32_t>{8, 24}),
                         [](const auto& info) {
                           return "From" + std::to_string(info.param.first) + "To" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
