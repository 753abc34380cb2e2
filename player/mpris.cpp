// The MPRIS interfaces on the session bus. Methods and property writes become the
// player's command lines (next, prev, pause, seek, repeat, shuffle, rate, ...), so
// that the bus gets exactly the answers a typed command gets; properties are read
// from what the last state document showed, and the position from the engine.
#include "mpris.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "media.h"
#include "pbq.h"
#include "text.h"
#include "track_json.h"

namespace player {

namespace {

// The single object path where all three interfaces are exported, followed by the interface names
// that on_get, on_set and call compare against.
constexpr const char *k_object = "/org/mpris/MediaPlayer2";
constexpr const char *k_root = "org.mpris.MediaPlayer2";
constexpr const char *k_player = "org.mpris.MediaPlayer2.Player";
constexpr const char *k_tracklist = "org.mpris.MediaPlayer2.TrackList";
// The MPRIS id that stands for no track. Metadata carries it when nothing is current,
// TrackListReplaced sends it as the current id, and add_track reads it as the start of the list.
constexpr const char *k_no_track = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Parsed once in start. Each of the three interfaces is looked up in it and registered on k_object
// with the same vtable.
constexpr const char *k_interfaces = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.TrackList">
    <method name="GetTracksMetadata">
      <arg name="TrackIds" type="ao" direction="in"/>
      <arg name="Metadata" type="aa{sv}" direction="out"/>
    </method>
    <method name="AddTrack">
      <arg name="Uri" type="s" direction="in"/>
      <arg name="AfterTrack" type="o" direction="in"/>
      <arg name="SetAsCurrent" type="b" direction="in"/>
    </method>
    <method name="RemoveTrack"><arg name="TrackId" type="o" direction="in"/></method>
    <method name="GoTo"><arg name="TrackId" type="o" direction="in"/></method>
    <signal name="TrackListReplaced">
      <arg name="Tracks" type="ao"/>
      <arg name="CurrentTrack" type="o"/>
    </signal>
    <property name="Tracks" type="ao" access="read"/>
    <property name="CanEditTracks" type="b" access="read"/>
  </interface>
</node>)";

// The Player properties that PropertiesChanged reports (Position is polled).
constexpr const char *k_watched[] = {"PlaybackStatus", "LoopStatus", "Rate",     "Shuffle",
                                     "Metadata",       "Volume",     "CanGoNext", "CanGoPrevious"};
// refresh compares k_watched[i] with last_player_[i], so adding a watched property needs a slot
// there too.
static_assert(sizeof k_watched / sizeof k_watched[0] == 8, "one slot each in last_player_");

constexpr const char *k_mime_types[] = {
    "audio/mpeg",  "audio/flac", "audio/x-flac", "audio/ogg", "audio/x-vorbis+ogg", "audio/opus",
    "audio/wav",   "audio/x-wav", "audio/mp4",   "audio/aac", "audio/x-m4a",        "audio/x-mpegurl",
    "audio/mpegurl", "inode/directory"};

// The bus's positions and lengths in microseconds: 0 for what is not a positive
// number, at most k_longest_us, so that every conversion fits in 64 bits.
int64_t microseconds(double seconds) {
  if (!(seconds > 0)) return 0;  // NaN too
  // For example, 2.5 s gives 2500000. Any length at or beyond k_longest_us / 1e6 seconds gives
  // exactly k_longest_us before the multiplication could overflow.
  if (seconds >= static_cast<double>(k_longest_us) / 1e6) return k_longest_us;
  return static_cast<int64_t>(std::llround(seconds * 1e6));
}

// A track's length as the bus uses it: unknown (0) when the list gives none, or one
// no track can have.
int64_t length_us(double duration) {
  // A duration clamped to k_longest_us is treated as unknown and comes back as 0, which metadata
  // then leaves out of mpris:length.
  int64_t us = microseconds(duration);
  return us >= k_longest_us ? 0 : us;
}

// "S.uuuuuu": a position for the seek command, exact to the microsecond.
std::string seconds_text(int64_t us) {
  // For example, 2500000 gives "2.500000" and 61000001 gives "61.000001". Callers pass only values
  // of 0 or more.
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(us / 1000000),
                static_cast<long long>(us % 1000000));
  return text;
}

