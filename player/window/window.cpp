// pbq-play's window: what plays and its controls, opening music, and the look at
// the state that shows every change (the queue's rows: queue_rows.cpp; the keys:
// shortcuts.cpp). Track text is untrusted: always set as plain text.
#include "window.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "frame_bench.h"
#include "text.h"
#include "window_ui.h"

namespace window {

namespace {

// Period of the polling look, in milliseconds.
constexpr guint k_look_every_ms = 100;
// Cover size in logical pixels; the request to the cover finder multiplies it by the widget's
// scale factor.
constexpr int k_cover_pixels = 160;
// Command words by drop-down position: the order must match repeat_names and the player's repeat
// values (0 off, 1 all, 2 one), which look uses as the drop-down's index.
constexpr const char *k_repeat_words[] = {"off", "all", "one"};
// Command words for the sleep drop-down, in the same order as sleep_names.
constexpr const char *k_sleep_words[] = {"off", "end", "15m", "30m", "1h"};

// Display-wide styles: the "current" class is set by on_row_bind, and "tnum" gives digits one
// width so the index and length columns line up.
constexpr const char *k_css = R"(
.now-title { font-size: 20pt; font-weight: bold; }
.now-artist { font-size: 14pt; }
.queue-row { padding: 4px 8px; }
.queue-row.current { background-color: alpha(@theme_selected_bg_color, 0.25); }
.queue-row.current .queue-title { font-weight: bold; }
.queue-index, .queue-length { font-feature-settings: "tnum"; opacity: 0.7; }
)";

}  // namespace

// Every control sends through here. The last error is cleared first; a refused line leaves a
// message naming only its first word, so a refused "seek 12.5" shows “seek”. look then redraws at
// once rather than on the next tick, which also shows the message.
void command(ui *u, const std::string &line) {
  u->error.clear();
  if (!u->p->bus_command(line)) u->error = "“" + line.substr(0, line.find(' ')) + "” was refused: see the player's output";
  look(u);
}

// "1:05", "1:02:03": whole seconds played; 0:00 before the start.
std::string clock(double seconds) {
  // A negative, NaN or very large value gives 0, since any comparison with NaN is false. 3723.9
  // becomes 3723 and prints "1:02:03"; 65 prints "1:05".
  auto whole = seconds > 0 && seconds < 1e9 ? static_cast<long long>(seconds) : 0LL;
  char text[32];
  if (whole >= 3600) std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

// A reference into the player's bus state, read again on every call.
const cli::queue_head &head_of(ui *u) { return u->p->bus_state().head(); }

// The name serves both as the accessible label for screen readers and as the tooltip.
void set_name(GtkWidget *w, const char *name) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
  gtk_widget_set_tooltip_text(w, name);
}

// A drop-down takes the focus with the button inside it: that button has the name too.
static void name_drop_down(GtkWidget *w, const char *name) {
  set_name(w, name);
  // Only direct children are searched.
  for (GtkWidget *c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (GTK_IS_TOGGLE_BUTTON(c)) gtk_accessible_update_property(GTK_ACCESSIBLE(c), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
  }
}

// Icon buttons carry no text, so this name is their only label.
static GtkWidget *icon_button(const char *icon, const char *name) {
  GtkWidget *b = gtk_button_new_from_icon_name(icon);
  set_name(b, name);
  return b;
}

// ---- Opening -------------------------------------------------------------------

static void open_next(ui *u) {
  // Paths are handed over one at a time and only while the player is not reading; the rest wait in
  // to_open, and look calls this on every tick to go on. If the queue is empty when a path is
  // taken, play_when_filled asks look to start playback once entries arrive. A failed open puts
  // its reason, made printable, in u->error, where look shows it.
  while (!u->to_open.empty() && !u->p->bus_reading()) {
    std::string path = std::move(u->to_open.front());
    u->to_open.pop_front();
    if (head_of(u).count == 0) u->play_when_filled = true;
    std::string why;
    if (!u->p->bus_open(path, &why)) u->error = cli::printable(why);
  }
}

static void open_paths(ui *u, const std::deque<std::string> &paths) {
  for (const std::string &path : paths) u->to_open.push_back(path);
  open_next(u);
  look(u);
}

// Only an accepted response opens anything. g_list_model_get_item returns a new reference, hence
// the unref of each file; files without a local path give null and are skipped. The dialog is
// unreferenced on every response, which frees it.
static void on_chooser_response(GtkNativeDialog *dialog, int response, gpointer data) {
  auto *u = static_cast<ui *>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    GListModel *files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    std::deque<std::string> paths;
    for (guint i = 0; i < g_list_model_get_n_items(files); i++) {
      auto *file = static_cast<GFile *>(g_list_model_get_item(files, i));
      if (char *path = g_file_get_path(file)) {
        paths.emplace_back(path);
        g_free(path);
      }
      g_object_unref(file);
    }
    g_object_unref(files);
    open_paths(u, paths);
  }
  g_object_unref(dialog);
}

