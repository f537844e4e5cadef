#include "resources/saver_bitmap.h"

#include <memory>

#include "engine/imaging/image.h"
#include "engine/shell/byte_stream.h"

std::unique_ptr<Image> LoadSaverBitmap() {
  MemoryStream stream(SaverBitmapBytes());
  Image reader;
  Image* head = nullptr;
  Image* frame = reader.LoadBmp(stream, &head, "bitmap 102");
  std::unique_ptr<Image> picture;
  if (frame) {
    picture = std::make_unique<Image>();
    if (frame->CopyTo(picture.get(), true)) {
      // A picture of its own, not a frame of the sequence freed below.
      picture->next = nullptr;
      picture->first = nullptr;
    } else {
      picture.reset();
    }
  }
  Image::FreeSequence(&head);
  return picture;
}
