// The order and pass count of the sort tool's bubble sort, without its
// quadratic running time.
//
// The bubble sort compares neighbours over the whole range in every pass and
// exchanges them only when the left key is greater, until a pass exchanges
// nothing. Its result is therefore the stable ascending order, and in every
// pass each record that has a greater key somewhere before it moves one place
// towards the front; so the passes are one more than the largest distance any
// record moves towards the front.
#ifndef DBORDER_BUBBLE_ORDER_H_
#define DBORDER_BUBBLE_ORDER_H_

#include <array>
#include <cstdint>
#include <vector>

namespace sono {

// Manufacturer then ModelNumber, both blank-filled to 20 bytes, compared byte
// by byte as unsigned values.
using SortKey = std::array<uint8_t, 40>;

struct BubbleOrder {
  std::vector<int> order;  // indices into the keys, in sorted order
  int passes = 1;          // an empty or one-key list still takes one pass
};

BubbleOrder OrderLikeBubbleSort(const std::vector<SortKey>& keys);

}  // namespace sono

#endif  // DBORDER_BUBBLE_ORDER_H_
