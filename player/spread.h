// Where the entries arriving while shuffle is on go: each to a random place among
// those still to play, for the whole batch at once in one sweep of the play order.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace player {

// The moves (from, to: places in up next) that spread the last `arriving` of
// `up_next` entries to random places, the others keeping their order.
// `random_below(n)` draws uniformly from 0..n-1. The places are a uniformly random
// set of `arriving` of the `up_next` places, taken in ascending order, each filled
// by moving the last entry there; with the batch itself in a uniformly random order
// (shuffled before it is appended), every order of the old and the new entries that
// keeps the old ones' order is equally likely, as when each entry is put at a random
// place as it arrives. At most `arriving` moves, and a play order kept as a gap
// buffer sweeps its gap forward once: O(up_next + arriving) in all.
std::vector<std::pair<int32_t, int32_t>> spread_moves(int32_t up_next, int32_t arriving,
                                                      const std::function<int32_t(int32_t)> &random_below);

}  // namespace player
