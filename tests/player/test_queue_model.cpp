// The window's queue model over a session of the command-line host: a long queue
// shown without a copy, items read on demand from one state document per change,
// and the list told of a change only for the rows it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "queue_model.h"
#include "session.h"

namespace {

// What the window asks of the player, answered by a session as pbq-play's is.
class session_host final : public player::bus_host {
 public:
  explicit session_host(const std::string &tracks) {
    std::string error;
    EXPECT_TRUE(session.open(tracks, 0, &error)) << error;
  }
  bool bus_command(const std::string &line) override { return session.run(line); }
  cli::state_text &bus_state() override { return session.read(); }
  uint64_t bus_state_generation() override { return session.reads(); }
  std::string bus_uri(const std::string &url) override { return url; }
  const char *bus_status() override { return "Playing"; }
  double bus_position() override { return 0.0; }
  double bus_volume() override { return 1.0; }
  void bus_set_volume(double) override {}
  void bus_quit() override {}
  bool bus_open(const std::string &, std::string *) override { return false; }
  bool bus_reading() override { return false; }

  std::ostringstream said;
  cli::session session{said, false};
};

std::string tracks(int count) {
  std::string json = "[";
  for (int i = 0; i < count; i++) {
    json.append(i > 0 ? "," : "").append("{\"streamURL\":\"").append(std::to_string(i)).append(".flac\"");
    // Every third is untitled: its row shows the address.
    if (i % 3 != 0) json.append(",\"title\":\"Song ").append(std::to_string(i)).append("\",\"artist\":\"A\"");
    json.append(",\"duration\":61.5}");
  }
  return json + "]";
}

struct change {
  guint position, removed, added;
};
struct changes {
  int signals = 0;
  guint position = 0, removed = 0, added = 0;
  std::vector<change> all;
};

void count_change(GListModel *, guint position, guint removed, guint added, gpointer data) {
  auto *c = static_cast<changes *>(data);
  c->signals++;
  c->position = position;
  c->removed = removed;
  c->added = added;
  c->all.push_back({position, removed, added});
}

struct row {
  int64_t index;
  std::string title;
  bool current;
};

row item(PbqQueueModel *model, guint position) {
  auto *entry = static_cast<PbqQueueEntry *>(g_list_model_get_item(G_LIST_MODEL(model), position));
  if (entry == nullptr) return {-1, "", false};
  row r{pbq_queue_entry_index(entry), pbq_queue_entry_title(entry), pbq_queue_entry_current(entry)};
  g_object_unref(entry);
  return r;
}

class QueueModel : public ::testing::Test {
 protected:
  static constexpr int k_count = 100000;
  void SetUp() override {
    model_ = pbq_queue_model_new(&host_);
    g_signal_connect(model_, "items-changed", G_CALLBACK(count_change), &changes_);
  }
  void TearDown() override { g_object_unref(model_); }

  session_host host_{tracks(k_count)};
  PbqQueueModel *model_ = nullptr;
  changes changes_;
};

TEST_F(QueueModel, ShowsALongQueueFromOneReadPerChange) {
  uint64_t before = host_.session.reads();
  ASSERT_TRUE(pbq_queue_model_refresh(model_));
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(model_)), static_cast<guint>(k_count));
  EXPECT_EQ(changes_.signals, 1);
  EXPECT_EQ(changes_.added, static_cast<guint>(k_count));

  // A screenful at the top, one at the end, and back at the top: the same document.
  for (guint i = 0; i < 40; i++) EXPECT_EQ(item(model_, i).index, i);
  for (guint i = k_count - 40; i < k_count; i++) EXPECT_EQ(item(model_, i).index, i);
  EXPECT_EQ(item(model_, 1).title, "Song 1");
  EXPECT_EQ(item(model_, 3).title, "3.flac");  // untitled: its address
  EXPECT_EQ(item(model_, k_count - 2).title, "Song " + std::to_string(k_count - 2));
  // Backwards, as a list fills upwards from its anchor: each row is still its own.
  for (guint i = 5000; i > 4700; i--) {
    row r = item(model_, i);
    EXPECT_EQ(r.index, i);
    EXPECT_EQ(r.title, i % 3 != 0 ? "Song " + std::to_string(i) : std::to_string(i) + ".flac");
  }
  EXPECT_TRUE(item(model_, 0).current);
  EXPECT_FALSE(item(model_, 1).current);
  EXPECT_EQ(item(model_, k_count).index, -1);  // past the end: nothing
  EXPECT_EQ(host_.session.reads() - before, 1u);

  // Looking again without a change reads nothing and tells the list nothing.
  EXPECT_FALSE(pbq_queue_model_refresh(model_));
  EXPECT_EQ(host_.session.reads() - before, 1u);
  EXPECT_EQ(changes_.signals, 1);
}