// Only valid UTF-8 goes on the bus: GVariant refuses anything else.
std::string utf8(const std::string &text) {
  // Valid text is returned unchanged. Otherwise g_utf8_make_valid replaces the invalid sequences.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar *fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = fixed;
  g_free(fixed);
  return out;
}

// The metadata of `track` under `id`; `url` is the address shown.
GVariant *metadata(const cli::track_info *track, const std::string &id, const std::string &url) {
  // Built as a floating a{sv}. Callers either hand it straight to GDBus or ref_sink it into
  // metadata_.
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  if (track == nullptr) {
    // Without a track, only the trackid is given, and it is NoTrack.
    g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(k_no_track));
    return g_variant_builder_end(&b);
  }
  const cli::track_info &t = *track;
  g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(id.c_str()));
  // Keys whose values would be empty or unknown are left out: no zero length, no empty title,
  // artist or artUrl. xesam:url is always present.
  if (int64_t length = length_us(t.duration)) g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(length));
  if (!t.title.empty()) g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(utf8(t.title).c_str()));
  if (!t.artist.empty()) {
    // xesam:artist is a list, so the one artist goes in as a one-element array. The local string
    // keeps its pointer valid while the variant is built.
    const gchar *artists[] = {nullptr, nullptr};
    std::string artist = utf8(t.artist);
    artists[0] = artist.c_str();
    g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
  }
  g_variant_builder_add(&b, "{sv}", "xesam:url", g_variant_new_string(utf8(url).c_str()));
  if (!t.artwork.empty()) g_variant_builder_add(&b, "{sv}", "mpris:artUrl", g_variant_new_string(utf8(t.artwork).c_str()));
  return g_variant_builder_end(&b);
}

// The inverse of the LoopStatus write in on_set: off, one and all are shown as None, Track and
// Playlist.
const char *loop_status(int64_t repeat) {
  switch (repeat) {
    case PBQ_REPEAT_ONE: return "Track";
    case PBQ_REPEAT_ALL: return "Playlist";
    default: return "None";
  }
}

std::string number_text(double value) {
  char text[32];
  // %.6g gives a short form for the rate command and for error texts: 1.5 gives "1.5", and 0.25
  // gives "0.25".
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The one error a client's bad argument or value gets.
constexpr const char *k_invalid_args = "org.freedesktop.DBus.Error.InvalidArgs";

}  // namespace

// An empty result means the scheme may be opened. Otherwise the result is the reason sent back to
// the client.
std::string uri_scheme_refusal(std::string_view uri) {
  std::string scheme = uri_scheme(uri);
  if (scheme.empty()) return "not a URI (file://, http:// or https://)";
  if (scheme_allowed(scheme)) return std::string();
  return "the scheme \"" + utf8(scheme) + "\" is not opened: only file, http and https are";
}

// Decides what an OpenUri or AddTrack address is without opening it. http and https are taken as
// one track with no check. File addresses become a path and are examined with stat.
uri_target read_uri(const std::string &uri) {
  uri_target out;
  out.why = uri_scheme_refusal(uri);
  if (!out.why.empty()) return out;
  if (g_ascii_strncasecmp(uri.c_str(), "file:", 5) != 0) {
    out.what = uri_target::kind::track;  // a stream: what it holds is known once it plays
    return out;
  }
  GError *err = nullptr;
  gchar *host = nullptr;
  // The host part is asked for too, so that a file URI naming another machine can be refused.
  gchar *path = g_filename_from_uri(uri.c_str(), &host, &err);
  if (path == nullptr) {
    out.why = err != nullptr ? utf8(err->message) : "not a file address";
    g_clear_error(&err);
    return out;
  }
  out.path = path;
  // No host, or localhost in any letter case, means this machine.
  bool here = host == nullptr || g_ascii_strcasecmp(host, "localhost") == 0;
  g_free(path);
  g_free(host);
  if (!here) {
    out.why = "a file address of another machine is not opened";
    return out;
  }
  // stat, not open: it never waits on a FIFO or a device.
  struct stat info;
  if (stat(out.path.c_str(), &info) != 0) {
    out.why = "cannot open " + utf8(out.path) + ": " + std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    out.what = uri_target::kind::source;
  } else if (!S_ISREG(info.st_mode)) {
    out.why = utf8(out.path) + " is not a regular file or a folder";
  } else {
    std::string lower = out.path;
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool playlist = lower.ends_with(".m3u") || lower.ends_with(".m3u8");
    out.what = playlist ? uri_target::kind::source : uri_target::kind::track;
  }
  return out;
}