// Both modes allow several choices. The filter, for files only, admits audio MIME types and
// .m3u/.m3u8 playlists; the dialog is freed in on_chooser_response.
void choose(ui *u, bool folder) {
  GtkFileChooserNative *dialog = gtk_file_chooser_native_new(
      folder ? "Open a folder" : "Open files or a playlist", GTK_WINDOW(u->win),
      folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), TRUE);
  if (!folder) {
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "Audio files and playlists");
    gtk_file_filter_add_mime_type(filter, "audio/*");
    gtk_file_filter_add_suffix(filter, "m3u");
    gtk_file_filter_add_suffix(filter, "m3u8");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
    g_object_unref(filter);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), u);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Files dragged from outside onto any part of the window. The file list belongs to the GValue and
// is not freed here; when none of the files has a local path, FALSE refuses the drop.
static gboolean on_drop(GtkDropTarget *, const GValue *value, double, double, gpointer data) {
  auto *u = static_cast<ui *>(data);
  if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return FALSE;
  std::deque<std::string> paths;
  for (GSList *l = static_cast<GSList *>(g_value_get_boxed(value)); l != nullptr; l = l->next) {
    if (char *path = g_file_get_path(G_FILE(l->data))) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  if (paths.empty()) return FALSE;
  open_paths(u, paths);
  return TRUE;
}

// ---- What the controls send ----------------------------------------------------

void play_pause(ui *u) { command(u, std::string(u->p->bus_status()) == "Playing" ? "pause" : "play"); }

void seek_by(ui *u, double seconds) {
  // The target is relative to the player's position and is clamped at 0 at the start: at 3 s, a
  // step of -5 seeks to 0.
  double to = u->p->bus_position() + seconds;
  command(u, "seek " + player::seconds_text(to < 0 ? 0 : to));
}

// ---- The look at the state -------------------------------------------------------

// The cover of the track, or the placeholder: `cover` is taken from the cover finder.
static void show_cover(ui *u, GdkPixbuf *cover) {
  // The pixbuf is owned here and released once a texture is made from it; null shows the themed
  // audio icon at k_cover_pixels instead.
  if (cover != nullptr) {
    GdkTexture *texture = gdk_texture_new_for_pixbuf(cover);
    gtk_picture_set_paintable(GTK_PICTURE(u->cover), GDK_PAINTABLE(texture));
    g_object_unref(texture);
    g_object_unref(cover);
    return;
  }
  GtkIconTheme *theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(u->win));
  GtkIconPaintable *icon = gtk_icon_theme_lookup_icon(theme, "audio-x-generic", nullptr, k_cover_pixels, 1,
                                                      GTK_TEXT_DIR_NONE, static_cast<GtkIconLookupFlags>(0));
  gtk_picture_set_paintable(GTK_PICTURE(u->cover), GDK_PAINTABLE(icon));
  g_object_unref(icon);
}

