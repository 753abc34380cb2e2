// The state document: everything the host draws, as one compact JSON text written
// directly into one block, walking the play queue once.
#include <cstdlib>

#include "documents.h"
#include "engine.h"
#include "prefetch.h"

namespace {

// The members before "queue" without the current track: keys, 5 numbers, 3 booleans.
constexpr uint64_t k_head_bound = 160 + 5 * k_max_number_text;

char *put_bool(char *out, bool value) { return value ? put_literal(out, "true") : put_literal(out, "false"); }

// Grows the block [*text, *end) so that `needed` more bytes fit after `at`, and
// returns where `at` now lies, or null when memory ran out (the block is then
// unchanged). The block is sized from the store's bound up front, so this only runs if
// that bound were ever short.
char *grow(char **text, char **end, char *at, uint64_t needed) {
  auto used = static_cast<uint64_t>(at - *text);
  uint64_t size = (used + needed) * 2;
  auto *grown = static_cast<char *>(realloc_array(*text, size, 1));
  if (grown == nullptr) return nullptr;
  *text = grown;
  *end = grown + size;
  return grown + used;
}

}  // namespace

extern "C" char *pbq_state_json(const pbq_queue *q) {
  if (q == nullptr) return nullptr;
  if (q->layout_wanted) {
    // The first document after a shuffle lays a long queue out in play order, paying
    // its random walk over the pool once: every later document, one per change in a
    // host, then reads memory front to back. The handle is the host's own (one thread
    // at a time), never a constant object; what a document shows does not change.
    auto *laid_out = const_cast<pbq_queue *>(q);
    laid_out->layout_wanted = false;
    if (q->queue.count >= k_layout_min_entries) lay_out_in_play_order(laid_out);
  }
  bool current_exists = has_current(q);
  const track_rec *current = current_exists ? &queue_entry(q, static_cast<uint64_t>(q->current)) : nullptr;
  // Every queue entry names a different live record, so the live records' bound
  // covers the queue, one comma each included.
  uint64_t bound = k_head_bound + (current != nullptr ? record_text_bound(*current) : 8) +
                   q->store.live_text_bound + 16;
  if (bound > SIZE_MAX) return nullptr;
  auto *text = static_cast<char *>(malloc(static_cast<size_t>(bound)));
  if (text == nullptr) return nullptr;
  char *end = text + bound;
  char *at = text;

  at = put_literal(at, "{\"currentIndex\":");
  at = put_int(at, q->current);
  at = put_literal(at, ",\"queueCount\":");
  at = put_uint(at, q->queue.count);
  at = put_literal(at, ",\"upNextCount\":");
  at = put_uint(at, up_next_count(q));
  at = put_literal(at, ",\"repeatMode\":");
  at = put_int(at, q->repeat_mode);
  at = put_literal(at, ",\"isShuffled\":");
  at = put_bool(at, q->shuffle != 0);
  at = put_literal(at, ",\"playbackRate\":");
  at = put_real(at, static_cast<double>(q->rate));
  at = put_literal(at, ",\"sleepMode\":");
  at = put_int(at, q->sleep_mode);
  at = put_literal(at, ",\"hasNext\":");
  at = put_bool(at, has_next(q));
  at = put_literal(at, ",\"hasPrevious\":");
  at = put_bool(at, has_previous(q));
  at = put_literal(at, ",\"currentTrack\":");
  at = current != nullptr ? put_track_object(at, *current) : put_literal(at, "null");
  at = put_literal(at, ",\"queue\":[");
  assert(at <= end);

  const play_queue &queue = q->queue;
  const track_rec *recs = q->store.recs;
  uint64_t count = queue.count;
  const uint64_t room_per_entry = q->store.max_text_bound + 4;
  for (uint64_t i = 0; i < count; i++) {
    // A queue out of pool order visits the pool out of order: fetch ahead of the walk.
    if (i + k_record_lookahead < count) __builtin_prefetch(&recs[queue_id(queue, i + k_record_lookahead)]);
    if (i + k_string_lookahead < count) prefetch_strings(recs[queue_id(queue, i + k_string_lookahead)]);
    const track_rec &rec = record_at(q, queue_id(queue, i));
    // Room checked against the largest record, not this one: reading the record's
    // lengths before writing it slowed the walk by a third.
    if (static_cast<uint64_t>(end - at) < room_per_entry && (at = grow(&text, &end, at, room_per_entry)) == nullptr) {
      free(text);
      return nullptr;
    }
    if (i > 0) *at++ = ',';
    at = put_track_object(at, rec);
  }
  at = put_literal(at, "]}");
  // The store's bound covers the whole text; grow only guards it.
  assert(at < end);
  *at = '\0';

  // The bound counts every number at its longest, so there is always slack to give
  // back; shrinking a block in place costs next to nothing.
  auto *fitted = static_cast<char *>(realloc(text, static_cast<size_t>(at - text) + 1));
  return fitted != nullptr ? fitted : text;
}
