// Fetching records and their strings ahead of a walk in play order, which in a
// shuffled queue visits a random record and a random stretch of the text at every
// step: the layout's copy, which puts the records in play order once, and the state
// document's walk, for the queues the layout leaves as they are (a short one, entries
// added since, a layout that found no memory). Internal to the library.
#pragma once

#include <cstdint>

#include "model.h"

// How far ahead in play order the records, then their strings, are fetched; fetched
// this far ahead, both have arrived by the time the walk gets there (at 16 and 8
// entries ahead the state document's walk still waited on most of them).
constexpr uint64_t k_record_lookahead = 64;
constexpr uint64_t k_string_lookahead = 32;

// The longest stretch from the stream URL to the last string that is fetched line by
// line; strings lying further apart are fetched at their starts only.
constexpr uintptr_t k_compact_strings = 512;

// Fetches a record's strings. A loaded record's strings lie together in the text, in
// member order (an added record's in its own block, likewise): every line from the
// stream URL to the end of the last string is fetched, since a string's start alone
// misses the lines it runs on into.
[[gnu::always_inline]] inline void prefetch_strings(const track_rec &rec) {
  auto first = reinterpret_cast<uintptr_t>(rec.stream_url) & ~(k_cache_line - 1);
  auto last = rec.artwork_url != nullptr ? reinterpret_cast<uintptr_t>(rec.artwork_url) + rec.artwork_url_len
                                         : reinterpret_cast<uintptr_t>(rec.artist) + rec.artist_len;
  if (last > first && last - first <= k_compact_strings) {
    for (uintptr_t line = first; line < last; line += k_cache_line) __builtin_prefetch(reinterpret_cast<const void *>(line));
    return;
  }
  __builtin_prefetch(rec.stream_url);
  __builtin_prefetch(rec.title);
  __builtin_prefetch(rec.artist);
  if (rec.artwork_url != nullptr) __builtin_prefetch(rec.artwork_url);
}
