// pbq-play's window: what plays (cover, title, artist, place, the controls) and the
// queue, over a player that runs as the terminal one does. Every control acts as
// the typed command does; the window shows whatever changed, from itself, the
// bus or the player, on its next look at the state (ten times a second).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

#include "player.h"

namespace window {

// Builds the window over `p` (not owned; it outlives the window) and shows it.
// Closing it quits the player. `started_us` is when the program started
// (g_get_monotonic_time), for the frame benchmark (frame_bench.h).
GtkWidget *open(player::player *p, int64_t started_us);

}  // namespace window
