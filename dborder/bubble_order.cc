#include "dborder/bubble_order.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace sono {

BubbleOrder OrderLikeBubbleSort(const std::vector<SortKey>& keys) {
  BubbleOrder result;
  result.order.resize(keys.size());
  std::iota(result.order.begin(), result.order.end(), 0);
  std::stable_sort(result.order.begin(), result.order.end(), [&keys](int a, int b) {
    // memcmp compares as unsigned char, as the sort tool does.
    return std::memcmp(keys[a].data(), keys[b].data(), keys[a].size()) < 0;
  });
  int longest_move = 0;
  for (int position = 0; position < static_cast<int>(result.order.size()); ++position) {
    longest_move = std::max(longest_move, result.order[position] - position);
  }
  result.passes = longest_move + 1;
  return result;
}

}  // namespace sono
