// What the window's files share: the window's state and the calls between them.
// Internal to pbq-play-window.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "cover.h"
#include "player.h"
#include "queue_model.h"
#include "state_text.h"

namespace window {

constexpr double k_seek_step_seconds = 5.0;

struct ui {
  player::player *p = nullptr;
  GtkWidget *win = nullptr, *cover = nullptr, *title = nullptr, *artist = nullptr;
  GtkWidget *position = nullptr, *length = nullptr, *seek = nullptr;
  GtkWidget *play = nullptr, *repeat = nullptr, *shuffle = nullptr, *rate = nullptr, *sleep = nullptr;
  GtkWidget *message = nullptr, *list = nullptr, *menu = nullptr;
  PbqQueueModel *model = nullptr;
  GtkSingleSelection *selection = nullptr;
  guint timer = 0, first_look = 0;
  bool updating = false;      // widgets being set from the state: their signals send nothing
  int64_t shown_current = -2;
  bool shown_playing = false;
  std::string shown_url = "\n";  // no URL is this: the first look shows the cover
  std::string error;          // the last refusal, shown until the next command
  std::deque<std::string> to_open;  // opened together: one at a time, each once the last is read
  bool play_when_filled = false;    // opened into an empty queue: play once entries come
  guint menu_position = 0;
  std::unique_ptr<cover_finder> covers = std::make_unique<cover_finder>();

  ~ui() {
    if (timer != 0) g_source_remove(timer);
    if (first_look != 0) g_source_remove(first_look);
    g_clear_object(&model);
  }
};

// window.cpp: the look at the state, and what the controls send.
void look(ui *u);
void command(ui *u, const std::string &line);  // runs it as typed, then looks
const cli::queue_head &head_of(ui *u);
std::string clock(double seconds);
void set_name(GtkWidget *w, const char *name);  // its accessible name and tooltip
void play_pause(ui *u);
void seek_by(ui *u, double seconds);
void choose(ui *u, bool folder);  // a file chooser for files and playlists, or a folder

// queue_rows.cpp: the queue's rows, their menu, drag and drop, and what acts on them.
void select_position(ui *u, guint position);
void remove_selected(ui *u);
void move_selected(ui *u, int by);
GtkListItemFactory *row_factory(ui *u);
void add_menu(ui *u);
void on_activate(GtkListView *, guint position, gpointer data);

// shortcuts.cpp: the keyboard shortcuts and their window.
void add_shortcuts(ui *u);
void show_shortcuts(ui *u);

}  // namespace window
