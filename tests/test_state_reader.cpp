// The hosts' reader of the state document (host/state_reader.h) against yyjson's parse
// of the whole document: the light-read table every binding runs, a queue long enough
// to thin its checkpoints, documents that are not the library's, and every byte of a
// hostile document changed.
#include <gtest/gtest.h>
#include <yyjson.h>

#include <string>

#include "pbq.h"
#include "state_reader_check.h"

namespace {

// Asks the library for its state document and copies it into a std::string, so the caller never
// holds the library's buffer; the text is handed back through pbq_free, and a null result reads as
// an empty string.
std::string state_of(const pbq_queue *q) {
  char *text = pbq_state_json(q);
  std::string s = text != nullptr ? text : "";
  pbq_free(text);
  return s;
}

// Writes a parsed yyjson value back out as compact JSON (flag 0), so a table argument can be
// passed to the library's *_json calls. yyjson allocates the text with the default allocator,
// hence plain free.
std::string json_text(yyjson_val *v) {
  char *text = yyjson_val_write(v, 0, nullptr);
  std::string s = text != nullptr ? text : "";
  free(text);
  return s;
}

// A missing argument reads as 0, because yyjson_arr_get gives NULL past the end and yyjson_get_num
// gives 0.0 for NULL. Fractions are truncated toward zero by the cast.
int32_t arg_int(yyjson_val *step, size_t i) { return static_cast<int32_t>(yyjson_get_num(yyjson_arr_get(step, i))); }

// One step of the table, by its Node name.
void apply(pbq_queue *q, yyjson_val *step) {
  // Each step is an array whose element 0 is the binding's method name and whose later elements
  // are its arguments in order. An unknown name marks the test failed and returns from apply, so
  // the case's other steps still run.
  std::string name = yyjson_get_str(yyjson_arr_get(step, 0));
  if (name == "setRepeat") pbq_set_repeat(q, arg_int(step, 1));
  else if (name == "setShuffle") pbq_set_shuffle(q, yyjson_get_bool(yyjson_arr_get(step, 1)) ? 1 : 0, arg_int(step, 2));
  else if (name == "next") pbq_next(q);
  else if (name == "previous") pbq_previous(q, yyjson_get_num(yyjson_arr_get(step, 1)));
  else if (name == "jump") pbq_jump(q, arg_int(step, 1));
  else if (name == "playNext") pbq_play_next_json(q, json_text(yyjson_arr_get(step, 1)).c_str());
  else if (name == "addToQueue") pbq_add_to_queue_json(q, json_text(yyjson_arr_get(step, 1)).c_str());
  else if (name == "removeUpNext") pbq_remove_up_next(q, arg_int(step, 1));
  else if (name == "moveUpNext") pbq_move_up_next(q, arg_int(step, 1), arg_int(step, 2));
  else if (name == "clearUpNext") pbq_clear_up_next(q);
  else if (name == "setRate") pbq_set_rate(q, static_cast<float>(yyjson_get_num(yyjson_arr_get(step, 1))));
  else if (name == "setSleepTimer")
    pbq_set_sleep_timer(q, arg_int(step, 1), arg_int(step, 2), arg_int(step, 3));
  else FAIL() << "a step this test does not know: " << name;
}

// Replays every case of the table shared with the bindings on a fresh queue, then requires the
// light reader and the full parse to agree on the resulting document; disagreement returns the
// empty string when they agree.
TEST(StateReader, EveryLightReadCaseEqualsTheFullParse) {
  yyjson_doc *table = yyjson_read_file(PBQ_SOURCE_DIR "/bindings/light-read.json", 0, nullptr, nullptr);
  ASSERT_NE(table, nullptr);
  yyjson_val *cases = yyjson_obj_get(yyjson_doc_get_root(table), "cases");
  // yyjson_arr_size gives 0 for a missing or non-array "cases", so a broken table fails here
  // instead of passing with no cases run.
  ASSERT_GT(yyjson_arr_size(cases), 5u);
  yyjson_arr_iter it = yyjson_arr_iter_with(cases);
  while (yyjson_val *c = yyjson_arr_iter_next(&it)) {
    // Labels any failure inside this iteration with the case's name.
    SCOPED_TRACE(yyjson_get_str(yyjson_obj_get(c, "name")));
    pbq_queue *q = pbq_create();
    yyjson_val *tracks = yyjson_obj_get(c, "tracks");
    // A case whose "tracks" is JSON null starts from the empty queue pbq_create gives.
    if (!yyjson_is_null(tracks)) {
      int32_t start = static_cast<int32_t>(yyjson_get_num(yyjson_obj_get(c, "start")));
      ASSERT_EQ(pbq_set_tracks_json(q, json_text(tracks).c_str(), start, 0), 0);
    }
    yyjson_arr_iter steps = yyjson_arr_iter_with(yyjson_obj_get(c, "steps"));
    while (yyjson_val *step = yyjson_arr_iter_next(&steps)) apply(q, step);
    std::string text = state_of(q);
    EXPECT_EQ(state_reader_check::disagreement(text), "");
    // Each case gets its own queue, so no state leaks from one case into the next.
    pbq_destroy(q);
  }
  yyjson_doc_free(table);
}

// Titles that look like the document's own punctuation, escapes, controls, U+2028,
// a long string: the tracks of the checks below.
const char *const k_hostile_tracks =
    R"([{"streamURL":"a{\"b","title":"\"},{\"streamURL\":\"x\",\"title\":\"","artist":"],\"queue\":[","duration":1.5},)"
    R"({"streamURL":"\\","title":"\\\\\"\\","artist":"\u2028\u0001\n","artworkURL":"{}","duration":0},)"
    R"({"streamURL":"c","title":"},{","artist":"\"}]}","artworkURL":null,"duration":1e300},)"
    R"({"streamURL":"d","title":"é\u0000","artist":"","duration":123456789.125}])";

