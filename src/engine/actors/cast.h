#pragma once
// The cast: the show's actor instances in creation order, and the catalogue
// cursor from which instances take their actors in turn.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/actors/actor_instance.h"

class Image;

inline constexpr int kMaxActors = 512;

struct Cast {
  // Owned; entries 0 to nActors - 1 are in use.
  std::array<std::unique_ptr<ActorInstance>, kMaxActors> apActors;
  int32_t nActors = 0;
  // The actor the next instance takes when they are taken in turn.
  Image* pNextCatalogueEntry = nullptr;

  ActorInstance* operator[](int32_t i) const { return apActors[size_t(i)].get(); }
  // Adds an instance behind the others; false when the cast is full.
  [[nodiscard]] bool Add(std::unique_ptr<ActorInstance> instance) {
    if (nActors >= kMaxActors) return false;
    apActors[size_t(nActors++)] = std::move(instance);
    return true;
  }
  // The last instance, which plays the frame's sounds; null for none.
  ActorInstance* Last() const { return nActors ? (*this)[nActors - 1] : nullptr; }
  // Deletes every instance and forgets the cursor.
  void Reset() {
    for (auto& actor : apActors) actor.reset();
    nActors = 0;
    pNextCatalogueEntry = nullptr;
  }
};