// For example, position 10 s with offset -15 s gives 0. Position 170 s with offset +20 s on a 180
// s track gives nullopt, which call turns into next. With an unknown length (0), the end is
// k_longest_us.
std::optional<int64_t> seek_target(int64_t position_us, int64_t offset_us, int64_t length_us) {
  int64_t to = 0;
  // On overflow, a forward seek saturates to INT64_MAX, which is past any end, and a backward seek
  // saturates to 0.
  if (__builtin_add_overflow(position_us, offset_us, &to)) to = offset_us > 0 ? INT64_MAX : 0;
  if (to < 0) to = 0;
  int64_t end = length_us > 0 ? length_us : k_longest_us;
  if (to > end) return std::nullopt;
  return to;
}

// Gives the first index of the window of at most k_track_window entries shown on the bus. The
// window stays put while the current entry is at least a tenth of the window from each edge, or
// that edge is the queue's own. Otherwise it centres on the current entry.
int64_t window_first(int64_t first, int64_t count, int64_t current) {
  if (count <= k_track_window) return 0;
  const int64_t last_first = count - k_track_window;
  const int64_t margin = k_track_window / 10;
  first = first < 0 ? 0 : first > last_first ? last_first : first;
  // With no current entry, or one outside the queue, the old first is kept after being clamped
  // into range.
  if (current < 0 || current >= count) return first;
  bool clear_before = current >= first + margin || first == 0;
  bool clear_after = current < first + k_track_window - margin || first == last_first;
  if (clear_before && clear_after) return first;
  // Example, with a window of 1000 (margin 100) over 5000 entries: first 0 and current 950 leave
  // too little room after (950 is not below 900), so the window moves to 950 - 500 = 450. Current
  // 500 keeps first at 0.
  int64_t centred = current - k_track_window / 2;
  return centred < 0 ? 0 : centred > last_first ? last_first : centred;
}

