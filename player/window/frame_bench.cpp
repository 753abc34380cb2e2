// The window's frames timed while its queue scrolls, for the host benchmark.
#include "frame_bench.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace window {

namespace {

// State shared by the frame-clock and tick callbacks through their data pointer; `at` moves from
// first to scrolling to next to done.
struct bench {
  frame_bench_hooks hooks;
  int frames = 0;
  int64_t started_us = 0;
  enum class phase { first, scrolling, next, done } at = phase::first;
  // before_us is the current frame's before-paint time, last_before_us the previous frame's, for
  // the interval between frames.
  int64_t first_paint_us = 0, before_us = 0, last_before_us = 0, next_us = 0;
  int scrolled = 0;
  std::vector<double> work_ms, interval_ms;
  double next_ms = 0;
};

// Nearest rank, rounded: of 20 values, p = 0.95 gives 0.95 × 19 + 0.5 = 18.55, index 18; p = 1
// gives the largest. The copy is sorted, not the caller's vector.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

long resident_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // stol skips the spaces after "VmRSS:" and stops at " kB"; 0 when no such line is found.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void report(bench *b) {
  GskRenderer *renderer = gtk_native_get_renderer(GTK_NATIVE(b->hooks.win));
  std::printf("window renderer: %s\n", renderer != nullptr ? G_OBJECT_TYPE_NAME(renderer) : "?");
  std::printf("window rows: %u\n", b->hooks.rows());
  std::printf("window first frame: %.1f ms\n", static_cast<double>(b->first_paint_us - b->started_us) / 1000.0);
  std::printf("window frames timed: %zu\n", b->work_ms.size());
  std::printf("window frame work median: %.2f ms\n", percentile(b->work_ms, 0.5));
  std::printf("window frame work p95: %.2f ms\n", percentile(b->work_ms, 0.95));
  std::printf("window frame work slowest: %.2f ms\n", percentile(b->work_ms, 1.0));
  std::printf("window frame interval median: %.2f ms\n", percentile(b->interval_ms, 0.5));
  std::printf("window next click to painted: %.2f ms\n", b->next_ms);
  std::printf("window resident: %ld kB\n", resident_kb());
  std::fflush(stdout);
}

gboolean on_scroll_tick(GtkWidget *list, GdkFrameClock *, gpointer data) {
  auto *b = static_cast<bench *>(data);
  GtkAdjustment *adj = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(list));
  b->scrolled++;
  double span = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj);
  // Each tick scrolls a further 1/frames of the span: with 600 frames and a span of 6000, 10 more
  // each tick, reaching the end on the last.
  gtk_adjustment_set_value(adj, span * b->scrolled / b->frames);
  if (b->scrolled < b->frames) return G_SOURCE_CONTINUE;
  b->at = bench::phase::next;
  return G_SOURCE_REMOVE;
}

void on_before_paint(GdkFrameClock *, gpointer data) {
  auto *b = static_cast<bench *>(data);
  b->before_us = g_get_monotonic_time();
  // Intervals count only while scrolling, and only once a previous frame's time exists.
  if (b->at == bench::phase::scrolling && b->last_before_us != 0) {
    b->interval_ms.push_back(static_cast<double>(b->before_us - b->last_before_us) / 1000.0);
  }
  b->last_before_us = b->before_us;
}

void on_after_paint(GdkFrameClock *, gpointer data) {
  auto *b = static_cast<bench *>(data);
  int64_t now = g_get_monotonic_time();
  switch (b->at) {
    case bench::phase::first:
      // Kept from the first paint only; with no rows yet, each later paint checks again until the
      // list has some.
      if (b->first_paint_us == 0) b->first_paint_us = now;
      // The queue is there from the start (a track list is read at launch): scroll it.
      if (b->hooks.rows() > 0) {
        b->at = bench::phase::scrolling;
        gtk_widget_add_tick_callback(b->hooks.list, on_scroll_tick, b, nullptr);
      }
      break;
    case bench::phase::scrolling:
      // The frame's work: from its before-paint to this after-paint.
      b->work_ms.push_back(static_cast<double>(now - b->before_us) / 1000.0);
      break;
    case bench::phase::next:
      // The first after-paint in this phase presses next and asks for a frame; the after-paint of
      // that frame gives the time to painted.
      if (b->next_us == 0) {
        b->next_us = g_get_monotonic_time();
        b->hooks.next();  // its change shows in the frame after this one
        gtk_widget_queue_draw(b->hooks.win);
      } else {
        b->next_ms = static_cast<double>(now - b->next_us) / 1000.0;
        b->at = bench::phase::done;
        report(b);
        b->hooks.quit();
      }
      break;
    case bench::phase::done: break;
  }
}

}  // namespace

void start_frame_bench(frame_bench_hooks hooks, int frames, int64_t started_us) {
  auto *b = new bench;  // lives as long as the window: the program ends with it
  b->hooks = std::move(hooks);
  // A frame count of 0 or below falls back to 600.
  b->frames = frames > 0 ? frames : 600;
  b->started_us = started_us;
  // The state is deleted with the window's data, when the window is finalized.
  g_object_set_data_full(G_OBJECT(b->hooks.win), "pbq-frame-bench", b, [](gpointer d) { delete static_cast<bench *>(d); });
  // The lambda captures nothing, so +connect turns it into a plain function pointer for the
  // realize handler; the frame clock exists only once the window is realized.
  auto connect = [](GtkWidget *win, gpointer data) {
    GdkFrameClock *clock = gtk_widget_get_frame_clock(win);
    g_signal_connect(clock, "before-paint", G_CALLBACK(on_before_paint), data);
    g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), data);
  };
  if (gtk_widget_get_realized(b->hooks.win)) connect(b->hooks.win, b);
  else g_signal_connect(b->hooks.win, "realize", G_CALLBACK(+connect), b);
}

}  // namespace window