// The rows a list on screen holds: two screenfuls, as widgets keep their items.
struct held {
  PbqQueueModel *model;
  std::vector<gpointer> rows;
  void take(guint from, guint n) {
    for (guint i = from; i < from + n && i < g_list_model_get_n_items(G_LIST_MODEL(model)); i++) {
      rows.push_back(g_list_model_get_item(G_LIST_MODEL(model), i));
    }
  }
  void drop() {
    for (gpointer row : rows) g_object_unref(row);
    rows.clear();
  }
  ~held() { drop(); }
};

TEST_F(QueueModel, TellsTheListOnlyOfTheRowsItHolds) {
  ASSERT_TRUE(pbq_queue_model_refresh(model_));
  uint64_t before = host_.session.reads();
  const struct {
    const char *command;
    guint count;
    int64_t current;
  } steps[] = {
      {"next", k_count, 1},
      {"jump 50000", k_count, 50000},
      {"remove 0", k_count - 1, 50000},
      {"playnext {\"streamURL\":\"x.flac\",\"title\":\"Inserted\"}", k_count, 50000},
      {"clear", 50001, 50000},
  };
  held screen{model_, {}};
  for (const auto &step : steps) {
    screen.drop();
    screen.take(0, 30);
    screen.take(static_cast<guint>(pbq_queue_model_current(model_)), 30);
    guint was = g_list_model_get_n_items(G_LIST_MODEL(model_));
    changes_.all.clear();
    ASSERT_TRUE(host_.bus_command(step.command)) << step.command << "\n" << host_.said.str().substr(0, 2000);
    EXPECT_TRUE(pbq_queue_model_refresh(model_)) << step.command;
    EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(model_)), step.count) << step.command;
    EXPECT_EQ(pbq_queue_model_current(model_), step.current) << step.command;
    // Each held row told of once, in runs no longer than a screenful; the length
    // told at the end.
    guint replaced = 0;
    for (const change &c : changes_.all) {
      if (c.removed == c.added) {
        EXPECT_LE(c.removed, 31u) << step.command << " at " << c.position;
        replaced += c.removed;
      } else {
        EXPECT_EQ(c.position, std::min(was, step.count)) << step.command;
      }
    }
    EXPECT_GE(replaced, 30u) << step.command;
    EXPECT_LE(replaced, 60u) << step.command;
    EXPECT_TRUE(item(model_, static_cast<guint>(step.current)).current) << step.command;
    if (std::string_view(step.command) == "remove 0") {
      EXPECT_EQ(item(model_, 50001).title, "Song 50002");
    }
    if (std::string_view(step.command).starts_with("playnext")) {
      EXPECT_EQ(item(model_, 50001).title, "Inserted");
    }
  }
  // One document for each command, however many rows were read.
  EXPECT_EQ(host_.session.reads() - before, std::size(steps));

  // Several changes between two looks: the look takes the document the session
  // already read for its own report (at most one more).
  host_.bus_command("next");
  host_.bus_command("repeat all");
  host_.bus_command("shuffle on 7");
  uint64_t at = host_.session.reads();
  EXPECT_TRUE(pbq_queue_model_refresh(model_));
  EXPECT_LE(host_.session.reads() - at, 1u);
  EXPECT_TRUE(item(model_, static_cast<guint>(pbq_queue_model_current(model_))).current);
}

}  // namespace