mpris::~mpris() {
  if (bus_ != nullptr) {
    for (guint id : objects_) {
      if (id != 0) g_dbus_connection_unregister_object(bus_, id);
    }
    // The objects are unregistered first, then the flush sends any signals already queued before
    // the connection is released.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  if (node_ != nullptr) g_dbus_node_info_unref(node_);
  if (metadata_ != nullptr) g_variant_unref(metadata_);
  if (ids_ != nullptr) g_variant_unref(ids_);
}

// Returns the bus name taken, or an empty string with *error set. All three objects are registered
// before any name is requested, so a client that sees the name already finds them.
std::string mpris::start(bus_host *host, std::string *error) {
  host_ = host;
  GError *err = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (bus_ == nullptr) {
    *error = err != nullptr ? err->message : "no session bus";
    g_clear_error(&err);
    return std::string();
  }
  node_ = g_dbus_node_info_new_for_xml(k_interfaces, nullptr);
  // Static, so the vtable outlives every registration. Each callback gets this mpris as user data,
  // which is why the destructor unregisters before the object goes.
  static const GDBusInterfaceVTable vtable = {on_method, on_get, on_set, {nullptr}};
  const char *interfaces[] = {k_root, k_player, k_tracklist};
  for (int i = 0; i < 3; i++) {
    GDBusInterfaceInfo *info = g_dbus_node_info_lookup_interface(node_, interfaces[i]);
    objects_[i] = g_dbus_connection_register_object(bus_, k_object, info, &vtable, this, nullptr, &err);
    if (objects_[i] == 0) {
      *error = err != nullptr ? err->message : "cannot export the player";
      g_clear_error(&err);
      return std::string();
    }
  }
  // The well-known name first; a second player takes an instance name, as the
  // MPRIS interface names them.
  std::string names[] = {"org.mpris.MediaPlayer2.pbq", "org.mpris.MediaPlayer2.pbq.instance" + std::to_string(getpid())};
  for (const std::string &name : names) {
    // Requested with DO_NOT_QUEUE, so a name that is taken is refused at once rather than waited
    // for.
    GVariant *reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name.c_str(), 0x4 /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
    if (reply == nullptr) {
      *error = err != nullptr ? err->message : "cannot take a bus name";
      g_clear_error(&err);
      return std::string();
    }
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // Any other reply moves on to the instance name. When both names fail, start fails.
    if (answer == 1 /* DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER */) {
      name_ = name;
      // The first refresh takes the state document and publishes it under the new name.
      refresh();
      return name_;
    }
  }
  *error = "the bus names are taken";
  return std::string();
}

// "/org/pbq/Track/G/I": queue entry I of the window of generation G.
std::string mpris::track_id(int64_t index) const {
  // For example, generation 3 and entry 12 give "/org/pbq/Track/3/12". The generation rises with
  // every new window, so ids from an older window stop matching.
  return "/org/pbq/Track/" + std::to_string(generation_) + "/" + std::to_string(index);
}

// Accepts only ids of the current generation whose index lies inside the window: with first_ 450
// and 1000 entries, that is 450 to 1449. Anything else, NoTrack included, gives nullopt.
std::optional<int64_t> mpris::index_of(const char *id) const {
  std::string_view text = id;
  std::string prefix = "/org/pbq/Track/" + std::to_string(generation_) + "/";
  if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::optional<int32_t> index = cli::parse_int32(text.substr(prefix.size()));
  if (!index || *index < first_ || *index >= first_ + static_cast<int64_t>(ends_.size())) return std::nullopt;
  return *index;
}

// The metadata of a window's entry, read from its text.
GVariant *mpris::window_metadata(int64_t index) const {
  // entries_ holds the window's entry texts back to back, and ends_ holds their cumulative end
  // offsets. With ends_ {40, 95}, entry first_ + 1 is bytes 40 to 95. The index must come from
  // index_of.
  auto i = static_cast<size_t>(index - first_);
  size_t begin = i == 0 ? 0 : ends_[i - 1];
  cli::track_info track = cli::read_track_text(std::string_view(entries_).substr(begin, ends_[i] - begin));
  // Only the current entry's address goes through the host's bus_uri. Other entries show the
  // list's url as it stands.
  std::string url = index == head_.current ? host_->bus_uri(track.url) : track.url;
  return metadata(&track, track_id(index), url);
}

// Copies the queue head, then rebuilds the window text. It returns whether the window's position
// or any entry's text changed; a change also bumps the generation and replaces the cached Tracks
// ids.
bool mpris::take(cli::state_text &doc) {
  head_ = doc.head();
  const auto count = static_cast<int64_t>(head_.count);
  int64_t first = window_first(first_, count, head_.current);
  int64_t last = first + k_track_window < count ? first + k_track_window : count;
  std::string entries;
  std::vector<size_t> ends;
  for (int64_t i = first; i < last; i++) {
    std::optional<std::string_view> text = doc.entry_text(i);
    // An entry the document cannot give ends the window early, leaving ends_ with fewer entries.
    if (!text) break;
    entries += *text;
    ends.push_back(entries.size());
  }
  // The first take always counts as a change, even for an empty queue.
  bool changed = !taken_ || first != first_ || entries != entries_;
  taken_ = true;
  if (changed) {
    first_ = first;
    entries_ = std::move(entries);
    ends_ = std::move(ends);
    generation_++;
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("ao"));
    for (size_t i = 0; i < ends_.size(); i++) {
      g_variant_builder_add(&b, "o", track_id(first_ + static_cast<int64_t>(i)).c_str());
    }
    if (ids_ != nullptr) g_variant_unref(ids_);
    // ref_sink turns the floating array into a held reference, released when it is replaced or in
    // the destructor.
    ids_ = g_variant_ref_sink(g_variant_builder_end(&b));
  }
  // Metadata is rebuilt on every take, whether or not the window changed, because the current
  // entry can move within the same window.
  if (metadata_ != nullptr) g_variant_unref(metadata_);
  const std::optional<cli::track_info> &current = head_.current_track;
  metadata_ = g_variant_ref_sink(
      metadata(current ? &*current : nullptr, track_id(head_.current), current ? host_->bus_uri(current->url) : ""));
  return changed;
}