// The hostile titles are checked first as loaded from index 1, then after a play-next, shuffle and
// rate change have rewritten the document around them.
TEST(StateReader, HostileTitlesLongQueuesAndShuffles) {
  pbq_queue *q = pbq_create();
  ASSERT_EQ(pbq_set_tracks_json(q, k_hostile_tracks, 1, 0), 0);
  EXPECT_EQ(state_reader_check::disagreement(state_of(q)), "");
  pbq_play_next_json(q, R"({"streamURL":"e","title":"\"},{\"streamURL\":"})");
  pbq_set_shuffle(q, 1, 9);
  pbq_set_rate(q, 1.3f);
  EXPECT_EQ(state_reader_check::disagreement(state_of(q)), "");

  // Past 256 checkpoints of 32 entries the list is thinned and the stride doubles.
  std::string many = "[";
  // Builds [{"streamURL":"u0"},{"streamURL":"u1"},...]; only the first entry has no leading comma.
  for (int i = 0; i < 20000; i++) many += std::string(i ? "," : "") + R"({"streamURL":"u)" + std::to_string(i) + "\"}";
  many += "]";
  // 20000 entries is past 256 × 32 = 8192 and also past 256 × 64 = 16384, so the stride has to
  // double more than once. Starting at 19999, the last entry, makes the current track sit at the
  // far end of the list.
  ASSERT_EQ(pbq_set_tracks_json(q, many.c_str(), 19999, 0), 0);
  EXPECT_EQ(state_reader_check::disagreement(state_of(q)), "");
  pbq_destroy(q);
}

// For each position of the document and each of the fifteen replacement bytes, the corrupted text
// must either be refused or read exactly as the full parse reads it. The ASSERT stops at the first
// failure and names the position and byte.
TEST(StateReader, EveryByteChangedIsRefusedOrReadWhereItLay) {
  pbq_queue *q = pbq_create();
  ASSERT_EQ(pbq_set_tracks_json(q, k_hostile_tracks, 2, 0), 0);
  std::string text = state_of(q);
  for (size_t at = 0; at < text.size(); at++) {
    for (char byte : {'"', '\\', ',', ':', '{', '}', '[', ']', '0', '9', 'x', ' ', 'e', '-', '.'}) {
      std::string d = state_reader_check::corrupted_disagreement(text, at, byte);
      ASSERT_EQ(d, "") << "byte " << at << " made '" << byte << "'";
    }
  }
  pbq_destroy(q);
}

