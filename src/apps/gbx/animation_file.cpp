/*
 * Recognises GIF and animated PNG bytes, then walks their structure without decoding a pixel. The
 * kind that AnimationKindOf finds tells CheckAnimationLayout which walker to run, CheckGif or
 * CheckApng. A walker fills the layout as it goes: the canvas size is bounded as soon as it is
 * read, frames are counted on the way, and CheckFrameCount judges the total at the end. Each
 * walker tests its offset against the file's size before it reads there.
 */
#include "apps/gbx/animation_file.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Each byte is widened before its shift, so a top byte of 0x80 or more does not land in the sign
// bit of an int. Four bytes must be readable at p.
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The CRC-32 of PNG chunks (ISO 3309), over `count` bytes.
uint32_t ChunkCrc(const uint8_t* data, size_t count) {
  // Built once, on the first call: entry n is byte n after eight shifts through the reflected
  // polynomial, so the loop below can take a whole byte at a time.
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) c = kTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string At(size_t offset) { return " (at byte " + std::to_string(offset) + ")"; }

Status CheckSize(AnimationLayout& layout) {
  if (!ImportSizeFits(layout.width, layout.height))
    return Status::Failure("the picture's size " + std::to_string(layout.width) + " x " +
                           std::to_string(layout.height) +
                           " is outside 1 to 16384 a side and 16 million pixels");
  return Status::Success();
}

Status CheckFrameCount(const AnimationLayout& layout) {
  if (layout.frames == 0) return Status::Failure("the file holds no frame");
  if (layout.frames > kMaxImportFrames ||
      int64_t(layout.frames) * layout.width * layout.height > kMaxImportTotalPixels)
    return Status::Failure(std::to_string(layout.frames) + " frames of " +
                           std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                           " are more than an import takes (" + std::to_string(kMaxImportFrames) +
                           " frames, " + std::to_string(kMaxImportTotalPixels >> 20) +
                           " million pixels in all)");
  return Status::Success();
}

// GIF: the header and screen descriptor, then extensions and images, each a
// run of sub-blocks, up to the trailer.
Status CheckGif(const std::vector<uint8_t>& b, AnimationLayout& layout) {
  const size_t n = b.size();
  if (n < 13) return Status::Failure("truncated: the file ends inside its header");
  layout.width = b[6] | b[7] << 8;
  layout.height = b[8] | b[9] << 8;
  if (Status s = CheckSize(layout); !s.Ok()) return s;
  size_t at = 13;
  // A global colour table follows when the top bit is set, 3 bytes for each of 2^(N+1) colours: N
  // = 7 gives 3 << 8 = 768 bytes. The offset may now lie beyond the end, which the loop's first
  // test catches.
  if (b[10] & 0x80) at += size_t(3) << ((b[10] & 7) + 1);
  auto truncated = [&](const char* inside) {
    return Status::Failure(
        std::string("truncated: the file ends inside ") + inside +
        (layout.frames > 0 ? " after frame " + std::to_string(layout.frames) : std::string()));
  };
  // Skips a run of sub-blocks; false when the file ends first.
  auto skipBlocks = [&]() {
    while (at < n) {
      const size_t length = b[at++];
      if (length == 0) return true;
      // A length that reaches past the end leaves the offset at n or beyond, so the loop stops and
      // the run counts as cut short.
      at += length;
    }
    return false;
  };
  while (true) {
    if (at >= n) return truncated("its data (no trailer)");
    const uint8_t introducer = b[at];
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      at += 2;
      if (at > n || !skipBlocks()) return truncated("an extension block");
    } else if (introducer == 0x2C) {
      // The descriptor is 10 bytes with its introducer; the last holds the flags of a local colour
      // table.
      if (at + 10 > n) return truncated("an image descriptor");
      const uint8_t packed = b[at + 9];
      at += 10;
      if (packed & 0x80) at += size_t(3) << ((packed & 7) + 1);
      if (at >= n) return truncated("an image");
      ++at;  // the LZW code size
      if (!skipBlocks()) return truncated("an image");
      ++layout.frames;
      if (layout.frames > kMaxImportFrames) break;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", unsigned(introducer));
      return Status::Failure(std::string("damaged: a block begins with ") + hex + At(at));
    }
  }
  return CheckFrameCount(layout);
}