// Returns a new or newly referenced value, or nullptr for a name not in the interface; on_get
// turns nullptr into an unknown-property error. refresh also calls it, to compare the watched
// properties.
GVariant *mpris::property(const std::string &interface, const std::string &name) {
  const cli::queue_head &s = head_;
  bool has_current = s.current_track.has_value();
  if (interface == k_root) {
    if (name == "CanQuit") return g_variant_new_boolean(TRUE);
    if (name == "CanRaise") return g_variant_new_boolean(FALSE);
    if (name == "HasTrackList") return g_variant_new_boolean(TRUE);
    if (name == "Identity") return g_variant_new_string("pbq-play");
    if (name == "DesktopEntry") return g_variant_new_string("pbq-play");
    if (name == "SupportedUriSchemes") {
      const gchar *schemes[] = {"file"};
      return g_variant_new_strv(schemes, 1);
    }
    if (name == "SupportedMimeTypes") return g_variant_new_strv(k_mime_types, G_N_ELEMENTS(k_mime_types));
  } else if (interface == k_player) {
    if (name == "PlaybackStatus") return g_variant_new_string(host_->bus_status());
    if (name == "LoopStatus") return g_variant_new_string(loop_status(s.repeat));
    if (name == "Rate") return g_variant_new_double(s.rate);
    if (name == "Shuffle") return g_variant_new_boolean(s.shuffled);
    if (name == "Metadata") return metadata_ != nullptr ? g_variant_ref(metadata_) : metadata(nullptr, "", "");
    if (name == "Volume") return g_variant_new_double(host_->bus_volume());
    // Position is read from the host on each request, not from the document, and PropertiesChanged
    // never carries it.
    if (name == "Position") return g_variant_new_int64(microseconds(host_->bus_position()));
    if (name == "MinimumRate") return g_variant_new_double(k_min_rate);
    if (name == "MaximumRate") return g_variant_new_double(k_max_rate);
    if (name == "CanGoNext") return g_variant_new_boolean(s.has_next);
    if (name == "CanGoPrevious") return g_variant_new_boolean(s.has_previous);
    // Play, pause and seek are offered exactly when there is a current track.
    if (name == "CanPlay" || name == "CanPause" || name == "CanSeek") return g_variant_new_boolean(has_current);
    if (name == "CanControl") return g_variant_new_boolean(TRUE);
  } else if (interface == k_tracklist) {
    if (name == "Tracks") {
      return ids_ != nullptr ? g_variant_ref(ids_) : g_variant_new_array(G_VARIANT_TYPE_OBJECT_PATH, nullptr, 0);
    }
    if (name == "CanEditTracks") return g_variant_new_boolean(TRUE);
  }
  return nullptr;
}

GVariant *mpris::on_get(GDBusConnection *, const gchar *, const gchar *, const gchar *interface,
                        const gchar *property, GError **error, gpointer self) {
  auto *m = static_cast<mpris *>(self);
  GVariant *value = m->property(interface, property);
  if (value == nullptr) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return value;
}

