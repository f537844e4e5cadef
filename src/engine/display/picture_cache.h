#pragma once
// PictureCache: the draw items' pictures made from catalogue frames (scaled,
// mirrored, flipped, turned, or a pre-rotated copy scaled), kept by what they
// were made from so that a refresh asking for one already made reuses it.
// Bounded in bytes; the least recently used pictures go first.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/imaging/image.h"

// What a picture was made from. A frame's pixels buffer is part of the key,
// so a frame rebuilt in place is never taken for the one it was.
struct PictureKey {
  enum class Kind : int32_t { Turned, Slot };
  const Image* frame = nullptr;
  const uint8_t* pixels = nullptr;
  Kind kind = Kind::Turned;
  int32_t width = 0;
  int32_t height = 0;
  int32_t turn = 0;  // degrees 0..359 (Turned) or the slot (Slot)
  bool mirror = false;
  bool flip = false;
  bool operator==(const PictureKey&) const = default;
};

struct PictureKeyHash {
  size_t operator()(const PictureKey& key) const;
};

class PictureCache {
 public:
  explicit PictureCache(size_t budgetBytes) : budget_(budgetBytes) {}

  // The picture made for `key`, or null.
  std::shared_ptr<Image> Find(const PictureKey& key);
  // Keeps `picture` for `key`, replacing what was kept for it.
  void Keep(const PictureKey& key, std::shared_ptr<Image> picture);
  void Clear();
  // A picture dropped from the cache that nobody else held, for a new one to
  // be made in its storage: the smallest whose pixel buffer holds `bytes`,
  // else any; null when there is none. Pictures, list entries and index
  // nodes dropped are kept for reuse (a few of each), so that a cache in its
  // steady state allocates nothing.
  std::shared_ptr<Image> TakeSpare(size_t bytes);
  // Takes `picture` as a spare when nobody else holds it (a picture that
  // left the cache while still drawn, given back once it is not).
  void GiveSpare(std::shared_ptr<Image> picture);

  size_t Bytes() const { return bytes_; }
  uint64_t nHits = 0;
  uint64_t nMisses = 0;

 private:
  struct Entry {
    PictureKey key;
    std::shared_ptr<Image> picture;
    size_t bytes;
  };
  void Drop(std::list<Entry>::iterator at);

  using Index = std::unordered_map<PictureKey, std::list<Entry>::iterator, PictureKeyHash>;
  static constexpr size_t kSpares = 32;

  size_t budget_;
  size_t bytes_ = 0;
  std::list<Entry> order_;  // most recently used first
  Index index_;
  std::list<Entry> spareEntries_;                      // entries dropped, pictures taken out
  std::vector<Index::node_type> spareNodes_;           // index nodes dropped
  std::vector<std::shared_ptr<Image>> sparePictures_;  // oldest first
};