// Documents the library does not write: each is refused whole, or where an entry read
// holds what is wrong (entries passed over are found, not read) or the count is met.
TEST(StateReader, DocumentsNotTheLibrarysAreRefused) {
  const std::string head =
      R"({"currentIndex":0,"queueCount":2,"upNextCount":0,"repeatMode":0,"isShuffled":false,"playbackRate":1.0,)"
      R"("sleepMode":0,"hasNext":true,"hasPrevious":false,"currentTrack":null,"queue":[)";
  const std::string a = R"({"streamURL":"a","title":"","artist":"","artworkURL":null,"duration":0.0})";
  // The unaltered head with two copies of entry a must agree, so each case below differs from an
  // accepted document only by its one change.
  ASSERT_EQ(state_reader_check::disagreement(head + a + "," + a + "]}"), "");

  // Expected results of opening and of reading entries 0 and 1. The entry fields are 0 where the
  // open is refused, since entries are then never read.
  struct refused {
    const char *why;
    std::string text;
    int open, entry0, entry1;
  };
  // Takes s by value, so head and a stay intact for later cases. A search string that is absent
  // makes find return npos and std::string::replace throw, so a mistyped case cannot pass
  // unaltered.
  auto replace = [](std::string s, const std::string &from, const std::string &to) {
    return s.replace(s.find(from), from.size(), to);
  };
  // For example, in "a member added" the extra member sits in entry 0: reading entry 0 fails, but
  // reading entry 1 only passes over entry 0 to find its start, so entry 1 still reads OK.
  const refused cases[] = {
      {"fewer entries than counted", head + a + "]}", STATE_READ_OK, STATE_READ_MALFORMED, STATE_READ_MALFORMED},
      {"more entries than counted", head + a + "," + a + "," + a + "]}", STATE_READ_OK, STATE_READ_OK,
       STATE_READ_MALFORMED},
      {"an empty queue counted", replace(head, "\"queueCount\":2", "\"queueCount\":0") + a + "]}",
       STATE_READ_MALFORMED, 0, 0},
      {"an entry's keys out of order", head + a + "," + replace(a, R"("title":"","artist":"")", R"("artist":"","title":"")") + "]}",
       STATE_READ_OK, STATE_READ_OK, STATE_READ_MALFORMED},
      {"an entry's member missing", head + a + "," + replace(a, R"(,"artworkURL":null)", "") + "]}", STATE_READ_OK,
       STATE_READ_OK, STATE_READ_MALFORMED},
      {"a member added", head + replace(a, "}", R"(,"extra":1})") + "," + a + "]}", STATE_READ_OK,
       STATE_READ_MALFORMED, STATE_READ_OK},
      {"a blank between entries", head + a + ", " + a + "]}", STATE_READ_OK, STATE_READ_OK, STATE_READ_MALFORMED},
      {"a nested entry", head + replace(a, R"("title":"")", R"("title":{"a":1})") + "," + a + "]}", STATE_READ_OK,
       STATE_READ_MALFORMED, STATE_READ_MALFORMED},
      {"a bad number", head + replace(a, "0.0}", "01}") + "," + a + "]}", STATE_READ_OK, STATE_READ_MALFORMED,
       STATE_READ_OK},
      {"an entry's opening damaged", head + a + "," + replace(a, R"({"streamURL")", R"({"streamURl")") + "]}",
       STATE_READ_OK, STATE_READ_OK, STATE_READ_MALFORMED},
      {"an unterminated title", head + a + "," + replace(a, R"("title":"")", R"("title":"\")") + "]}", STATE_READ_OK,
       STATE_READ_OK, STATE_READ_MALFORMED},
      {"the head's members out of order",
       replace(head, R"("hasNext":true,"hasPrevious":false)", R"("hasPrevious":false,"hasNext":true)") + a + "," + a +
           "]}",
       STATE_READ_MALFORMED, 0, 0},
      {"a count past 64 bits", replace(head, "\"queueCount\":2", "\"queueCount\":18446744073709551616") + a + "]}",
       STATE_READ_MALFORMED, 0, 0},
      {"cut short", head + a + "," + a, STATE_READ_MALFORMED, 0, 0},
      {"something after the document", head + a + "," + a + "]} ", STATE_READ_MALFORMED, 0, 0},
      {"whitespace in the head", replace(head, "\"currentIndex\":0", "\"currentIndex\": 0") + a + "," + a + "]}",
       STATE_READ_MALFORMED, 0, 0},
  };
  for (const refused &c : cases) {
    SCOPED_TRACE(c.why);
    state_reader r;
    // The reader gets a pointer and a length, so "something after the document" tests a trailing
    // byte within the given size rather than anything past it.
    ASSERT_EQ(state_reader_open(&r, c.text.data(), c.text.size()), c.open);
    state_span span;
    if (c.open == STATE_READ_OK) {
      EXPECT_EQ(state_reader_entry(&r, 0, &span, nullptr), c.entry0);
      EXPECT_EQ(state_reader_entry(&r, 1, &span, nullptr), c.entry1);
      // Every case that opens has at least one malformed entry in 0 or 1, so reading the range of
      // both must never succeed.
      EXPECT_NE(state_reader_entries(&r, 0, 2, &span, nullptr), STATE_READ_OK);
    } else {
      // After a refused open, the reader must refuse entry reads as well.
      EXPECT_EQ(state_reader_entry(&r, 0, &span, nullptr), STATE_READ_MALFORMED);
    }
  }
}

}  // namespace
