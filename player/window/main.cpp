// pbq-play-window: pbq-play with a window. The player is the terminal one (its
// engine, queue wiring, reading of folders and MPRIS), run by the window's
// controls instead of typed commands; `pbq-play --window` starts it.
//
// Exit status: as pbq-play's (0 done, 1 bad usage, 4 no audio output or no display).
#include <gst/gst.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "pbq.hpp"
#include "player.h"
#include "window.h"

namespace {

constexpr const char *k_usage =
    "Usage: pbq-play --window [OPTION]... [SOURCE]...\n"
    "       pbq-play-window [OPTION]... [SOURCE]...\n"
    "Play music with pbq's play queue in a window: folders, M3U/M3U8 playlists or audio\n"
    "files, read in the background as pbq-play reads them. With no source the window\n"
    "opens empty: open music with Ctrl+O or drop it onto the window. What the player\n"
    "says is written to standard output; MPRIS reaches it as it reaches pbq-play.\n"
    "\n"
    "Options:\n"
    "  --sink S       the audio output: auto (default), fake (silent) or a GStreamer sink\n"
    "  --fresh        ignore where the last run with these sources stopped\n"
    "  --no-mpris     stay off the session bus\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the versions of pbq-play-window, GTK and GStreamer and exit\n";

// Returns the exit status to stop with at once, or nullopt to go on playing with `opt` filled.
std::optional<int> parse_options(int argc, char **argv, player::options *opt) {
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << k_usage;
      return player::k_exit_ok;
    } else if (arg == "--version") {
      gchar *gstreamer = gst_version_string();
      std::cout << "pbq-play-window " << pbq::version() << ", GTK " << gtk_get_major_version() << "."
                << gtk_get_minor_version() << "." << gtk_get_micro_version() << ", " << gstreamer << "\n";
      g_free(gstreamer);
      return player::k_exit_ok;
    } else if (arg == "--sink" && i + 1 < argc && argv[i + 1][0] != '\0') {
      opt->sink = argv[++i];
    } else if (arg == "--fresh") {
      opt->fresh = true;
    } else if (arg == "--no-mpris") {
      opt->bus = false;
    } else if (arg == "--window") {
      // As handed over by pbq-play: nothing more to do.
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "pbq-play-window: unknown option or missing value: " << arg << "\n" << k_usage;
      return player::k_exit_usage;
    } else {
      opt->sources.push_back(arg);
    }
  }
  opt->windowed = true;
  if (!opt->sources.empty()) {
    // The label for the sources: "a", "b" and "c" give "a and 2 more".
    opt->tracks_path = opt->sources[0] +
                       (opt->sources.size() > 1 ? " and " + std::to_string(opt->sources.size() - 1) + " more" : "");
  } else {
    opt->tracks_path = "nothing yet";
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char **argv) {
  int64_t started_us = g_get_monotonic_time();
  GError *error = nullptr;
  // GStreamer starts before the options are parsed because --version calls gst_version_string.
  if (!gst_init_check(&argc, &argv, &error)) {
    std::fprintf(stderr, "pbq-play-window: GStreamer cannot start: %s\n", error != nullptr ? error->message : "?");
    g_clear_error(&error);
    return player::k_exit_output;
  }
  player::options opt;
  if (std::optional<int> stop = parse_options(argc, argv, &opt)) return *stop;
  // GTK starts only after the options, so --help and --version work with no display.
  if (!gtk_init_check()) {
    std::fprintf(stderr, "pbq-play-window: no display to open the window on (pbq-play plays in a terminal)\n");
    return player::k_exit_output;
  }
  g_set_prgname("pbq-play");  // the desktop entry's name: the window is the entry's
  int status;
  {
    // The player lives in this block so that it is destroyed before gst_deinit.
    player::player p(std::cout, false);
    GtkWidget *win = window::open(&p, started_us);
    // Blocks until the player is done, with the window's controls driving it meanwhile.
    status = p.run(opt);
    gtk_window_destroy(GTK_WINDOW(win));
    // Pending events are dispatched, without blocking, until none is left, so the window's
    // destruction finishes while the player still exists.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  std::cout << std::flush;
  // Called once every GStreamer object of the player is gone with its block.
  gst_deinit();
  return status;
}