gboolean mpris::on_set(GDBusConnection *, const gchar *, const gchar *, const gchar *interface,
                       const gchar *property, GVariant *value, GError **error, gpointer self) {
  auto *m = static_cast<mpris *>(self);
  std::string name = property;
  if (std::string(interface) == k_player) {
    if (name == "LoopStatus") {
      // Only the three MPRIS names are accepted. Anything else gets InvalidArgs, and no command
      // runs.
      std::string loop = g_variant_get_string(value, nullptr);
      const char *mode = loop == "None" ? "off" : loop == "Track" ? "one" : loop == "Playlist" ? "all" : nullptr;
      if (mode == nullptr) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "LoopStatus is None, Track or Playlist, not \"%s\"",
                    utf8(loop).c_str());
        return FALSE;
      }
      m->host_->bus_command(std::string("repeat ") + mode);
      return TRUE;
    } else if (name == "Shuffle") {
      // A new order each time, as a listener expects of the shuffle button.
      m->host_->bus_command(g_variant_get_boolean(value) ? "shuffle on " + std::to_string(g_random_int())
                                                         : std::string("shuffle off"));
      return TRUE;
    } else if (name == "Rate") {
      double rate = g_variant_get_double(value);
      // Infinite, NaN and negative rates are refused with InvalidArgs.
      if (!std::isfinite(rate) || rate < 0.0) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "Rate is a number from %g to %g (0 pauses), not %s",
                    k_min_rate, k_max_rate, number_text(rate).c_str());
        return FALSE;
      }
      // The comma expression runs the pause command, then returns TRUE.
      if (rate == 0.0) return m->host_->bus_command("pause"), TRUE;  // rate 0 pauses, as MPRIS asks
      // Outside the range the nearest rate in it: the best fit MPRIS allows.
      rate = rate < k_min_rate ? k_min_rate : rate > k_max_rate ? k_max_rate : rate;
      // A rate above k_max_rate has become k_max_rate, and one between 0 and k_min_rate has become
      // k_min_rate, before the command is sent.
      m->host_->bus_command("rate " + number_text(rate));
      return TRUE;
    } else if (name == "Volume") {
      // Volume is set on the host directly rather than through a command, so refresh is called
      // here to report the change.
      m->host_->bus_set_volume(g_variant_get_double(value));
      m->refresh();
      return TRUE;
    }
  }
  // Every other property, including any property of the other two interfaces, is reported as
  // read-only.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "%s cannot be set", property);
  return FALSE;
}

void mpris::on_method(GDBusConnection *, const gchar *, const gchar *, const gchar *interface, const gchar *method,
                      GVariant *args, GDBusMethodInvocation *invocation, gpointer self) {
  auto *m = static_cast<mpris *>(self);
  if (std::string(method) == "GetTracksMetadata") {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("aa{sv}"));
    GVariantIter *ids = nullptr;
    const gchar *id = nullptr;
    g_variant_get(args, "(ao)", &ids);
    // Ids that are unknown or from an older window are skipped, so the answer can be shorter than
    // the request.
    while (g_variant_iter_next(ids, "&o", &id)) {
      if (std::optional<int64_t> index = m->index_of(id)) g_variant_builder_add_value(&b, m->window_metadata(*index));
    }
    g_variant_iter_free(ids);
    // Passing &b to g_variant_new ends the builder into the reply.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aa{sv})", &b));
    return;
  }
  if (std::string(method) == "OpenUri" || std::string(method) == "AddTrack") {
    const gchar *uri = nullptr;
    g_variant_get_child(args, 0, "&s", &uri);
    uri_target target = read_uri(uri);
    // OpenUri and AddTrack are checked before the reply, so a refused address gets an error
    // instead of a success.
    if (target.why.empty() && target.what == uri_target::kind::source) {
      if (std::string(method) == "AddTrack") {
        target.why = "AddTrack adds one track: OpenUri opens a folder or a playlist";
      } else {
        std::string why;
        // If the open succeeds, open_at_ is set to the queue count from before, which is the index
        // the first new entry will take. refresh jumps there once the queue has grown past it.
        if (!m->host_->bus_open(target.path, &why)) {
          g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", utf8(why).c_str());
          return;
        }
        // Its entries are appended as they are read; the first of them plays once it is there.
        m->open_at_ = static_cast<int64_t>(m->head_.count);
        // The reply goes out first, and then refresh runs; the return just ends this void
        // function.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return m->refresh();
      }
    }
    if (!target.why.empty()) {
      g_dbus_method_invocation_return_dbus_error(invocation, k_invalid_args, utf8(target.why).c_str());
      return;
    }
  }
  // Answered first: a client waits for the reply, and the command may take a
  // moment (a new file opens).
  g_dbus_method_invocation_return_value(invocation, nullptr);
  m->call(interface, method, args);
}

