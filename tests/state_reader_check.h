// host/state_reader.h against yyjson's parse of the whole document: every member
// before "queue" (its text, its decoded value, the prefix), every entry read forward,
// backward, by windows and past the count. Shared by the unit test (the light-read
// table) and the fuzz target (hostile queues). Each returns "" when all agrees, else
// what disagreed first.
#pragma once

#include <yyjson.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "state_reader.h"

namespace state_reader_check {

inline const char *const k_member_names[STATE_MEMBER_COUNT] = {
    "currentIndex", "queueCount", "upNextCount", "repeatMode",  "isShuffled",
    "playbackRate", "sleepMode",  "hasNext",     "hasPrevious", "currentTrack"};
inline const char *const k_track_names[STATE_TRACK_MEMBER_COUNT] = {"streamURL", "title", "artist", "artworkURL",
                                                                    "duration"};

// Whether `piece` of `text`, parsed alone, equals `expected`.
inline bool piece_equals(const std::string &text, state_span piece, yyjson_val *expected) {
  if (piece.start > piece.end || piece.end > text.size()) return false;
  yyjson_doc *doc = yyjson_read(text.data() + piece.start, piece.end - piece.start, 0);
  bool same = doc != nullptr && yyjson_equals(yyjson_doc_get_root(doc), expected);
  yyjson_doc_free(doc);
  return same;
}

// Whether the members of a track, as the reader found them, equal the parsed object's,
// with the same names in the same order.
inline bool track_equals(const std::string &text, const state_track &track, yyjson_val *expected) {
  if (!yyjson_is_obj(expected) || yyjson_obj_size(expected) != STATE_TRACK_MEMBER_COUNT) return false;
  yyjson_obj_iter it = yyjson_obj_iter_with(expected);
  for (int k = 0; k < STATE_TRACK_MEMBER_COUNT; k++) {
    yyjson_val *key = yyjson_obj_iter_next(&it);
    if (!yyjson_equals_str(key, k_track_names[k])) return false;
    if (!piece_equals(text, track.member[k], yyjson_obj_iter_get_val(key))) return false;
  }
  return true;
}

inline bool same_span(state_span a, state_span b) { return a.start == b.start && a.end == b.end; }

inline bool same_track(const state_track &a, const state_track &b) {
  for (int k = 0; k < STATE_TRACK_MEMBER_COUNT; k++) {
    if (!same_span(a.member[k], b.member[k])) return false;
  }
  return true;
}

// Entry i read again (backward, from a checkpoint) or in a window: where the first
// forward walk found it, which was checked against the parse.
struct found {
  state_span span;
  state_track track;
};

inline std::string window_disagreement(state_reader &r, const std::vector<found> &forward, uint64_t first,
                                       uint64_t n) {
  state_span span;
  std::vector<state_track> tracks(n);
  std::string where = "window " + std::to_string(first) + "+" + std::to_string(n);
  if (state_reader_entries(&r, first, n, &span, tracks.data()) != STATE_READ_OK) return where + ": status";
  if (span.start != forward[first].span.start || span.end != forward[first + n - 1].span.end) return where + ": text";
  for (uint64_t k = 0; k < n; k++) {
    if (!same_track(tracks[k], forward[first + k].track)) return where + ": members of " + std::to_string(first + k);
  }
  return "";
}

// A well-formed document (from pbq_state_json): the reader's every answer equals yyjson's.
inline std::string disagreement(const std::string &text) {
  yyjson_doc *doc = yyjson_read(text.data(), text.size(), 0);
  if (doc == nullptr) return "yyjson cannot read the document";
  struct guard {
    yyjson_doc *doc;
    ~guard() { yyjson_doc_free(doc); }
  } g{doc};
  yyjson_val *root = yyjson_doc_get_root(doc);
  state_reader r;
  if (state_reader_open(&r, text.data(), text.size()) != STATE_READ_OK) return "open refused";

  // The members before "queue": their names in order, their texts, their values.
  if (yyjson_obj_size(root) != STATE_MEMBER_COUNT + 1) return "member count";
  yyjson_obj_iter it = yyjson_obj_iter_with(root);
  for (int k = 0; k < STATE_MEMBER_COUNT; k++) {
    yyjson_val *key = yyjson_obj_iter_next(&it);
    if (!yyjson_equals_str(key, k_member_names[k])) return std::string("member order at ") + k_member_names[k];
    if (!piece_equals(text, r.members[k], yyjson_obj_iter_get_val(key))) return std::string("member ") + k_member_names[k];
  }
  if (!yyjson_equals_str(yyjson_obj_iter_next(&it), "queue")) return "queue not last";
  yyjson_val *current = yyjson_obj_get(root, "currentTrack");
  if (r.current_index != yyjson_get_sint(yyjson_obj_get(root, "currentIndex"))) return "currentIndex value";
  if (r.queue_count != yyjson_get_uint(yyjson_obj_get(root, "queueCount"))) return "queueCount value";
  if (r.up_next_count != yyjson_get_uint(yyjson_obj_get(root, "upNextCount"))) return "upNextCount value";
  if (r.repeat_mode != yyjson_get_sint(yyjson_obj_get(root, "repeatMode"))) return "repeatMode value";
  if ((r.is_shuffled != 0) != yyjson_get_bool(yyjson_obj_get(root, "isShuffled"))) return "isShuffled value";
  double rate = yyjson_get_num(yyjson_obj_get(root, "playbackRate"));
  if (std::memcmp(&r.playback_rate, &rate, sizeof rate) != 0) return "playbackRate value";
  if (r.sleep_mode != yyjson_get_sint(yyjson_obj_get(root, "sleepMode"))) return "sleepMode value";
  if ((r.has_next != 0) != yyjson_get_bool(yyjson_obj_get(root, "hasNext"))) return "hasNext value";
  if ((r.has_previous != 0) != yyjson_get_bool(yyjson_obj_get(root, "hasPrevious"))) return "hasPrevious value";
  if ((r.has_current_track != 0) != yyjson_is_obj(current)) return "has_current_track";
  if (r.has_current_track && !track_equals(text, r.current_track, current)) return "currentTrack members";

  // The prefix, closed, is the document less its queue.
  std::string prefix = text.substr(0, r.prefix_end) + "}";
  yyjson_doc *head = yyjson_read(prefix.data(), prefix.size(), 0);
  bool head_same = head != nullptr && yyjson_obj_size(yyjson_doc_get_root(head)) == STATE_MEMBER_COUNT;
  yyjson_doc_free(head);
  if (!head_same) return "prefix";

  // Every entry forward, then backward (each from a checkpoint), then windows.
  std::vector<yyjson_val *> queue;
  yyjson_arr_iter entries = yyjson_arr_iter_with(yyjson_obj_get(root, "queue"));
  while (yyjson_val *entry = yyjson_arr_iter_next(&entries)) queue.push_back(entry);
  uint64_t n = queue.size();
  if (r.queue_count != n) return "queueCount against the queue";
  std::vector<found> forward(n);
  for (uint64_t i = 0; i < n; i++) {
    std::string where = "entry " + std::to_string(i);
    if (state_reader_entry(&r, i, &forward[i].span, &forward[i].track) != STATE_READ_OK) return where + ": status";
    if (!piece_equals(text, forward[i].span, queue[i])) return where + ": text";
    if (!track_equals(text, forward[i].track, queue[i])) return where + ": members";
    // The entries' texts joined by commas are the queue's text.
    if (i > 0 && forward[i].span.start != forward[i - 1].span.end + 1) return where + ": not after the one before";
  }
  for (uint64_t i = n; i-- > 0;) {
    found again;
    if (state_reader_entry(&r, i, &again.span, &again.track) != STATE_READ_OK ||
        !same_span(again.span, forward[i].span) || !same_track(again.track, forward[i].track))
      return "backward entry " + std::to_string(i);
  }
  if (n > 0) {
    const uint64_t windows[][2] = {{0, n}, {n > 20 ? n - 20 : 0, n > 20 ? 20 : n}, {n / 2, n - n / 2}, {0, 1}};
    for (const auto &w : windows) {
      std::string d = window_disagreement(r, forward, w[0], w[1]);
      if (!d.empty()) return d;
    }
  }
  state_span span;
  if (state_reader_entry(&r, n, &span, nullptr) != STATE_READ_OUT_OF_RANGE) return "entry at the count";
  if (n > 0 && state_reader_entries(&r, 0, n + 1, &span, nullptr) != STATE_READ_OUT_OF_RANGE) return "window past the count";
  if (n > 0 && state_reader_entries(&r, 0, 0, &span, nullptr) != STATE_READ_OUT_OF_RANGE) return "empty window";
  return "";
}

// The document with one byte changed: the reader refuses it, or each answer it gives
// lies where it lay in `text` (a changed byte inside a string is for the parser of the
// piece to judge). One change is let through, as state_find_next_entry_ says: an
// entry's opening '{' changed shifts the entries after it, which must then still be
// whole entries of `text`, until the count check refuses at the end.
inline std::string corrupted_disagreement(const std::string &text, size_t at, char byte) {
  state_reader good;
  if (state_reader_open(&good, text.data(), text.size()) != STATE_READ_OK) return "open refused the original";
  at %= text.size();
  std::string changed = text;
  changed[at] = byte;
  state_reader r;
  if (state_reader_open(&r, changed.data(), changed.size()) != STATE_READ_OK) return "";
  for (int k = 0; k < STATE_MEMBER_COUNT; k++) {
    if (!same_span(r.members[k], good.members[k])) return std::string("corrupted: member ") + k_member_names[k] + " moved";
  }
  if (r.prefix_end != good.prefix_end) return "corrupted: prefix moved";
  std::vector<state_span> truth(good.queue_count);
  bool opening_changed = false;
  for (uint64_t i = 0; i < good.queue_count; i++) {
    if (state_reader_entry(&good, i, &truth[i], nullptr) != STATE_READ_OK) return "original entry refused";
    opening_changed = opening_changed || (i > 0 && truth[i].start == at && byte != '{');
  }
  uint64_t n = r.queue_count < good.queue_count ? r.queue_count : good.queue_count;
  for (uint64_t i = 0; i < r.queue_count; i++) {
    state_span span;
    if (state_reader_entry(&r, i, &span, nullptr) != STATE_READ_OK) continue;
    std::string where = "corrupted at " + std::to_string(at) + ": entry " + std::to_string(i);
    // A changed count is seen where the walk meets the last entry it counts.
    if (r.queue_count != good.queue_count && i + 1 == r.queue_count) return where + ": count not checked";
    if (i < n && same_span(span, truth[i])) continue;
    bool whole = false;
    for (uint64_t j = i; opening_changed && j < good.queue_count; j++) whole = whole || same_span(span, truth[j]);
    if (!whole) return where + " moved";
  }
  return "";
}

}  // namespace state_reader_check
