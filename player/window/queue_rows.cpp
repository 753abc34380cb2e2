// The queue's rows: one per entry in view, bound from the queue model's items;
// their context menu, drag and drop between up-next rows, and the keys that act on
// the selected one. Track text is set as plain text.
#include <string>

#include "text.h"
#include "window_ui.h"

namespace window {

namespace {

void on_row_menu(GtkGestureClick *gesture, int, double x, double y, gpointer data) {
  auto *u = static_cast<ui *>(data);
  GtkWidget *row = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  auto *item = static_cast<GtkListItem *>(g_object_get_data(G_OBJECT(row), "pbq-item"));
  // A recycled row can be unbound from any entry, giving an invalid position; such a row, or a
  // widget without the item, opens no menu.
  if (item == nullptr || gtk_list_item_get_position(item) == GTK_INVALID_LIST_POSITION) return;
  // The menu's actions read this position later, when an item is chosen, so it must be stored
  // before the popover opens.
  u->menu_position = gtk_list_item_get_position(item);
  double lx = 0, ly = 0;
  // The press comes in row coordinates, but the popover is parented to the list, so the point is
  // translated into list coordinates first.
  gtk_widget_translate_coordinates(row, u->list, x, y, &lx, &ly);
  // A 1x1 rectangle at the pointer makes the popover point at the click itself rather than at the
  // whole list.
  GdkRectangle at = {static_cast<int>(lx), static_cast<int>(ly), 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(u->menu), &at);
  gtk_popover_popup(GTK_POPOVER(u->menu));
}

// Up-next rows are dragged onto other up-next rows to move them there; the drag
// carries the row's queue index.
GtkListItem *item_of(GtkEventController *controller) {
  // Reads the GtkListItem that on_row_setup stored on the controller's widget; the item stays the
  // same for the row's life while its position changes with each bind.
  return static_cast<GtkListItem *>(g_object_get_data(G_OBJECT(gtk_event_controller_get_widget(controller)), "pbq-item"));
}

// Only rows after the current entry can be dragged: returning null starts no drag. With current 4,
// position 5 (the first up-next row) gives a drag carrying 5, and positions 0 to 4 give none. If
// current is -1, every bound row can be dragged.
GdkContentProvider *on_drag_prepare(GtkDragSource *source, double, double, gpointer data) {
  auto *u = static_cast<ui *>(data);
  GtkListItem *item = item_of(GTK_EVENT_CONTROLLER(source));
  guint position = item != nullptr ? gtk_list_item_get_position(item) : GTK_INVALID_LIST_POSITION;
  if (position == GTK_INVALID_LIST_POSITION || static_cast<int64_t>(position) <= head_of(u).current) return nullptr;
  return gdk_content_provider_new_typed(G_TYPE_UINT, position);
}

// Both the carried list position and the target row's position become up-next indexes by
// subtracting current + 1. With current 4, dragging position 7 onto position 5 gives from 2 and to
// 0 and sends "move 2 0". A drop on the current entry or earlier gives a negative index and is
// refused, as is a drop onto the row's own place.
gboolean on_row_drop(GtkDropTarget *target, const GValue *value, double, double, gpointer data) {
  auto *u = static_cast<ui *>(data);
  GtkListItem *item = item_of(GTK_EVENT_CONTROLLER(target));
  if (item == nullptr || !G_VALUE_HOLDS_UINT(value)) return FALSE;
  int64_t current = head_of(u).current;
  // The positions are unsigned; casting to int64_t before subtracting keeps a position at or
  // before current negative instead of wrapping to a huge value.
  int64_t from = static_cast<int64_t>(g_value_get_uint(value)) - current - 1;
  int64_t to = static_cast<int64_t>(gtk_list_item_get_position(item)) - current - 1;
  if (from < 0 || to < 0 || from == to) return FALSE;
  // TRUE tells GTK the drop was taken even if the player refuses the move; command then shows any
  // refusal in the window's message line.
  command(u, "move " + std::to_string(from) + " " + std::to_string(to));
  return TRUE;
}

// Setup builds each row widget once, and GTK reuses it for many entries through bind. The four
// labels are found again purely by sibling order (index, title, artist, length), so the order of
// classes here and the lookups in on_row_bind must stay in step. The ui pointer arrives as data
// and is handed on to every row controller.
void on_row_setup(GtkSignalListItemFactory *, GtkListItem *item, gpointer data) {
  GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_add_css_class(row, "queue-row");
  const char *classes[] = {"queue-index", "queue-title", "queue-artist", "queue-length"};
  for (const char *c : classes) {
    GtkWidget *label = gtk_label_new(nullptr);
    gtk_widget_add_css_class(label, c);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    gtk_box_append(GTK_BOX(row), label);
  }
  // Column widths: the index is right-aligned in 7 characters, the title takes the spare width,
  // the artist is capped at 30 characters, and the length is right-aligned so its digits line up.
  GtkWidget *index = gtk_widget_get_first_child(row);
  gtk_label_set_width_chars(GTK_LABEL(index), 7);
  gtk_label_set_xalign(GTK_LABEL(index), 1.0f);
  GtkWidget *title = gtk_widget_get_next_sibling(index);
  gtk_widget_set_hexpand(title, TRUE);
  gtk_label_set_width_chars(GTK_LABEL(title), 20);
  GtkWidget *artist = gtk_widget_get_next_sibling(title);
  gtk_label_set_width_chars(GTK_LABEL(artist), 18);
  gtk_label_set_max_width_chars(GTK_LABEL(artist), 30);
  GtkWidget *length = gtk_widget_get_last_child(row);
  gtk_label_set_width_chars(GTK_LABEL(length), 6);
  gtk_label_set_xalign(GTK_LABEL(length), 1.0f);
  GtkGesture *menu = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(menu), GDK_BUTTON_SECONDARY);
  g_signal_connect(menu, "pressed", G_CALLBACK(on_row_menu), data);
  gtk_widget_add_controller(row, GTK_EVENT_CONTROLLER(menu));
  GtkDragSource *drag = gtk_drag_source_new();
  gtk_drag_source_set_actions(drag, GDK_ACTION_MOVE);
  g_signal_connect(drag, "prepare", G_CALLBACK(on_drag_prepare), data);
  gtk_widget_add_controller(row, GTK_EVENT_CONTROLLER(drag));
  GtkDropTarget *drop = gtk_drop_target_new(G_TYPE_UINT, GDK_ACTION_MOVE);
  g_signal_connect(drop, "drop", G_CALLBACK(on_row_drop), data);
  gtk_widget_add_controller(row, GTK_EVENT_CONTROLLER(drop));
  // This pointer is how the menu, drag and drop handlers learn which entry is under them.
  g_object_set_data(G_OBJECT(row), "pbq-item", item);
  gtk_list_item_set_child(item, row);
}

// Runs each time a row is shown for a different entry. The index is shown from 1, so entry index 0
// reads "1"; title and artist go through cli::printable and are set as plain text; a duration of 0
// or less leaves the length blank. The "current" class is removed as well as added because rows
// are reused, and a recycled row would otherwise keep the highlight.
void on_row_bind(GtkSignalListItemFactory *, GtkListItem *item, gpointer) {
  auto *entry = PBQ_QUEUE_ENTRY(gtk_list_item_get_item(item));
  GtkWidget *row = gtk_list_item_get_child(item);
  GtkWidget *index = gtk_widget_get_first_child(row);
  GtkWidget *title = gtk_widget_get_next_sibling(index);
  GtkWidget *artist = gtk_widget_get_next_sibling(title);
  GtkWidget *length = gtk_widget_get_last_child(row);
  gtk_label_set_text(GTK_LABEL(index), std::to_string(pbq_queue_entry_index(entry) + 1).c_str());
  gtk_label_set_text(GTK_LABEL(title), cli::printable(pbq_queue_entry_title(entry)).c_str());
  gtk_label_set_text(GTK_LABEL(artist), cli::printable(pbq_queue_entry_artist(entry)).c_str());
  double seconds = pbq_queue_entry_duration(entry);
  gtk_label_set_text(GTK_LABEL(length), seconds > 0 ? clock(seconds).c_str() : "");
  if (pbq_queue_entry_current(entry)) gtk_widget_add_css_class(row, "current");
  else gtk_widget_remove_css_class(row, "current");
}

}  // namespace

