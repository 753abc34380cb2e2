// pbq-play's window: what plays (cover, title, artist, place, the controls) and the
// queue, over a player that runs as the terminal one does. Every control acts as
// the typed command does; the window shows whatever changed, from itself, the
// bus or the player, on its next look at the state (ten times a second).
#pragma once

#include <gtk/gtk.h>

#include "player.h"

namespace window {

// Builds the window over `p` (not owned; it outlives the window) and shows it.
// Closing it quits the player.
GtkWidget *open(player::player *p);

}  // namespace window