// APNG: chunks with their checksums from the header to IEND; one frame per
// frame control chunk, as many as the animation control chunk announces.
Status CheckApng(const std::vector<uint8_t>& b, AnimationLayout& layout) {
  const size_t n = b.size();
  size_t at = 8;
  // Stays -1 when no acTL chunk is met, which no frame count can equal.
  int64_t announced = -1;
  bool ended = false;
  bool first = true;
  while (!ended) {
    if (at + 8 > n) return Status::Failure("truncated: the file ends before its IEND chunk");
    const uint32_t length = BigEndian32(&b[at]);
    char type[5] = {};
    std::memcpy(type, &b[at + 4], 4);
    if (length > 0x7FFFFFFFu)
      return Status::Failure(std::string("damaged: chunk ") + type + " is too long" + At(at));
    // The subtraction cannot wrap, as the test above left at least 8 bytes; the extra 4 are the
    // checksum after the data.
    if (n - at - 8 < size_t(length) + 4)
      return Status::Failure(std::string("truncated: the file ends inside its ") + type + " chunk" +
                             At(at));
    const uint8_t* data = &b[at + 8];
    // The checksum covers the type and the data but not the length, hence the start at byte 4 of
    // the chunk.
    if (ChunkCrc(&b[at + 4], size_t(length) + 4) != BigEndian32(data + length))
      return Status::Failure(std::string("damaged: chunk ") + type + " fails its checksum" +
                             At(at));
    if (first) {
      if (std::strcmp(type, "IHDR") != 0 || length < 8)
        return Status::Failure("damaged: the file does not begin with its IHDR chunk");
      const uint32_t w = BigEndian32(data), h = BigEndian32(data + 4);
      // A width such as 0xFFFFFFFF would turn negative as an int32_t, so anything too large
      // becomes one more than the limit and CheckSize refuses it.
      layout.width = w > uint32_t(kMaxImportSide) ? kMaxImportSide + 1 : int32_t(w);
      layout.height = h > uint32_t(kMaxImportSide) ? kMaxImportSide + 1 : int32_t(h);
      if (Status s = CheckSize(layout); !s.Ok()) return s;
      first = false;
    } else if (std::strcmp(type, "acTL") == 0 && length >= 4) {
      announced = BigEndian32(data);
    } else if (std::strcmp(type, "fcTL") == 0) {
      // Leaving here keeps `ended` false, so the comparison with the announced count is skipped
      // and CheckFrameCount reports the limit instead.
      if (++layout.frames > kMaxImportFrames) break;
    } else if (std::strcmp(type, "IEND") == 0) {
      ended = true;
    }
    // Length, type and checksum take 4 bytes each: a 13-byte IHDR at 8 puts the next chunk at 33.
    at += 12 + size_t(length);
  }
  if (ended && announced != layout.frames)
    return Status::Failure("damaged: the animation announces " + std::to_string(announced) +
                           " frames and holds " + std::to_string(layout.frames));
  return CheckFrameCount(layout);
}

}  // namespace

AnimationKind AnimationKindOf(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 6 &&
      (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0))
    return AnimationKind::Gif;
  if (!IsPng(bytes)) return AnimationKind::None;
  // The animation control chunk must come before the first IDAT.
  for (size_t at = 8; at + 8 <= bytes.size();) {
    const uint32_t length = BigEndian32(&bytes[at]);
    const uint8_t* type = &bytes[at + 4];
    // Tested before the chunk's length, so a file cut inside its acTL is still called an APNG and
    // CheckApng can say where it ends.
    if (std::memcmp(type, "acTL", 4) == 0) return AnimationKind::Apng;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
    if (length > bytes.size() - at - 8 || bytes.size() - at - 8 - length < 4) break;
    at += 12 + size_t(length);
  }
  return AnimationKind::None;
}

const char* AnimationKindName(AnimationKind kind) {
  return kind == AnimationKind::Gif ? "GIF" : kind == AnimationKind::Apng ? "APNG" : "picture";
}

Status CheckAnimationLayout(const std::vector<uint8_t>& bytes, AnimationKind kind,
                            AnimationLayout& layout) {
  layout = AnimationLayout{};
  if (kind == AnimationKind::Gif) return CheckGif(bytes, layout);
  if (kind == AnimationKind::Apng) return CheckApng(bytes, layout);
  return Status::Failure("not a GIF or an animated PNG");
}
