// The background scan's threads: a walker and the discoverers hand entries to the
// caller's loop in listing order, whatever order they finish in. Run with file names
// for tags, so that a thread checker sees the scan's own locking and not GStreamer's.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "scan.h"

namespace {

// What the caller's loop sees: every take() until the scan says it is finished.
struct collected {
  std::vector<player::scanned> entries;
  int wake_ups = 0;
};

collected run_scan(std::vector<player::source_item> items, bool read_tags = false) {
  std::mutex lock;
  std::condition_variable woken;
  bool pending = false;
  int wake_ups = 0;
  player::scan s(
      std::move(items),
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        pending = true;
        wake_ups++;
        woken.notify_one();
      },
      read_tags);
  collected out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!s.finished()) {
    {
      std::unique_lock<std::mutex> guard(lock);
      woken.wait_until(guard, deadline, [&] { return pending; });
      pending = false;
    }
    for (player::scanned &e : s.take()) out.entries.push_back(std::move(e));
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  for (player::scanned &e : s.take()) out.entries.push_back(std::move(e));
  player::scan_progress p = s.progress();
  EXPECT_TRUE(p.listed);
  EXPECT_EQ(p.found, out.entries.size());
  EXPECT_EQ(p.read, out.entries.size());
  std::lock_guard<std::mutex> guard(lock);
  out.wake_ups = wake_ups;
  return out;
}

player::source_item folder(const std::string &path) {
  player::source_item item;
  item.what = player::source_item::kind::folder;
  item.path = item.shown = path;
  return item;
}

// The file name an entry was read from ("" for a skipped one).
std::string file_name(const player::scanned &e) {
  if (e.url.empty()) return "";
  return e.url.substr(e.url.rfind('/') + 1);
}

class Scan : public testing::Test {
 protected:
  static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
  void SetUp() override {
    std::string pattern = testing::TempDir() + "pbq_scan_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  void touch(const std::string &relative) { std::ofstream(dir_ + "/" + relative) << "x"; }
  std::string dir_;
};

TEST_F(Scan, ListsInNaturalOrderAndWalksEachFolderOnce) {
  ASSERT_EQ(system(("mkdir -p '" + dir_ + "/music/sub'").c_str()), 0);
  std::string music = dir_ + "/music";
  for (const char *name : {"music/10.wav", "music/2.wav", "music/1.wav", "music/cover.jpg", "music/.hidden.wav",
                           "music/sub/a.mp3"}) {
    touch(name);
  }
  ASSERT_EQ(symlink("sub", (music + "/again").c_str()), 0);  // the same folder by another path, listed first
  ASSERT_EQ(symlink(".", (music + "/loop").c_str()), 0);     // the folder itself
  ASSERT_EQ(symlink("..", (music + "/up").c_str()), 0);      // a folder that holds it

  player::source_item track;
  track.what = player::source_item::kind::track;
  track.track = "{\"streamURL\":\"https://example.com/live\"}";
  track.url = "https://example.com/live";
  player::source_item skipped;
  skipped.shown = "gone.m3u";
  skipped.why = "no such file";
  collected c = run_scan({folder(music), track, skipped, folder(dir_ + "/missing")});

  std::vector<std::string> names;
  for (const player::scanned &e : c.entries) names.push_back(e.url.empty() ? e.skipped : file_name(e));
  std::vector<std::string> expected = {"1.wav",
                                       "2.wav",
                                       "10.wav",
                                       "a.mp3",
                                       "skipped " + music + "/loop: a folder already played from another path",
                                       "skipped " + music + "/sub: a folder already played from another path",
                                       "skipped " + music + "/up: a link to a folder that holds this one",
                                       "live",
                                       "skipped gone.m3u: no such file"};
  ASSERT_EQ(names.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(names[i], expected[i]) << "entry " << i;
  EXPECT_NE(names.back().find("/missing: No such file or directory"), std::string::npos) << names.back();
  EXPECT_NE(c.entries[0].track.find("\"title\":\"1.wav\""), std::string::npos) << c.entries[0].track;
  EXPECT_GT(c.wake_ups, 0);
}

// Many files read by every thread at once come out complete and in order.
TEST_F(Scan, ManyFilesComeOutInOrder) {
  constexpr int k_files = 3000;
  for (int i = 1; i <= k_files; i++) touch(std::to_string(i) + ".wav");
  collected c = run_scan({folder(dir_)});
  ASSERT_EQ(c.entries.size(), static_cast<size_t>(k_files));
  for (int i = 0; i < k_files; i++) {
    ASSERT_EQ(file_name(c.entries[static_cast<size_t>(i)]), std::to_string(i + 1) + ".wav") << "entry " << i;
  }
}

// A scan dropped while it walks and reads stops its threads and waits for them.
TEST_F(Scan, StopsWhenDroppedMidWay) {
  for (int i = 1; i <= 2000; i++) touch(std::to_string(i) + ".wav");
  for (int round = 0; round < 20; round++) {
    player::scan s({folder(dir_)}, [] {}, false);
    if (round % 2 == 1) (void)s.take();
  }
}

// A tree far deeper than the files a process may have open: the walk holds one
// directory at a time, so every level is read.
TEST_F(Scan, WalksATreeDeeperThanTheOpenFileLimit) {
  constexpr int k_depth = 64;
  std::string path = dir_ + "/deep";
  std::vector<std::string> expected;
  for (int level = 0; level < k_depth; level++) {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
    std::ofstream(path + "/" + std::to_string(level) + ".wav") << "x";
    expected.push_back(std::to_string(level) + ".wav");
    path += "/d";
  }
  size_t open_now = 0;
  for ([[maybe_unused]] const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) open_now++;
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low = before;
  low.rlim_cur = open_now + player::k_open_directories + 7;  // room for the walk's directories, and little more
  ASSERT_LT(low.rlim_cur, static_cast<rlim_t>(k_depth));
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  collected c = run_scan({folder(dir_ + "/deep")});
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  std::vector<std::string> names;
  for (const player::scanned &e : c.entries) names.push_back(e.url.empty() ? e.skipped : file_name(e));
  EXPECT_EQ(names, expected);
}

// What is to have its tags read is checked again just before: a FIFO (made so since
// it was listed) is skipped, never handed to the discoverer, which would block on it.
// The discoverer's GLib, not built for the thread checker, reports its own slice
// allocator there: the thread checker's build leaves this case to the others.
TEST_F(Scan, NeverHandsTheDiscovererAFifo) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "GStreamer's discoverer runs here: checked in the other builds";
#endif
  std::string fifo = dir_ + "/fifo.mp3";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  player::source_item item;
  item.what = player::source_item::kind::file;
  item.path = item.shown = fifo;
  collected c = run_scan({item}, true);
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.entries[0].skipped, "skipped " + fifo + ": a FIFO, not a regular file: " + fifo);
}

// A name or reason of any length is shown shortened, its controls escaped.
TEST_F(Scan, SkipLinesAreBoundedAndEscaped) {
  player::source_item item;
  item.shown = std::string(100000, 'x') + "\x1b[31m";
  item.why = "file not found: \x1b[2J" + std::string(100000, 'y');
  collected c = run_scan({item});
  ASSERT_EQ(c.entries.size(), 1u);
  const std::string &line = c.entries[0].skipped;
  EXPECT_LT(line.size(), 1000u) << line.size();
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  EXPECT_NE(line.find("file not found: \\u001b[2J"), std::string::npos) << line;
}

}  // namespace
