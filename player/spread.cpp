// A uniformly random set of places (Floyd's sampling), then one move per place.
#include "spread.h"

#include <algorithm>
#include <unordered_set>

namespace player {

std::vector<std::pair<int32_t, int32_t>> spread_moves(int32_t up_next, int32_t arriving,
                                                      const std::function<int32_t(int32_t)> &random_below) {
  std::vector<std::pair<int32_t, int32_t>> moves;
  if (arriving <= 0 || up_next <= 1 || arriving > up_next) return moves;
  // Every set of `arriving` places out of `up_next` equally likely, in O(arriving).
  std::unordered_set<int32_t> chosen;
  std::vector<int32_t> places;
  places.reserve(static_cast<size_t>(arriving));
  for (int32_t j = up_next - arriving; j < up_next; j++) {
    int32_t t = random_below(j + 1);
    int32_t place = chosen.insert(t).second ? t : j;
    if (place == j) chosen.insert(j);
    places.push_back(place);
  }
  std::sort(places.begin(), places.end());
  for (int32_t i = 0; i < arriving; i++) {
    int32_t remaining = arriving - i;
    // The places left are the last ones: the entries not yet moved are there already.
    if (places[static_cast<size_t>(i)] == up_next - remaining) break;
    moves.emplace_back(up_next - 1, places[static_cast<size_t>(i)]);
  }
  return moves;
}

}  // namespace player
