#include <cstdio>
#include <memory>

#include "engine/core/byte_stream.h"
#include "engine/core/services.h"
#include "engine/imaging/image.h"
#include "engine/platform/host.h"
#include "resources/saver_bitmap.h"

namespace {

// The bitmap is built into the program, so a message from the reader would
// be a fault of the build: it goes to standard error.
class StandardErrorHost : public Host {
 public:
  void ShowMessageBox(BoxKind, const std::string& title, const std::string& text) override {
    std::fprintf(stderr, "%s: %s", title.c_str(), text.c_str());
  }
  ScreenInfo Screen() override { return {}; }
  int16_t KeyState(int) override { return 0; }
  CursorPos Cursor() override { return {}; }
  std::optional<std::string> ReadProfileString(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  bool WriteProfileString(const std::string&, const std::string&, const std::string&) override {
    return false;
  }
  int64_t TimeSeconds() override { return 0; }
  std::optional<uint64_t> FreeSpace(const std::string&) override { return std::nullopt; }
  bool CopyDesktop(int32_t, int32_t, uint8_t*, int32_t) override { return false; }
};

}  // namespace

std::unique_ptr<Image> LoadSaverBitmap() {
  StandardErrorHost host;
  Services services(host);
  MemoryStream stream(SaverBitmapBytes());
  std::unique_ptr<Image> picture = Image::LoadBmp(stream, "bitmap 102", services);
  // A picture of its own, not a frame of any sequence.
  if (picture) picture->first = nullptr;
  return picture;
}