// The single routine that brings every widget in line with the player's state; it runs after each
// command, on each timer tick and once from the idle callback at start. Pending opens go first,
// then the model refresh and reselection, auto-play, the labels and cover, the seek bar, the
// controls, the message line, and last the scroll to a new current entry.
void look(ui *u) {
  open_next(u);
  // A selection over a list that changes whole makes GtkSingleSelection look for its
  // item among every new one (a million rows read): the row is unselected for the
  // change and selected again at its place.
  guint selected = gtk_single_selection_get_selected(u->selection);
  // Unselecting is needed only when something is selected and the model is about to be rebuilt
  // whole.
  bool reselect = selected != GTK_INVALID_LIST_POSITION && pbq_queue_model_stale(u->model);
  if (reselect) gtk_selection_model_unselect_item(GTK_SELECTION_MODEL(u->selection), selected);
  bool changed = pbq_queue_model_refresh(u->model);
  // If the list is now shorter than the old position, the selection stays cleared.
  if (reselect && selected < g_list_model_get_n_items(G_LIST_MODEL(u->model))) {
    gtk_selection_model_select_item(GTK_SELECTION_MODEL(u->selection), selected, TRUE);
  }
  const cli::queue_head &head = head_of(u);
  std::string status = u->p->bus_status();
  if (u->play_when_filled && head.count > 0) {
    u->play_when_filled = false;
    // play_when_filled is cleared first because command calls look again; this pass ends there and
    // the nested one draws the new state. Playback starts only from Stopped, so a player already
    // playing or paused is left as it is.
    if (status == "Stopped") return command(u, "play");
  }
  // While updating is true, the handlers of the seek bar, repeat, shuffle, rate and sleep controls
  // ignore the changes made below, so values read from the player are not sent back as commands.
  u->updating = true;
  const std::optional<cli::track_info> &track = head.current_track;
  // A track with no title shows its URL; with no track the labels show the placeholder and a hint.
  std::string title = track ? (track->title.empty() ? track->url : track->title) : "Nothing to play";
  std::string artist = track ? track->artist : "Open a folder, a playlist or files (Ctrl+O), or drop them here";
  gtk_label_set_text(GTK_LABEL(u->title), title.c_str());
  gtk_label_set_text(GTK_LABEL(u->artist), artist.c_str());
  // The window title names the track only while something is playing or paused, adding the artist
  // after a dash when there is one.
  std::string window_title = track && status != "Stopped"
                                 ? title + (track->artist.empty() ? "" : " – " + track->artist)
                                 : "pbq-play";
  gtk_window_set_title(GTK_WINDOW(u->win), window_title.c_str());
  std::string url = track ? track->url : "";
  // A cover is requested only when the URL changes. The finder answers later, so take is polled on
  // every look, and an empty URL shows the placeholder at once.
  if (url != u->shown_url) {  // the old cover stays until the new one is found
    u->shown_url = url;
    if (url.empty()) show_cover(u, nullptr);
    else u->covers->want(u->p->bus_uri(url), k_cover_pixels * gtk_widget_get_scale_factor(u->cover));
  }
  if (GdkPixbuf *found = nullptr; u->covers->take(&found)) show_cover(u, found);

  double length = track ? track->duration : 0.0;
  double at = u->p->bus_position();
  // With no known length the bar is disabled and its range kept at 0 to 1, since a range from 0 to
  // 0 would be empty; the value is clamped to the length.
  gtk_widget_set_sensitive(u->seek, track && length > 0);
  gtk_range_set_range(GTK_RANGE(u->seek), 0.0, length > 0 ? length : 1.0);
  gtk_range_set_value(GTK_RANGE(u->seek), length > 0 ? std::min(at, length) : 0.0);
  gtk_label_set_text(GTK_LABEL(u->position), clock(track ? at : 0.0).c_str());
  gtk_label_set_text(GTK_LABEL(u->length), length > 0 ? clock(length).c_str() : "–:––");

  bool playing = status == "Playing";
  gtk_button_set_icon_name(GTK_BUTTON(u->play), playing ? "media-playback-pause-symbolic" : "media-playback-start-symbolic");
  // The icon is set on every pass, but the accessible name only changes when the state does.
  if (playing != u->shown_playing) set_name(u->play, playing ? "Pause" : "Play");
  u->shown_playing = playing;
  // Only repeat values 0 to 2 pick an item; any other value leaves the drop-down as it is.
  if (head.repeat >= 0 && head.repeat <= 2) gtk_drop_down_set_selected(GTK_DROP_DOWN(u->repeat), static_cast<guint>(head.repeat));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(u->shuffle), head.shuffled);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(u->rate), head.rate);
  // The sleep choice is reset to off only when the player reports 0; any other value leaves the
  // user's choice showing.
  if (head.sleep == 0) gtk_drop_down_set_selected(GTK_DROP_DOWN(u->sleep), 0);

  std::string line = u->error;
  // An error wins over the reading progress; the line is hidden when there is nothing to say.
  if (line.empty() && u->p->bus_reading()) line = "Reading… " + std::to_string(head.count) + " entries so far";
  gtk_label_set_text(GTK_LABEL(u->message), line.c_str());
  gtk_widget_set_visible(u->message, !line.empty());
  u->updating = false;

  // Scrolling happens only when the model changed and the current entry moved, so the user's own
  // scrolling is not undone on every tick.
  if (changed && head.current != u->shown_current && head.current >= 0) {
    gtk_widget_activate_action(u->list, "list.scroll-to-item", "u", static_cast<guint>(head.current));
  }
  u->shown_current = head.current;
}

