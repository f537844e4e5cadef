#include "engine/display/picture_cache.h"

#include <functional>

size_t PictureKeyHash::operator()(const PictureKey& key) const {
  size_t h = std::hash<const void*>()(key.frame);
  auto mix = [&h](uint64_t v) { h ^= size_t(v * 0x9E3779B97F4A7C15ull) + (h << 6) + (h >> 2); };
  mix(uint64_t(reinterpret_cast<uintptr_t>(key.pixels)));
  mix(uint64_t(key.kind));
  mix(uint64_t(uint32_t(key.width)));
  mix(uint64_t(uint32_t(key.height)));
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
  order_.splice(order_.begin(), order_, found->second);
  return found->second->picture;
}

void PictureCache::Keep(const PictureKey& key, std::shared_ptr<Image> picture) {
  if (!picture) return;
  if (const auto found = index_.find(key); found != index_.end()) Drop(found->second);
  const size_t bytes = picture->nPixelBytes + sizeof(Image);
  if (bytes > budget_) return;
  while (bytes_ + bytes > budget_ && !order_.empty()) Drop(std::prev(order_.end()));
  order_.push_front(Entry{key, std::move(picture), bytes});
  index_[key] = order_.begin();
  bytes_ += bytes;
}

void PictureCache::Clear() {
  index_.clear();
  order_.clear();
  bytes_ = 0;
}

void PictureCache::Drop(std::list<Entry>::iterator at) {
  bytes_ -= at->bytes;
  index_.erase(at->key);
  order_.erase(at);
}
