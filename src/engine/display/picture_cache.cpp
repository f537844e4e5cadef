/*
 * Keeps finished pictures in a list ordered by use, with a hash index from key to list position. A
 * find moves its entry to the front, and a keep evicts from the back until the new picture fits
 * the budget. Dropped pictures, list entries and index nodes go to spare pools, whose memory is
 * not counted in `bytes_`.
 */
#include "engine/display/picture_cache.h"

#include <functional>

size_t PictureKeyHash::operator()(const PictureKey& key) const {
  size_t h = std::hash<const void*>()(key.frame);
  auto mix = [&h](uint64_t v) { h ^= size_t(v * 0x9E3779B97F4A7C15ull) + (h << 6) + (h >> 2); };
  mix(uint64_t(reinterpret_cast<uintptr_t>(key.pixels)));
  mix(uint64_t(key.kind));
  mix(uint64_t(uint32_t(key.width)));
  mix(uint64_t(uint32_t(key.height)));
  // Turn 90, mirrored and not flipped, packs to 90 * 4 + 2 = 362.
  mix(uint64_t(uint32_t(key.turn)) << 2 | uint64_t(key.mirror) << 1 | uint64_t(key.flip));
  return h;
}

std::shared_ptr<Image> PictureCache::Find(const PictureKey& key) {
  const auto found = index_.find(key);
  if (found == index_.end()) {
    ++nMisses;
    return nullptr;
  }
  ++nHits;
  // Splicing relinks the node without moving it, so the iterator in the index stays valid.
  order_.splice(order_.begin(), order_, found->second);
  return found->second->picture;
}

void PictureCache::Keep(const PictureKey& key, std::shared_ptr<Image> picture) {
  if (!picture) return;
  if (const auto found = index_.find(key); found != index_.end()) Drop(found->second);
  const size_t bytes = picture->pixels.Bytes() + sizeof(Image);
  // The old picture for the key is already gone here, so an oversized replacement leaves the key
  // with none.
  if (bytes > budget_) return;
  while (bytes_ + bytes > budget_ && !order_.empty()) Drop(std::prev(order_.end()));
  if (!spareEntries_.empty()) {
    order_.splice(order_.begin(), spareEntries_, spareEntries_.begin());
    order_.front() = Entry{key, std::move(picture), bytes};
  } else {
    order_.push_front(Entry{key, std::move(picture), bytes});
  }
  if (!spareNodes_.empty()) {
    Index::node_type node = std::move(spareNodes_.back());
    spareNodes_.pop_back();
    node.key() = key;
    node.mapped() = order_.begin();
    index_.insert(std::move(node));
  } else {
    index_[key] = order_.begin();
  }
  bytes_ += bytes;
}

void PictureCache::Clear() {
  index_.clear();
  order_.clear();
  spareEntries_.clear();
  spareNodes_.clear();
  sparePictures_.clear();
  bytes_ = 0;
}

std::shared_ptr<Image> PictureCache::TakeSpare(size_t bytes) {
  if (sparePictures_.empty()) return nullptr;
  size_t chosen = 0;
  for (size_t i = 0; i < sparePictures_.size(); ++i) {
    const size_t have = sparePictures_[i]->pixels.Bytes();
    const size_t best = sparePictures_[chosen]->pixels.Bytes();
    // For 100 bytes, spares of 50, 300 and 120 choose 300, then 120; if none is large enough, the
    // oldest is taken.
    if (have >= bytes && (best < bytes || have < best)) chosen = i;
  }
  std::shared_ptr<Image> spare = std::move(sparePictures_[chosen]);
  sparePictures_.erase(sparePictures_.begin() + ptrdiff_t(chosen));
  return spare;
}

void PictureCache::GiveSpare(std::shared_ptr<Image> picture) {
  // The count includes this parameter, so a caller must move its own pointer in.
  if (!picture || picture.use_count() != 1) return;
  if (sparePictures_.size() == kSpares) sparePictures_.erase(sparePictures_.begin());
  if (sparePictures_.capacity() < kSpares) sparePictures_.reserve(kSpares);
  sparePictures_.push_back(std::move(picture));
}

void PictureCache::Drop(std::list<Entry>::iterator at) {
  // Subtracts the size recorded by Keep, so the total balances even if the picture's buffer has
  // changed since.
  bytes_ -= at->bytes;
  // Must come before the entry is recycled or erased, because the lookup reads its key.
  Index::node_type node = index_.extract(at->key);
  if (!node.empty() && spareNodes_.size() < kSpares) spareNodes_.push_back(std::move(node));
  // A picture still drawn somewhere stays its holder's alone.
  GiveSpare(std::move(at->picture));
  if (spareEntries_.size() < kSpares)
    spareEntries_.splice(spareEntries_.begin(), order_, at);
  else
    order_.erase(at);
}
