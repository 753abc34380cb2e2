// The text side of a listener's sources: the natural order of a folder's files,
// the reading of M3U playlists, what an address may name, and where a shuffled
// scan's entries go.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "media.h"
#include "sources.h"
#include "spread.h"
#include "track_json.h"

namespace {

TEST(Sources, NaturalNameOrder) {
  std::vector<std::string> names = {"10 Ten.flac", "2 Two.flac", "CD2/1.flac", "1 one.flac", "cd1/10.flac",
                                    "cd1/9.flac",  "b.flac",     "A.flac",     "01 One.flac", "track2.flac",
                                    "track10.flac"};
  std::sort(names.begin(), names.end(), player::natural_less);
  const std::vector<std::string> expected = {"01 One.flac", "1 one.flac", "2 Two.flac", "10 Ten.flac",
                                             "A.flac",      "b.flac",     "cd1/9.flac", "cd1/10.flac",
                                             "CD2/1.flac",  "track2.flac", "track10.flac"};
  EXPECT_EQ(names, expected);
  // A strict weak order: nothing before itself, never both ways.
  for (const std::string &a : names) {
    EXPECT_FALSE(player::natural_less(a, a)) << a;
    for (const std::string &b : names) EXPECT_FALSE(player::natural_less(a, b) && player::natural_less(b, a));
  }
  EXPECT_TRUE(player::natural_less("99999999999999999999 a", "100000000000000000000 a")) << "numbers of any length";
}

TEST(Sources, M3uEntries) {
  struct m3u_case {
    const char *name;
    std::string text;
    std::vector<player::playlist_entry> expected;
  };
  const m3u_case cases[] = {
      {"plain paths, blank lines and comments", "a.flac\n\n# a note\nsub/b.ogg\n", {{"a.flac", "", 0, 1}, {"sub/b.ogg", "", 0, 4}}},
      {"#EXTINF titles and durations, CRLF and a byte-order mark",
       "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:215,Harbour Lights\r\nh.mp3\r\n#EXTINF:-1,Radio\r\nhttp://example.org/s\r\n",
       {{"h.mp3", "Harbour Lights", 215, 3}, {"http://example.org/s", "Radio", 0, 5}}},
      {"the information holds for the next entry only", "#EXTINF:10,First\none.wav\ntwo.wav\n",
       {{"one.wav", "First", 10, 2}, {"two.wav", "", 0, 3}}},
      {"attributes after the length, commas in the title, a bad length",
       "#EXTINF:61 tvg-id=\"x\",A, B\nx.wav\n#EXTINF:abc,C\ny.wav",
       {{"x.wav", "A, B", 61, 2}, {"y.wav", "C", 0, 4}}},
      {"a length past a double, infinite or not a number: unknown",
       "#EXTINF:1e999,Huge\na.wav\n#EXTINF:inf,Inf\nb.wav\n#EXTINF:nan,NaN\nc.wav\n",
       {{"a.wav", "Huge", 0, 2}, {"b.wav", "Inf", 0, 4}, {"c.wav", "NaN", 0, 6}}},
      {"a length past any track's, or not positive: unknown; a week is the most",
       "#EXTINF:1e300,Long\na.wav\n#EXTINF:604800,Week\nb.wav\n#EXTINF:604800.5,More\nc.wav\n#EXTINF:-5,Neg\nd.wav\n",
       {{"a.wav", "Long", 0, 2}, {"b.wav", "Week", 604800, 4}, {"c.wav", "More", 0, 6}, {"d.wav", "Neg", 0, 8}}},
      {"nothing", "#EXTM3U\n", {}},
  };
  for (const m3u_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<player::playlist_entry> got = player::parse_m3u(c.text);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].address, c.expected[i].address);
      EXPECT_EQ(got[i].title, c.expected[i].title);
      EXPECT_DOUBLE_EQ(got[i].duration, c.expected[i].duration);
      EXPECT_EQ(got[i].line, c.expected[i].line);
    }
  }
}

