// Fuzz target: the hosts' reader of the state document (host/state_reader.h) against
// yyjson's parse of the whole document. The input builds a queue of hostile tracks
// (texts made of the document's own punctuation, escapes, controls, U+2028, long runs),
// loads it shuffled or not, edits it, and every member and entry the reader gives must
// equal the full parse's; then one byte of the document is changed, and the reader must
// refuse it or read every entry where it lay.
#include "../tests/state_reader_check.h"
#include "fuzz_support.h"

#include <algorithm>

namespace {

// Pieces a text is made of: each one is the document's own syntax or a text that a
// reader taking shortcuts could mistake for it.
const char *const k_pieces[] = {
    "{\"", "\"},{\"", "],\"", "\"", "\\", "\\\"", "\"}", "]}", "}", "{", "[", "]", ",", ":",
    "\"streamURL\":\"", ",\"title\":", "\"queue\":[", "null", "1.0", "\n", "\t", "\x01", "\x1f", "\x7f",
    "\xe2\x80\xa8", "\xe2\x80\xa9", "\xc3\xa9", "\xf0\x9f\x8e\xb5", "a", " ", "\\u0022", "\\n",
};

// Long runs share one budget per input, so that a document stays small enough to be
// read whole many times a second.
struct long_runs {
  size_t left = 16 * 1024;
};

std::string hostile_text(fuzz::byte_reader &in, long_runs &runs) {
  std::string out;
  int pieces = in.u8() % 12;
  for (int i = 0; i < pieces; i++) {
    uint8_t tag = in.u8();
    if (tag < 2 * std::size(k_pieces)) {
      out += k_pieces[tag % std::size(k_pieces)];
    } else if (tag < 240) {
      out += static_cast<char>(tag & 0x7f);  // any ASCII byte, NUL included (yyjson escapes it)
    } else {
      size_t length = std::min(static_cast<size_t>(in.u8()) * 128 + 1, runs.left);  // up to 16 KB in all
      out.append(length, "x\"\\"[tag % 3]);
      runs.left -= length;
    }
  }
  return out;
}

// A track as a host hands it in: hostile texts, some members left out.
std::string hostile_track(fuzz::byte_reader &in, long_runs &runs) {
  uint8_t shape = in.u8();
  yyjson_mut_doc *doc = yyjson_mut_doc_new(nullptr);
  yyjson_mut_val *track = yyjson_mut_obj(doc);
  yyjson_mut_doc_set_root(doc, track);
  std::string url = hostile_text(in, runs) + "u";  // a stream URL is never empty
  std::string title = hostile_text(in, runs), artist = hostile_text(in, runs), artwork = hostile_text(in, runs);
  yyjson_mut_obj_add_strncpy(doc, track, "streamURL", url.data(), url.size());
  if (shape & 1) yyjson_mut_obj_add_strncpy(doc, track, "title", title.data(), title.size());
  if (shape & 2) yyjson_mut_obj_add_strncpy(doc, track, "artist", artist.data(), artist.size());
  if (shape & 4) yyjson_mut_obj_add_strncpy(doc, track, "artworkURL", artwork.data(), artwork.size());
  static const double k_durations[] = {0.0, 1.5, 100.0, 1e300, 5e-324, 123456789.125, 0.1, 1e21};
  if (shape & 8) yyjson_mut_obj_add_real(doc, track, "duration", k_durations[(shape >> 4) % 8]);
  char *text = yyjson_mut_write(doc, 0, nullptr);
  std::string out = text != nullptr ? text : "{}";
  free(text);
  yyjson_mut_doc_free(doc);
  return out;
}

void check(const pbq_queue *q, fuzz::byte_reader &in) {
  char *text = pbq_state_json(q);
  FUZZ_CHECK(text != nullptr);
  std::string document = text;
  pbq_free(text);
  std::string d = state_reader_check::disagreement(document);
  if (!d.empty()) fprintf(stderr, "reader: %s\n", d.c_str());
  FUZZ_CHECK(d.empty());
  size_t at = in.u32();
  char byte = static_cast<char>(in.u8());
  d = state_reader_check::corrupted_disagreement(document, at, byte);
  if (!d.empty()) fprintf(stderr, "reader: %s (byte %zu made %d)\n", d.c_str(), at % document.size(), byte);
  FUZZ_CHECK(d.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::byte_reader in(data, size);
  long_runs runs;
  pbq_queue *q = pbq_create();
  FUZZ_CHECK(q != nullptr);
  uint8_t setup = in.u8();
  int count = in.u8() % 48;
  std::string tracks = "[";
  for (int i = 0; i < count; i++) {
    if (i > 0) tracks += ',';
    tracks += hostile_track(in, runs);
  }
  tracks += "]";
  pbq_set_shuffle(q, setup & 1, in.u64());
  pbq_set_tracks_json(q, tracks.c_str(), in.index(), in.u64());
  check(q, in);
  // Edits that change the queue's order and the members before it, then the document
  // they leave.
  for (int step = 0; step < 8 && !in.empty(); step++) {
    switch (in.u8() % 9) {
      case 0: pbq_set_shuffle(q, in.u8() & 1, in.u64()); break;
      case 1: pbq_play_next_json(q, hostile_track(in, runs).c_str()); break;
      case 2: pbq_add_to_queue_json(q, hostile_track(in, runs).c_str()); break;
      case 3: pbq_move_up_next(q, in.index(), in.index()); break;
      case 4: pbq_jump(q, in.index()); break;
      case 5: pbq_next(q); break;
      case 6: pbq_set_rate(q, in.rate()); break;
      case 7: pbq_set_repeat(q, in.u8() % 3); break;
      default: pbq_set_sleep_timer(q, in.u8() % 3, in.clock(), in.clock()); break;
    }
  }
  check(q, in);
  pbq_destroy(q);
  return 0;
}
