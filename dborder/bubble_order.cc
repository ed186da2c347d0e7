#include "dborder/bubble_order.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace sono {

namespace {

// A key as five big-endian words: comparing them in turn orders keys as
// comparing their bytes as unsigned values does, in a few instructions.
using Words = std::array<uint64_t, 5>;

Words ToWords(const SortKey& key) {
  Words words;
  for (size_t w = 0; w < words.size(); ++w) {
    uint64_t v = 0;
    for (size_t b = 0; b < 8; ++b) v = (v << 8) | key[w * 8 + b];
    words[w] = v;
  }
  return words;
}

}  // namespace

BubbleOrder OrderLikeBubbleSort(const std::vector<SortKey>& keys) {
  BubbleOrder result;
  std::vector<Words> words(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) words[i] = ToWords(keys[i]);
  result.order.resize(keys.size());
  std::iota(result.order.begin(), result.order.end(), 0);
  std::stable_sort(result.order.begin(), result.order.end(),
                   [&words](int a, int b) { return words[a] < words[b]; });
  int longest_move = 0;
  for (int position = 0; position < static_cast<int>(result.order.size()); ++position) {
    longest_move = std::max(longest_move, result.order[position] - position);
  }
  result.passes = longest_move + 1;
  return result;
}

}  // namespace sono