// What an address may name: a regular file, or a URI of an allowed scheme; text that
// only looks like a URI is a file's name.
TEST(Sources, WhatAnAddressMayName) {
  gst_init(nullptr, nullptr);
  std::string dir = testing::TempDir() + "pbq_media_XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string base = dir + "/";
  std::ofstream(base + "Act1:Overture.wav") << "x";
  std::ofstream(base + "plain.wav") << "x";
  ASSERT_EQ(mkfifo((base + "fifo.mp3").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((base + "folder").c_str(), 0755), 0);
  struct address_case {
    std::string address;
    std::string uri_starts;  // "" when refused
    std::string problem;     // a part of the reason
  };
  const address_case cases[] = {
      {"plain.wav", "file://", ""},
      {"Act1:Overture.wav", "file://", ""},
      {base + "Act1:Overture.wav", "file://", ""},
      {"file://" + base + "plain.wav", "file://", ""},
      {"http://example.org/stream", "http://", ""},
      {"HTTPS://example.org/stream", "HTTPS://", ""},
      {"fifo.mp3", "", "a FIFO, not a regular file"},
      {"file://" + base + "fifo.mp3", "", "a FIFO, not a regular file"},
      {"/dev/null", "", "a character device, not a regular file"},
      {"/dev/zero", "", "a character device, not a regular file"},
      {"folder", "", "a folder, not a file"},
      {"fd://0", "", "not an address pbq-play opens"},
      {"FD://0", "", "not an address pbq-play opens"},
      {"rtsp://example.org/cam", "", "not an address pbq-play opens"},
      {"fd:0", "", "file not found"},
      {"Act2:Finale.wav", "", "file not found"},
      {std::string("plain.wav\0.m3u", 14), "", "NUL"},
  };
  for (const address_case &c : cases) {
    SCOPED_TRACE(c.address);
    player::media m = player::locate(c.address, base);
    if (c.uri_starts.empty()) {
      EXPECT_EQ(m.uri, "");
      EXPECT_NE(m.problem.find(c.problem), std::string::npos) << m.problem;
    } else {
      EXPECT_EQ(m.problem, "");
      EXPECT_EQ(m.uri.rfind(c.uri_starts, 0), 0u) << m.uri;
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A JSON list's elements the queue leaves out, a line each with its place.
TEST(Sources, DroppedEntriesOfAJsonList) {
  std::string list =
      "[1, {}, {\"title\":\"no address\"}, {\"streamURL\":\"\"}, {\"streamURL\":\"a\\u0000b\"},"
      " {\"streamURL\":7, \"id\":\"x.wav\"}, {\"streamURL\":\"ok.wav\"}, \"\\u001b[2J\"]";
  std::vector<std::string> expected = {"skipped l.json entry 0: not an object", "skipped l.json entry 1: an empty object",
                                       "skipped l.json entry 2: no \"streamURL\" or \"id\" string",
                                       "skipped l.json entry 3: an empty address",
                                       "skipped l.json entry 4: an address holding a NUL byte",
                                       "skipped l.json entry 7: not an object"};
  EXPECT_EQ(player::dropped_entries(list, "l.json"), expected);
  EXPECT_TRUE(player::dropped_entries("{\"not\":\"a list\"}", "l.json").empty());
}

TEST(Sources, TrackLengthsOutOfRangeAreUnknown) {
  EXPECT_EQ(player::track_json("a", "", "", 1e300), "{\"streamURL\":\"a\"}");
  EXPECT_EQ(player::track_json("a", "", "", -1), "{\"streamURL\":\"a\"}");
  EXPECT_EQ(player::track_json("a", "", "", 90), "{\"streamURL\":\"a\",\"duration\":90.0}");
}

// The moves of a shuffled batch, applied as the queue applies them (take the last
// entry, insert it at the place): a permutation that keeps the old entries' order,
// and over many draws each new entry equally likely at each place.
TEST(Sources, ShuffledArrivalsSpreadEvenly) {
  std::mt19937 engine(7);
  auto random_below = [&](int32_t n) { return static_cast<int32_t>(std::uniform_int_distribution<int32_t>(0, n - 1)(engine)); };
  struct spread_case {
    int32_t old_entries, arriving;
  };
  for (spread_case c : {spread_case{0, 5}, spread_case{5, 1}, spread_case{4, 3}, spread_case{1, 6}, spread_case{10, 10}}) {
    SCOPED_TRACE(std::to_string(c.old_entries) + " + " + std::to_string(c.arriving));
    int32_t total = c.old_entries + c.arriving;
    std::map<std::pair<int32_t, int32_t>, int> where;  // (entry, place) -> times
    constexpr int k_rounds = 20000;
    for (int round = 0; round < k_rounds; round++) {
      std::vector<int32_t> order(static_cast<size_t>(total));
      for (int32_t i = 0; i < total; i++) order[static_cast<size_t>(i)] = i;
      std::vector<std::pair<int32_t, int32_t>> moves = player::spread_moves(total, c.arriving, random_below);
      ASSERT_LE(moves.size(), static_cast<size_t>(c.arriving));
      for (auto [from, to] : moves) {
        ASSERT_EQ(from, total - 1);
        int32_t id = order.back();
        order.pop_back();
        order.insert(order.begin() + to, id);
      }
      std::vector<int32_t> sorted = order;
      std::sort(sorted.begin(), sorted.end());
      for (int32_t i = 0; i < total; i++) ASSERT_EQ(sorted[static_cast<size_t>(i)], i);
      int32_t last_old = -1;
      for (int32_t place = 0; place < total; place++) {
        int32_t id = order[static_cast<size_t>(place)];
        if (id < c.old_entries) {
          ASSERT_GT(id, last_old) << "the old entries keep their order";
          last_old = id;
        }
        where[{id, place}]++;
      }
    }
    // A batch in random order (as the player shuffles it first) makes each new entry
    // uniform; here the batch's order is fixed, so the batch as a whole is what is
    // uniform: every place holds a new entry arriving/total of the time.
    for (int32_t place = 0; place < total; place++) {
      int held = 0;
      for (int32_t id = c.old_entries; id < total; id++) held += where[{id, place}];
      double expected = static_cast<double>(k_rounds) * c.arriving / total;
      EXPECT_NEAR(held, expected, 5 * std::sqrt(expected) + 1) << "place " << place;
    }
  }
}

}  // namespace