static gboolean on_look(gpointer data) {
  look(static_cast<ui *>(data));
  // Keeps the timer running for the life of the window.
  return G_SOURCE_CONTINUE;
}


// ---- Building ---------------------------------------------------------------------


static GtkWidget *now_playing(ui *u) {
  // Builds the top area and stores its widgets in u; look fills them from the player's state.
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 18);
  gtk_widget_set_margin_start(box, 18);
  gtk_widget_set_margin_end(box, 18);
  gtk_widget_set_margin_top(box, 18);
  gtk_widget_set_margin_bottom(box, 12);
  u->cover = gtk_picture_new();
  gtk_widget_set_size_request(u->cover, k_cover_pixels, k_cover_pixels);
  gtk_picture_set_can_shrink(GTK_PICTURE(u->cover), TRUE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(u->cover), GTK_ACCESSIBLE_PROPERTY_LABEL, "Cover", -1);
  gtk_box_append(GTK_BOX(box), u->cover);

  GtkWidget *side = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_widget_set_hexpand(side, TRUE);
  gtk_widget_set_valign(side, GTK_ALIGN_CENTER);
  u->title = gtk_label_new(nullptr);
  u->artist = gtk_label_new(nullptr);
  for (GtkWidget *l : {u->title, u->artist}) {
    gtk_label_set_use_markup(GTK_LABEL(l), FALSE);
    gtk_label_set_xalign(GTK_LABEL(l), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(l), PANGO_ELLIPSIZE_END);
    gtk_label_set_selectable(GTK_LABEL(l), FALSE);
    gtk_box_append(GTK_BOX(side), l);
  }
  gtk_widget_add_css_class(u->title, "now-title");
  gtk_widget_add_css_class(u->artist, "now-artist");

  GtkWidget *place = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  u->position = gtk_label_new("0:00");
  u->length = gtk_label_new("–:––");
  u->seek = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0.0, 1.0, 1.0);
  gtk_scale_set_draw_value(GTK_SCALE(u->seek), FALSE);
  gtk_widget_set_hexpand(u->seek, TRUE);
  set_name(u->seek, "Position in the track");
  // change-value comes from user moves. Returning TRUE stops the scale from taking the value
  // itself, so the knob moves only when look sets it from the player's position, which the
  // command's own look does at once.
  g_signal_connect(u->seek, "change-value", G_CALLBACK(+[](GtkRange *, GtkScrollType, double value, gpointer d) -> gboolean {
    auto *x = static_cast<ui *>(d);
    if (!x->updating) command(x, "seek " + player::seconds_text(value));
    return TRUE;
  }), u);
  gtk_box_append(GTK_BOX(place), u->position);
  gtk_box_append(GTK_BOX(place), u->seek);
  gtk_box_append(GTK_BOX(place), u->length);
  gtk_box_append(GTK_BOX(side), place);

  GtkWidget *controls = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget *prev = icon_button("media-skip-backward-symbolic", "Previous");
  u->play = icon_button("media-playback-start-symbolic", "Play");
  GtkWidget *next = icon_button("media-skip-forward-symbolic", "Next");
  g_signal_connect(prev, "clicked", G_CALLBACK(+[](GtkButton *, gpointer d) { command(static_cast<ui *>(d), "prev"); }), u);
  g_signal_connect(u->play, "clicked", G_CALLBACK(+[](GtkButton *, gpointer d) { play_pause(static_cast<ui *>(d)); }), u);
  g_signal_connect(next, "clicked", G_CALLBACK(+[](GtkButton *, gpointer d) { command(static_cast<ui *>(d), "next"); }), u);
  gtk_box_append(GTK_BOX(controls), prev);
  gtk_box_append(GTK_BOX(controls), u->play);
  gtk_box_append(GTK_BOX(controls), next);

  // The null ends the list for gtk_drop_down_new_from_strings; the order matches k_repeat_words.
  const char *repeat_names[] = {"Repeat off", "Repeat all", "Repeat one", nullptr};
  u->repeat = gtk_drop_down_new_from_strings(repeat_names);
  name_drop_down(u->repeat, "Repeat");
  g_signal_connect(u->repeat, "notify::selected", G_CALLBACK(+[](GObject *w, GParamSpec *, gpointer d) {
    auto *x = static_cast<ui *>(d);
    guint chosen = gtk_drop_down_get_selected(GTK_DROP_DOWN(w));
    // chosen < 3 also skips GTK_INVALID_LIST_POSITION, which the drop-down reports when nothing is
    // selected.
    if (!x->updating && chosen < 3) command(x, std::string("repeat ") + k_repeat_words[chosen]);
  }), u);
  u->shuffle = gtk_toggle_button_new();
  gtk_button_set_icon_name(GTK_BUTTON(u->shuffle), "media-playlist-shuffle-symbolic");
  set_name(u->shuffle, "Shuffle");
  g_signal_connect(u->shuffle, "toggled", G_CALLBACK(+[](GtkToggleButton *b, gpointer d) {
    auto *x = static_cast<ui *>(d);
    if (x->updating) return;
    // Turning shuffle on sends a fresh random number with the command each time.
    command(x, gtk_toggle_button_get_active(b) ? "shuffle on " + std::to_string(g_random_int()) : "shuffle off");
  }), u);
  GtkWidget *rate_label = gtk_label_new("Rate");
  // The range is 0.5 to 2.0 in steps of 0.05, and the value is sent with two decimals, so 1.25
  // sends "rate 1.25".
  u->rate = gtk_spin_button_new_with_range(0.5, 2.0, 0.05);
  gtk_spin_button_set_digits(GTK_SPIN_BUTTON(u->rate), 2);
  set_name(u->rate, "Playback rate");
  g_signal_connect(u->rate, "value-changed", G_CALLBACK(+[](GtkSpinButton *b, gpointer d) {
    auto *x = static_cast<ui *>(d);
    char text[32];
    std::snprintf(text, sizeof text, "rate %.2f", gtk_spin_button_get_value(b));
    if (!x->updating) command(x, text);
  }), u);
  // The order matches k_sleep_words, and the null ends the list.
  const char *sleep_names[] = {"Sleep off", "Sleep after this track", "Sleep in 15 min", "Sleep in 30 min", "Sleep in 1 hour", nullptr};
  u->sleep = gtk_drop_down_new_from_strings(sleep_names);
  name_drop_down(u->sleep, "Sleep timer");
  g_signal_connect(u->sleep, "notify::selected", G_CALLBACK(+[](GObject *w, GParamSpec *, gpointer d) {
    auto *x = static_cast<ui *>(d);
    guint chosen = gtk_drop_down_get_selected(GTK_DROP_DOWN(w));
    if (!x->updating && chosen < 5) command(x, std::string("sleep ") + k_sleep_words[chosen]);
  }), u);
  // This expanding empty box pushes the controls after it to the right edge.
  GtkWidget *gap = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_hexpand(gap, TRUE);
  gtk_box_append(GTK_BOX(controls), gap);
  gtk_box_append(GTK_BOX(controls), u->shuffle);
  gtk_box_append(GTK_BOX(controls), u->repeat);
  gtk_box_append(GTK_BOX(controls), rate_label);
  gtk_box_append(GTK_BOX(controls), u->rate);
  gtk_box_append(GTK_BOX(controls), u->sleep);
  gtk_box_append(GTK_BOX(side), controls);
  gtk_box_append(GTK_BOX(box), side);
  return box;
}