// The command line each method stands for.
void mpris::call(const std::string &interface, const std::string &method, GVariant *args) {
  // Status and current track are read before any command, so that Pause, Play and Stop run only
  // when they would change something.
  std::string status = host_->bus_status();
  bool playing = status == "Playing";
  const std::optional<cli::track_info> &current = head_.current_track;
  if (interface == k_root) {
    // Only Quit does anything on the root interface.
    if (method == "Quit") host_->bus_quit();
    return;  // Raise: there is no window
  }
  if (method == "Next") return void(host_->bus_command("next"));
  if (method == "Previous") return void(host_->bus_command("prev"));
  // Pause while not playing and Play while playing do nothing. Stop when already stopped does
  // nothing either.
  if (method == "Pause") return playing ? void(host_->bus_command("pause")) : void();
  if (method == "Play") return playing ? void() : void(host_->bus_command("play"));
  if (method == "PlayPause") return void(host_->bus_command(playing ? "pause" : "play"));
  if (method == "Stop") return status == "Stopped" ? void() : void(host_->bus_command("stop"));
  if (method == "Seek") {
    gint64 offset = 0;
    g_variant_get(args, "(x)", &offset);
    // Without a current track, the offset is read but the seek is dropped.
    if (!current) return;
    // Past the end moves on, as the MPRIS interface asks; before the start, the start.
    std::optional<int64_t> to = seek_target(microseconds(host_->bus_position()), offset, length_us(current->duration));
    // Past the track's end, this gives next rather than a seek.
    if (!to) return void(host_->bus_command("next"));
    return void(host_->bus_command("seek " + seconds_text(*to)));
  }
  if (method == "SetPosition") {
    const gchar *id = nullptr;
    gint64 at = 0;
    g_variant_get(args, "(&ox)", &id, &at);
    std::optional<int64_t> index = index_of(id);
    if (!current || !index || *index != head_.current || at < 0) return;  // a stale request: ignored
    // Past the end (or past any end, for a track of unknown length): nothing, as MPRIS asks.
    int64_t length = length_us(current->duration);
    // For example, on a 180 s track, at = 181000000 is ignored, while at = 30000000 becomes "seek
    // 30.000000".
    if (at > (length > 0 ? length : k_longest_us)) return;
    return void(host_->bus_command("seek " + seconds_text(at)));
  }
  if (method == "OpenUri") {
    const gchar *uri = nullptr;
    g_variant_get(args, "(&s)", &uri);
    // The address becomes a one-track JSON entry with no title, artist or duration. An empty
    // result means no entry could be made, so nothing happens.
    std::string track = track_json(uri, "", "", 0.0);
    if (track.empty()) return;
    // Where playnext puts the track: right after the current entry, or 0 when nothing is current.
    int64_t at = head_.current + 1;
    if (!host_->bus_command("playnext " + track)) return;
    // With nothing current, the added track has become current and plays.
    if (at > 0) host_->bus_command("jump " + std::to_string(at));
    return;
  }
  if (method == "AddTrack") {
    const gchar *uri = nullptr;
    const gchar *after = nullptr;
    gboolean now = FALSE;
    g_variant_get(args, "(&s&ob)", &uri, &after, &now);
    return add_track(uri, after, now != FALSE);
  }
  if (method == "RemoveTrack" || method == "GoTo") {
    const gchar *id = nullptr;
    g_variant_get(args, "(&o)", &id);
    std::optional<int64_t> index = index_of(id);
    if (!index) return;
    // GoTo jumps to the absolute queue index. remove takes an offset into up next, counted from
    // the entry after the current one. For example, with current 4, the id of entry 7 gives
    // "remove 2". Ids at or before the current entry are ignored.
    if (method == "GoTo") return void(host_->bus_command("jump " + std::to_string(*index)));
    // Only up next can be edited: the current entry and those before it stay.
    if (*index > head_.current) host_->bus_command("remove " + std::to_string(*index - head_.current - 1));
  }
}