// The selected entry's up-next index (its place after the current one), or -1.
static int64_t selected_up_next(ui *u) {
  guint position = gtk_single_selection_get_selected(u->selection);
  int64_t current = head_of(u).current;
  // With current 3, a selection at position 5 gives 1, a selection at 3 or earlier gives -1, and
  // no selection gives -1.
  if (position == GTK_INVALID_LIST_POSITION || static_cast<int64_t>(position) <= current) return -1;
  return static_cast<int64_t>(position) - current - 1;
}

// TRUE makes the selection exclusive; the list's scroll-to-item action takes the position as a
// guint, hence the "u" format.
void select_position(ui *u, guint position) {
  gtk_selection_model_select_item(GTK_SELECTION_MODEL(u->selection), position, TRUE);
  gtk_widget_activate_action(u->list, "list.scroll-to-item", "u", position);
}

void remove_selected(ui *u) {
  int64_t k = selected_up_next(u);
  if (k < 0) return;
  // The position is read before the command because command runs look, which refreshes the model.
  // The same position then holds the entry that followed the removed one; if the last entry went,
  // it is past the end and is left unselected.
  guint position = gtk_single_selection_get_selected(u->selection);
  command(u, "remove " + std::to_string(k));
  if (position < g_list_model_get_n_items(G_LIST_MODEL(u->model))) select_position(u, position);
}