GtkWidget *open(player::player *p, int64_t started_us) {
  // The ui belongs to the window: set_data_full below deletes it when the window is finalized.
  auto *u = new ui;
  u->p = p;
  GtkCssProvider *css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, k_css, -1);
  // The styles apply to every widget on the default display, above theme priority.
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  u->win = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(u->win), 860, 620);
  gtk_window_set_title(GTK_WINDOW(u->win), "pbq-play");
  gtk_window_set_icon_name(GTK_WINDOW(u->win), "pbq-play");
  g_object_set_data_full(G_OBJECT(u->win), "pbq-ui", u, [](gpointer d) { delete static_cast<ui *>(d); });

  GtkWidget *header = gtk_header_bar_new();
  GtkWidget *open_files = icon_button("document-open-symbolic", "Open files or a playlist");
  GtkWidget *open_folder = icon_button("folder-music-symbolic", "Open a folder");
  GtkWidget *help = icon_button("preferences-desktop-keyboard-shortcuts-symbolic", "Keyboard shortcuts");
  g_signal_connect(open_files, "clicked", G_CALLBACK(+[](GtkButton *, gpointer d) { choose(static_cast<ui *>(d), false); }), u);
  g_signal_connect(open_folder, "clicked", G_CALLBACK(+[](GtkButton *, gpointer d) { choose(static_cast<ui *>(d), true); }), u);
  g_signal_connect(help, "clicked", G_CALLBACK(+[](GtkButton *, gpointer d) { show_shortcuts(static_cast<ui *>(d)); }), u);
  gtk_header_bar_pack_start(GTK_HEADER_BAR(header), open_files);
  gtk_header_bar_pack_start(GTK_HEADER_BAR(header), open_folder);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(header), help);
  gtk_window_set_titlebar(GTK_WINDOW(u->win), header);

  GtkWidget *content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(content), now_playing(u));
  u->message = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(u->message), 0.0f);
  gtk_widget_set_margin_start(u->message, 18);
  gtk_widget_set_margin_bottom(u->message, 6);
  gtk_label_set_ellipsize(GTK_LABEL(u->message), PANGO_ELLIPSIZE_END);
  gtk_box_append(GTK_BOX(content), u->message);
  gtk_box_append(GTK_BOX(content), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));

  u->model = pbq_queue_model_new(p);
  // The selection takes its own reference to the model, so u->model keeps a reference of its own.
  u->selection = gtk_single_selection_new(G_LIST_MODEL(g_object_ref(u->model)));
  // With no autoselect, nothing is selected until the user picks a row; can_unselect lets look
  // clear the selection while the model is rebuilt.
  gtk_single_selection_set_autoselect(u->selection, FALSE);
  gtk_single_selection_set_can_unselect(u->selection, TRUE);
  GtkListItemFactory *factory = row_factory(u);
  u->list = gtk_list_view_new(GTK_SELECTION_MODEL(u->selection), factory);
  gtk_accessible_update_property(GTK_ACCESSIBLE(u->list), GTK_ACCESSIBLE_PROPERTY_LABEL, "Play queue", -1);
  g_signal_connect(u->list, "activate", G_CALLBACK(on_activate), u);
  GtkWidget *scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), u->list);
  gtk_widget_set_vexpand(scroller, TRUE);
  gtk_box_append(GTK_BOX(content), scroller);
  gtk_window_set_child(GTK_WINDOW(u->win), content);

  // Files dropped on any part of the window are opened through on_drop.
  GtkDropTarget *drop = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  g_signal_connect(drop, "drop", G_CALLBACK(on_drop), u);
  gtk_widget_add_controller(u->win, GTK_EVENT_CONTROLLER(drop));
  // add_menu parents the popover to u->list, so it must run after the list exists.
  add_menu(u);
  add_shortcuts(u);

  g_signal_connect(u->win, "close-request", G_CALLBACK(+[](GtkWindow *, gpointer d) -> gboolean {
    static_cast<ui *>(d)->p->bus_quit();
    return TRUE;  // the player's loop ends, then the window goes
  }), u);
  // The first look once the player has loaded: from the loop it runs.
  u->timer = g_timeout_add(k_look_every_ms, on_look, u);
  // first_look is reset to 0 when the callback runs, so a nonzero value means it is still pending.
  u->first_look = g_idle_add(
      [](gpointer d) -> gboolean {
        auto *x = static_cast<ui *>(d);
        x->first_look = 0;
        look(x);
        return G_SOURCE_REMOVE;
      },
      u);
  // When PBQ_WINDOW_BENCH_FRAMES is set, its number, read with atoi so that text which is not a
  // number gives 0, goes to the frame bench together with hooks that count the rows, skip to the
  // next track and quit.
  if (const char *frames = g_getenv("PBQ_WINDOW_BENCH_FRAMES")) {
    frame_bench_hooks hooks;
    hooks.win = u->win;
    hooks.list = u->list;
    hooks.rows = [u] { return g_list_model_get_n_items(G_LIST_MODEL(u->model)); };
    hooks.next = [u] { command(u, "next"); };
    hooks.quit = [u] { u->p->bus_quit(); };
    start_frame_bench(std::move(hooks), std::atoi(frames), started_us);
  }
  gtk_window_present(GTK_WINDOW(u->win));
  // The caller gets the window; the ui state lives on as the window's data.
  return u->win;
}

}  // namespace window