// AddTrack: the track goes right after the entry `after`. Only up next can be
// edited, so after the current entry or one before it (or NoTrack, the start of
// the list) it goes right after the current entry. An id that is not one of the
// window's (an old one) adds nothing; nor does anything follow a failed step.
void mpris::add_track(const char *uri, const char *after, bool play_it) {
  std::string track = track_json(uri, "", "", 0.0);
  if (track.empty()) return;
  const int64_t current = head_.current;
  const auto count = static_cast<int64_t>(head_.count);
  // NoTrack becomes index -1, before everything. Any other id must belong to the current window.
  std::optional<int64_t> after_index = std::string_view(after) == k_no_track ? std::optional<int64_t>(-1) : index_of(after);
  if (!after_index) return;
  int64_t at;  // the queue index the track gets
  if (current < 0 || current >= count) {
    at = count;  // nothing current: at the end, where it becomes current if the queue was empty
    if (!host_->bus_command("add " + track)) return;
    // With an empty queue, the added track is already current, so no jump follows.
    if (count == 0) return;
  } else if (*after_index <= current) {
    at = current + 1;
    if (!host_->bus_command("playnext " + track)) return;
  } else {
    at = *after_index + 1;
    if (!host_->bus_command("add " + track)) return;
    // Appended as up-next entry count - current - 1; moved to follow `after`.
    int64_t from = count - current - 1, to = *after_index - current;
    // For example, with current 4, count 10 and after 7, the add lands at up-next offset 5 (queue
    // index 10) and moves to offset 3, which is queue index 8, right after entry 7. After the last
    // entry (9), from and to are both 5, so no move is sent.
    if (from != to && !host_->bus_command("move " + std::to_string(from) + " " + std::to_string(to))) return;
  }
  // SetAsCurrent jumps to the queue index worked out above.
  if (play_it) host_->bus_command("jump " + std::to_string(at));
}

void mpris::emit(const char *interface, GVariantBuilder *changed) {
  GVariantBuilder invalidated;
  g_variant_builder_init(&invalidated, G_VARIANT_TYPE("as"));
  // Every changed value is sent inline, and the invalidated list is always empty.
  g_dbus_connection_emit_signal(bus_, nullptr, k_object, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                g_variant_new("(sa{sv}as)", interface, changed, &invalidated), nullptr);
}

void mpris::refresh() {
  // Nothing is taken or sent before start has taken a name.
  if (bus_ == nullptr || name_.empty()) return;
  bool window_changed = false;
  // Asked for first: the host reads a new document whenever the queue changed since
  // the last one, so that the generation below changes with every change.
  cli::state_text &doc = host_->bus_state();
  // take runs only when the host's state generation has moved, so an unchanged queue is not read
  // again.
  if (!taken_ || host_->bus_state_generation() != shown_generation_) {
    shown_generation_ = host_->bus_state_generation();
    window_changed = take(doc);
  }
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  bool any = false;
  for (size_t i = 0; i < G_N_ELEMENTS(k_watched); i++) {
    // Each watched value is printed and compared with the text last sent, and only those that
    // differ go into one PropertiesChanged signal. property returns either a floating value or an
    // owned reference; take_ref makes both an owned reference, which the unref below releases.
    GVariant *value = g_variant_take_ref(property(k_player, k_watched[i]));
    gchar *printed = g_variant_print(value, FALSE);
    if (last_player_[i] != printed) {
      last_player_[i] = printed;
      g_variant_builder_add(&changed, "{sv}", k_watched[i], value);
      any = true;
    }
    g_free(printed);
    g_variant_unref(value);
  }
  if (any) emit(k_player, &changed);
  else g_variant_builder_clear(&changed);

  if (window_changed) {
    // TrackListReplaced carries the new ids and the current id, or NoTrack when nothing is
    // current.
    std::string current = head_.current_track ? track_id(head_.current) : k_no_track;
    g_dbus_connection_emit_signal(bus_, nullptr, k_object, k_tracklist, "TrackListReplaced",
                                  g_variant_new("(@aoo)", ids_, current.c_str()), nullptr);
  }

  if (open_at_) {
    if (static_cast<int64_t>(head_.count) > *open_at_) {
      // The first entry of what OpenUri opened is there: it plays (and the jump
      // refreshes again), once what it changed so far has been announced.
      std::string jump = "jump " + std::to_string(*open_at_);
      // open_at_ is cleared before the jump because the jump calls refresh again, which would
      // otherwise jump a second time.
      open_at_.reset();
      host_->bus_command(jump);
    } else if (!host_->bus_reading()) {
      open_at_.reset();  // nothing of it could be read
    }
  }
}

// Seeked carries the new position in microseconds, clamped as microseconds does. It is sent only
// once a name is held.
void mpris::seeked(double seconds) {
  if (bus_ == nullptr || name_.empty()) return;
  g_dbus_connection_emit_signal(bus_, nullptr, k_object, k_player, "Seeked",
                                g_variant_new("(x)", microseconds(seconds)), nullptr);
}

}  // namespace player
