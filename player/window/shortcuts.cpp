// The window's keyboard shortcuts, and the window that lists them.
#include "window_ui.h"

namespace window {

namespace {

// GtkBuilder XML for the shortcuts window. It only lists keys for display; the keys that act are
// bound in add_shortcuts, so a change to one needs the same change in the other. In an
// accelerator, &lt; and &gt; stand for the angle brackets, and a space separates alternative keys.
constexpr const char *k_shortcuts_ui = R"(<interface>
  <object class="GtkShortcutsWindow" id="shortcuts">
    <property name="modal">1</property>
    <child><object class="GtkShortcutsSection"><property name="section-name">player</property>
      <child><object class="GtkShortcutsGroup"><property name="title">Playback</property>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">space</property><property name="title">Play or pause</property></object></child>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">n &lt;ctrl&gt;Right</property><property name="title">Next track</property></object></child>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">p &lt;ctrl&gt;Left</property><property name="title">Previous track</property></object></child>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">Right Left</property><property name="title">Seek 5 seconds on or back (outside the list)</property></object></child>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">r</property><property name="title">Cycle the repeat mode</property></object></child>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">s</property><property name="title">Shuffle on or off</property></object></child>
      </object></child>
      <child><object class="GtkShortcutsGroup"><property name="title">Queue</property>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">Return</property><property name="title">Play the selected entry</property></object></child>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">Delete</property><property name="title">Remove the selected up-next entry</property></object></child>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">&lt;alt&gt;Up &lt;alt&gt;Down</property><property name="title">Move the selected up-next entry</property></object></child>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">&lt;ctrl&gt;l</property><property name="title">Show the current entry</property></object></child>
      </object></child>
      <child><object class="GtkShortcutsGroup"><property name="title">Window</property>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">&lt;ctrl&gt;o</property><property name="title">Open files or a playlist</property></object></child>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">&lt;ctrl&gt;&lt;shift&gt;o</property><property name="title">Open a folder</property></object></child>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">&lt;ctrl&gt;question F1</property><property name="title">Keyboard shortcuts</property></object></child>
        <child><object class="GtkShortcutsShortcut"><property name="accelerator">&lt;ctrl&gt;q</property><property name="title">Quit</property></object></child>
      </object></child>
    </object></child>
  </object>
</interface>)";

// Copies the callable onto the heap and gives it to a callback action, which deletes it through
// the destroy notify when the action is freed. The callable returns true when it handled the key
// and false to let the key go on to other handlers. In the trigger string, "|" separates
// alternatives, as in "n|<Control>Right".
template <typename F>
GtkShortcut *shortcut(const char *keys, F f) {
  auto *fn = new F(f);
  GtkShortcutAction *action = gtk_callback_action_new(
      [](GtkWidget *, GVariant *, gpointer data) -> gboolean { return (*static_cast<F *>(data))(); }, fn,
      [](gpointer data) { delete static_cast<F *>(data); });
  return gtk_shortcut_new(gtk_shortcut_trigger_parse_string(keys), action);
}

// True when the focus is in a GtkText, the editable part of entries and spin buttons; the handlers
// then return false so the keys reach the text.
bool typing_in(ui *u) {
  GtkWidget *focus = gtk_root_get_focus(GTK_ROOT(u->win));
  return focus != nullptr && GTK_IS_TEXT(focus);
}

}  // namespace

// A new shortcuts window is built on every call. The builder's reference is dropped after
// presenting, while GTK keeps the top-level window alive until it is closed.
void show_shortcuts(ui *u) {
  GtkBuilder *builder = gtk_builder_new_from_string(k_shortcuts_ui, -1);
  GtkWidget *w = GTK_WIDGET(gtk_builder_get_object(builder, "shortcuts"));
  gtk_window_set_transient_for(GTK_WINDOW(w), GTK_WINDOW(u->win));
  gtk_window_present(GTK_WINDOW(w));
  g_object_unref(builder);
}


void add_shortcuts(ui *u) {
  // Space plays and pauses wherever the focus is, except in a text field; the
  // other keys are the window's when the focused control does not take them.
  GtkEventController *capture = gtk_shortcut_controller_new();
  // The capture phase runs this controller before the focused widget sees the key, so space
  // reaches play/pause even when a button or a list row has the focus and would otherwise take it.
  gtk_event_controller_set_propagation_phase(capture, GTK_PHASE_CAPTURE);
  gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(capture), shortcut("space", [u] {
    if (typing_in(u)) return false;
    play_pause(u);
    return true;
  }));
  gtk_widget_add_controller(u->win, capture);

  GtkEventController *c = gtk_shortcut_controller_new();
  gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(c), GTK_SHORTCUT_SCOPE_GLOBAL);
  // This captures c by reference and is used only inside this function.
  auto add = [&](const char *keys, auto f) { gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(c), shortcut(keys, f)); };
  // Makes a handler that sends a fixed command line unless a text field has the focus; the lines
  // passed are string literals, so the pointer stays valid for as long as the handler lives.
  auto plain = [u](const char *line) {
    return [u, line] {
      if (typing_in(u)) return false;
      command(u, line);
      return true;
    };
  };
  add("n|<Control>Right", plain("next"));
  add("p|<Control>Left", plain("prev"));
  add("r", plain("repeat cycle"));
  add("s", [u] {
    if (typing_in(u)) return false;
    // The new state is decided from the player's current shuffle flag, not from the toggle button;
    // turning shuffle on sends a fresh random number with it, as the toggle button does.
    command(u, head_of(u).shuffled ? "shuffle off" : "shuffle on " + std::to_string(g_random_int()));
    return true;
  });
  // The comma expression calls seek_by and then yields true, so the key is consumed only when it
  // was used.
  add("Right", [u] { return typing_in(u) ? false : (seek_by(u, k_seek_step_seconds), true); });
  add("Left", [u] { return typing_in(u) ? false : (seek_by(u, -k_seek_step_seconds), true); });
  // These keys act even while a text field has the focus.
  add("<Control>o", [u] { return choose(u, false), true; });
  add("<Control><Shift>o", [u] { return choose(u, true), true; });
  add("<Control>q", [u] { return u->p->bus_quit(), true; });
  add("<Control>question|F1", [u] { return show_shortcuts(u), true; });
  // Selects and scrolls to the current entry; when nothing is current the key is still consumed
  // and does nothing.
  add("<Control>l", [u] {
    int64_t current = head_of(u).current;
    if (current >= 0) select_position(u, static_cast<guint>(current));
    return true;
  });
  gtk_widget_add_controller(u->win, c);

  // These shortcuts sit on the list with the default local scope, so Delete and Alt+Up/Down act
  // only when the focus is inside the list and are left alone anywhere else.
  GtkEventController *list_keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(list_keys), shortcut("Delete|KP_Delete", [u] { return remove_selected(u), true; }));
  gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(list_keys), shortcut("<Alt>Up", [u] { return move_selected(u, -1), true; }));
  gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(list_keys), shortcut("<Alt>Down", [u] { return move_selected(u, 1), true; }));
  gtk_widget_add_controller(u->list, list_keys);
}

}  // namespace window
