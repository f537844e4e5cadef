#pragma once
// UpdateRectList: the places to restore from the backdrop and copy to the
// screen this frame. A rectangle queued in one frame is flushed in that frame
// and once more in the next, so a sprite's old place is erased after it left.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/rect.h"

// The merge pass over a flush list, entry by entry as it is defined: entry i
// against entries 1 .. n - 1 in order, values as they stand at that moment;
// both members of a pair whose bounding box is smaller than the two together
// become that box. Quadratic; the reference the grid pass is held to.
void MergePassPairwise(std::vector<Rect>& entries);

// Scratch space of the grid pass, kept from frame to frame so that the steady
// state allocates nothing.
struct MergeGrid {
  struct Group {
    Rect box;
    std::vector<uint32_t> members;  // in index order
    uint32_t seen = 0;
    bool unfiled = false;  // dropped from some cells while it had no members
  };
  std::vector<Group> groups;
  size_t groupCount = 0;
  std::vector<uint32_t> table;    // box to group, open addressing
  std::vector<uint32_t> groupOf;  // per entry
  std::vector<std::vector<uint32_t>> cells;
  std::vector<uint32_t> big;
  std::vector<std::pair<uint32_t, uint32_t>> heap;  // (member, group)
  std::vector<uint32_t> parked;
  std::vector<uint32_t> order;
};

// The same pass with the same result, entry for entry: only pairs that
// overlap can merge, so each entry meets just the entries that share a grid
// cell with it, in index order.
void MergePassGrid(std::vector<Rect>& entries, MergeGrid& grid);

// The duplicate pass: every entry equal to an earlier one becomes (0, 0, 0, 0).
void EmptyDuplicates(std::vector<Rect>& entries, MergeGrid& grid);

class UpdateRectList {
 public:
  // Queues a rectangle for this frame.
  void AddUpdateRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Builds this frame's flush list: last frame's and this frame's rectangles,
  // one merge pass, one duplicate pass.
  void MergeUpdateRects();
  // Empties the flush list.
  void FreeFlush();
  // Appends a copy of `rect` to the flush list directly (the first frame).
  void AppendFlush(const Rect& rect);

  // The lists grow past 512 entries instead of overflowing; the counts mirror
  // the sizes. They keep their room from frame to frame.
  std::vector<Rect> apFlush;
  std::vector<Rect> arcPrevious;
  std::vector<Rect> arcPending;
  int32_t nFlush = 0;
  int32_t nPrevious = 0;
  int32_t nPending = 0;

 private:
  MergeGrid grid_;
};