// by is -1 for up and +1 for down, and the move stays within up-next. With up_next 3, k 2 and by
// +1, to is 3 and nothing happens; k 0 with by -1 gives -1 and nothing happens. The selection then
// follows the entry to its new list position.
void move_selected(ui *u, int by) {
  int64_t k = selected_up_next(u);
  int64_t to = k + by;
  int64_t up_next = static_cast<int64_t>(head_of(u).up_next);
  if (k < 0 || to < 0 || to >= up_next) return;
  guint position = gtk_single_selection_get_selected(u->selection);
  command(u, "move " + std::to_string(k) + " " + std::to_string(to));
  select_position(u, static_cast<guint>(static_cast<int64_t>(position) + by));
}

// The player supplies the entry's text for the given list position; when it has none, no command
// is sent.
static void queue_copy(ui *u, guint position, const char *verb) {
  std::optional<std::string_view> text = u->p->bus_state().entry_text(position);
  if (text) command(u, std::string(verb) + " " + std::string(*text));
}

// The position counts from 0 over the whole queue, not from the current entry, and goes to jump
// unchanged.
void on_activate(GtkListView *, guint position, gpointer data) {
  command(static_cast<ui *>(data), "jump " + std::to_string(position));
}

GtkListItemFactory *row_factory(ui *u) {
  GtkListItemFactory *factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(on_row_setup), u);
  g_signal_connect(factory, "bind", G_CALLBACK(on_row_bind), u);
  return factory;
}

// Both actions read menu_position, which on_row_menu sets before opening the popover. The "row"
// group sits on the window, and the popover is inside the list inside the window, so the menu's
// "row.*" items find their actions through the widget's ancestors.
void add_menu(ui *u) {
  GSimpleActionGroup *group = g_simple_action_group_new();
  GSimpleAction *play_next = g_simple_action_new("play-next", nullptr);
  GSimpleAction *add = g_simple_action_new("add", nullptr);
  g_signal_connect(play_next, "activate", G_CALLBACK(+[](GSimpleAction *, GVariant *, gpointer d) {
    auto *x = static_cast<ui *>(d);
    queue_copy(x, x->menu_position, "playnext");
  }), u);
  g_signal_connect(add, "activate", G_CALLBACK(+[](GSimpleAction *, GVariant *, gpointer d) {
    auto *x = static_cast<ui *>(d);
    queue_copy(x, x->menu_position, "add");
  }), u);
  g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(play_next));
  g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(add));
  // The action map, the window and the popover take their own references, so the local ones are
  // dropped here.
  g_object_unref(play_next);
  g_object_unref(add);
  gtk_widget_insert_action_group(u->win, "row", G_ACTION_GROUP(group));
  g_object_unref(group);
  GMenu *menu = g_menu_new();
  g_menu_append(menu, "Play next", "row.play-next");
  g_menu_append(menu, "Add to queue", "row.add");
  u->menu = gtk_popover_menu_new_from_model(G_MENU_MODEL(menu));
  g_object_unref(menu);
  // A popover parented by hand has to be unparented before its parent goes, so the destroy handler
  // below does that and clears u->menu so no later code uses it.
  gtk_widget_set_parent(u->menu, u->list);
  g_signal_connect(u->list, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer d) {
    auto *x = static_cast<ui *>(d);
    if (x->menu != nullptr) gtk_widget_unparent(x->menu);
    x->menu = nullptr;
  }), u);
  gtk_popover_set_has_arrow(GTK_POPOVER(u->menu), FALSE);
}

}  // namespace window
