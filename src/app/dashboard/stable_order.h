// Stable sorting of large records through a permutation, so that each record moves once
// instead of at every step of the sort.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

namespace app::dashboard {

// Reorders `items` stably by `less`, a strict weak order on positions into `items` as they
// stood before the call (it may read `items` and any keys kept parallel to them).
template <class T, class Less>
void stable_sort_by_position(std::vector<T>& items, Less less) {
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), less);
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

}  // namespace app::dashboard
