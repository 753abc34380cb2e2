// The window timed as it draws, for the host benchmark (bench/hosts/window.sh): with
// PBQ_WINDOW_BENCH_FRAMES=N in its environment, pbq-play-window scrolls its queue from
// top to bottom in N frames once it shows, then presses next, prints its figures
// (from GdkFrameClock's before-paint to after-paint) and quits.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>

namespace window {

struct frame_bench_hooks {
  GtkWidget *win = nullptr, *list = nullptr;
  std::function<guint()> rows;  // the rows the list shows
  std::function<void()> next;   // the next button
  std::function<void()> quit;
};

// Starts once the window is realized; `started_us` is the program's start
// (g_get_monotonic_time), for the time to the first frame.
void start_frame_bench(frame_bench_hooks hooks, int frames, int64_t started_us);

}  // namespace window
