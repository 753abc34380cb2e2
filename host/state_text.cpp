// The light read of the state document: state_reader finds and checks the members
// before "queue" and each entry asked for; what is shown is then decoded by yyjson
// from its own piece of text (the current track, each entry).
#include "state_text.h"

#include <yyjson.h>

#include <cstring>

namespace cli {

namespace {

// The text of a string member, its length taken from yyjson so it needs no terminator; empty when
// the member is missing or not a string.
std::string string_member(yyjson_val *obj, const char *key) {
  yyjson_val *v = yyjson_obj_get(obj, key);
  return yyjson_is_str(v) ? std::string(yyjson_get_str(v), yyjson_get_len(v)) : std::string();
}

// The span's start and end are offsets into the whole document; the piece views that text, so it
// lives only as long as the text does.
std::string_view piece(std::string_view text, state_span span) {
  return text.substr(span.start, span.end - span.start);
}

}  // namespace

track_info read_track_text(std::string_view json) {
  // The piece is read by its length alone, so it need not end in a NUL; a duration that is missing
  // or not a number reads 0, as yyjson_get_num gives 0 for any other value.
  yyjson_doc *doc = yyjson_read(json.data(), json.size(), 0);
  yyjson_val *obj = yyjson_doc_get_root(doc);
  track_info t;
  t.url = string_member(obj, "streamURL");
  t.title = string_member(obj, "title");
  t.artist = string_member(obj, "artist");
  t.artwork = string_member(obj, "artworkURL");
  t.duration = yyjson_get_num(yyjson_obj_get(obj, "duration"));
  yyjson_doc_free(doc);
  return t;
}

state_text state_text::of(const pbq_queue *q) {
  state_text s;
  // When the library gives no document, text_ stays empty and ok_ false, so head() keeps its
  // defaults and entry() gives nothing.
  s.owned_.reset(pbq_state_json(q));
  if (s.owned_ != nullptr) {
    s.text_ = s.owned_.get();
    s.read_head();
  }
  return s;
}

state_text state_text::parse(std::string_view json) {
  state_text s;
  // The copy lives on the heap and belongs to this object, so text_ and reader_ still point at it
  // after s is moved out.
  s.copied_ = std::make_unique<char[]>(json.size() + 1);
  std::memcpy(s.copied_.get(), json.data(), json.size());
  s.copied_[json.size()] = '\0';
  s.text_ = std::string_view(s.copied_.get(), json.size());
  s.read_head();
  return s;
}

std::string_view state_text::text() const { return text_; }

void state_text::read_head() {
  ok_ = state_reader_open(&reader_, text_.data(), text_.size()) == STATE_READ_OK;
  if (!ok_) return;
  head_.current = reader_.current_index;
  head_.count = reader_.queue_count;
  head_.up_next = reader_.up_next_count;
  head_.repeat = reader_.repeat_mode;
  head_.shuffled = reader_.is_shuffled != 0;
  head_.rate = reader_.playback_rate;
  head_.sleep = reader_.sleep_mode;
  head_.has_next = reader_.has_next != 0;
  head_.has_previous = reader_.has_previous != 0;
  if (reader_.has_current_track) {
    head_.current_track = read_track_text(piece(text_, reader_.members[STATE_CURRENT_TRACK]));
  }
}

std::optional<std::string_view> state_text::entry_text(int64_t index) {
  // A negative index is refused here, before the cast to uint64_t would turn it into a huge one.
  if (!ok_ || index < 0) return std::nullopt;
  state_span span;
  if (state_reader_entry(&reader_, static_cast<uint64_t>(index), &span, nullptr) != STATE_READ_OK) return std::nullopt;
  return piece(text_, span);
}

std::optional<track_info> state_text::entry(int64_t index) {
  std::optional<std::string_view> text = entry_text(index);
  if (!text) return std::nullopt;
  return read_track_text(*text);
}

}  // namespace cli
