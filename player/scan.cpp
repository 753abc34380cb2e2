// The walk of the folders and the pool of discoverers behind it.
#include "scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <gst/pbutils/pbutils.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "media.h"
#include "text.h"
#include "track_json.h"

namespace player {

namespace {

constexpr GstClockTime k_discover_timeout = 5 * GST_SECOND;

std::string display_name(const std::string &path) {
  gchar *name = g_filename_display_basename(path.c_str());
  std::string out = name;
  g_free(name);
  return out;
}

std::string tag_text(const GstTagList *tags, const char *tag) {
  gchar *value = nullptr;
  if (tags == nullptr || !gst_tag_list_get_string(tags, tag, &value)) return std::string();
  std::string out = value;
  g_free(value);
  return out;
}

// A name or a reason as shown in a line: a binary playlist's "names" run to megabytes.
constexpr size_t k_shown_bytes = 300;

std::string shortened(const std::string &text) {
  if (text.size() <= k_shown_bytes) return text;
  size_t end = k_shown_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end--;  // not inside a character
  return text.substr(0, end) + "...";
}

std::string skip_line(const std::string &shown, const std::string &why) {
  return "skipped " + cli::printable(shortened(shown)) + ": " + cli::printable(shortened(why));
}

scanned as_track(const std::string &url, const std::string &title, const std::string &artist, double duration,
                 const std::string &shown) {
  scanned s;
  s.track = track_json(url, title, artist, duration);
  if (s.track.empty()) s.skipped = skip_line(shown, "cannot be written as a track");
  else s.url = url;
  return s;
}

// A local audio file, its title, artist and length from its tags; the file name
// when it has no title.
scanned read_tags(GstDiscoverer *discoverer, const std::string &path, const std::string &shown) {
  gchar *uri = gst_filename_to_uri(path.c_str(), nullptr);
  if (uri == nullptr) return scanned{"", "", skip_line(shown, "not a usable file name")};
  std::string address = uri;
  g_free(uri);
  if (discoverer == nullptr) return as_track(address, display_name(path), "", 0.0, shown);
  // Checked again just before: the discoverer must never be handed what could block
  // it (a file made a FIFO since it was listed).
  if (std::string why = check_file(path); !why.empty()) return scanned{"", "", skip_line(shown, why)};
  GError *err = nullptr;
  GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, address.c_str(), &err);
  GstDiscovererResult result = info != nullptr ? gst_discoverer_info_get_result(info) : GST_DISCOVERER_ERROR;
  GList *audio = info != nullptr ? gst_discoverer_info_get_audio_streams(info) : nullptr;
  scanned out;
  if (result != GST_DISCOVERER_OK || audio == nullptr) {
    std::string why = result == GST_DISCOVERER_MISSING_PLUGINS ? "GStreamer lacks what it needs to play it"
                      : err != nullptr                         ? err->message
                                                               : "no sound in it";
    out.skipped = skip_line(shown, "not playable audio (" + why + ")");
  } else {
    const GstTagList *tags = gst_discoverer_info_get_tags(info);
    std::string title = tag_text(tags, GST_TAG_TITLE);
    GstClockTime length = gst_discoverer_info_get_duration(info);
    double seconds = GST_CLOCK_TIME_IS_VALID(length) ? static_cast<double>(length) / GST_SECOND : 0.0;
    out = as_track(address, title.empty() ? display_name(path) : title, tag_text(tags, GST_TAG_ARTIST), seconds, shown);
  }
  gst_discoverer_stream_info_list_free(audio);
  if (info != nullptr) gst_discoverer_info_unref(info);
  g_clear_error(&err);
  return out;
}

std::pair<dev_t, ino_t> identity(const struct stat &info) { return {info.st_dev, info.st_ino}; }

}  // namespace

// Everything the threads touch: they hold it as long as they run.
struct scan::state {
  struct entry {
    scanned result;
    std::string path, shown;  // a file whose tags are to be read
    bool ready = false;
  };

  state(std::vector<source_item> items, std::function<void()> ready, bool read_tags)
      : items_(std::move(items)), ready_(std::move(ready)), read_tags_(read_tags) {}

  void walk();
  void walk_folder(const std::string &dir);
  void walk_below(const std::string &dir, const std::string &relative);
  void discover_files();
  void push(entry e);
  void skip(const std::string &shown, const std::string &why);
  bool stopping();
  void thread_ended();

  std::vector<source_item> items_;
  std::function<void()> ready_;  // called under the lock, and never once stopping
  bool read_tags_;

  std::mutex lock_;  // guards the members below it
  std::condition_variable work_, ended_;
  std::vector<entry> entries_;
  size_t next_to_read_ = 0;   // the first entry no discoverer took yet
  size_t next_to_hand_over_ = 0;  // the first entry take() did not hand over yet
  size_t ready_count_ = 0;
  size_t running_ = 0;        // threads not ended yet
  bool listed_ = false;
  bool stopping_ = false;

  // The walk's own (its thread only): the directories of the folder being walked
  // seen so far, and those above it, which a link must not lead back into.
  std::set<std::pair<dev_t, ino_t>> seen_, above_;
};

scan::scan(std::vector<source_item> items, std::function<void()> ready, bool read_tags)
    : state_(std::make_shared<state>(std::move(items), std::move(ready), read_tags)) {
  state_->running_ = 1 + k_discoverers;
  threads_.emplace_back([s = state_] {
    s->walk();
    s->thread_ended();
  });
  for (size_t i = 0; i < k_discoverers; i++) {
    threads_.emplace_back([s = state_] {
      s->discover_files();
      s->thread_ended();
    });
  }
}

scan::~scan() {
  std::unique_lock<std::mutex> guard(state_->lock_);
  state_->stopping_ = true;
  state_->work_.notify_all();
  bool all_ended = state_->ended_.wait_for(guard, k_stop_wait, [this] { return state_->running_ == 0; });
  guard.unlock();
  for (std::thread &t : threads_) {
    if (all_ended) t.join();
    else t.detach();  // it ends when what holds it lets go, or with the process
  }
}

void scan::state::thread_ended() {
  std::lock_guard<std::mutex> guard(lock_);
  running_--;
  ended_.notify_all();
}

bool scan::state::stopping() {
  std::lock_guard<std::mutex> guard(lock_);
  return stopping_;
}

std::vector<scanned> scan::take() {
  state &s = *state_;
  std::lock_guard<std::mutex> guard(s.lock_);
  std::vector<scanned> out;
  while (s.next_to_hand_over_ < s.entries_.size() && s.entries_[s.next_to_hand_over_].ready) {
    state::entry &e = s.entries_[s.next_to_hand_over_];
    out.push_back(std::move(e.result));
    // Its texts are in the queue now. It stays ready: a discoverer that has not
    // passed it yet must not take it for a file still to read.
    e.result = scanned{};
    e.path = std::string();
    e.shown = std::string();
    s.next_to_hand_over_++;
  }
  return out;
}

bool scan::finished() {
  std::lock_guard<std::mutex> guard(state_->lock_);
  return state_->listed_ && state_->next_to_hand_over_ == state_->entries_.size();
}

scan_progress scan::progress() {
  std::lock_guard<std::mutex> guard(state_->lock_);
  return scan_progress{state_->entries_.size(), state_->ready_count_, state_->listed_};
}

void scan::state::push(entry e) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (e.ready) ready_count_++;
    entries_.push_back(std::move(e));
    if (entries_[next_to_hand_over_].ready && !stopping_) ready_();
  }
  work_.notify_one();
}

void scan::state::skip(const std::string &shown, const std::string &why) {
  entry e;
  e.result.skipped = skip_line(shown, why);
  e.ready = true;
  push(std::move(e));
}

void scan::state::walk() {
  for (source_item &item : items_) {
    if (stopping()) break;
    switch (item.what) {
      case source_item::kind::folder: walk_folder(item.path); break;
      case source_item::kind::file: push(entry{{}, item.path, item.shown, false}); break;
      case source_item::kind::track: {
        entry e;
        e.result.track = std::move(item.track);
        e.result.url = std::move(item.url);
        e.ready = true;
        push(std::move(e));
        break;
      }
      case source_item::kind::skip: skip(item.shown, item.why); break;
    }
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    listed_ = true;
    if (!stopping_) ready_();
  }
  work_.notify_all();
}

// Every audio file under `dir`, in natural order of their paths below it. The
// folders above it are marked first: a link to one of them (to the root, say)
// would lead the walk over the whole file system.
void scan::state::walk_folder(const std::string &dir) {
  struct stat info;
  if (stat(dir.c_str(), &info) != 0) return skip(dir, std::strerror(errno));
  above_.clear();
  std::string up = dir;
  for (int level = 0; level < 4096; level++) {
    up += "/..";
    struct stat parent;
    if (stat(up.c_str(), &parent) != 0 || !above_.insert(identity(parent)).second) break;
  }
  above_.erase(identity(info));
  seen_ = {identity(info)};
  walk_below(dir, "");
}

void scan::state::walk_below(const std::string &dir, const std::string &relative) {
  std::string here = relative.empty() ? dir : dir + "/" + relative;
  struct child {
    std::string name;
    bool folder;
    std::pair<dev_t, ino_t> id;  // a folder's
  };
  std::vector<child> children;
  {
    // Read whole and closed before going down: one directory open at a time, at
    // any depth (k_open_directories).
    DIR *d = opendir(here.c_str());
    if (d == nullptr) return skip(here, std::strerror(errno));
    int fd = dirfd(d);
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.empty() || name[0] == '.') continue;  // hidden, and . and ..
      unsigned char type = e->d_type;
      struct stat info;
      if (type == DT_LNK || type == DT_UNKNOWN || type == DT_DIR) {
        // Where a link leads (or what the file system did not say), and a folder's identity.
        if (fstatat(fd, name.c_str(), &info, 0) != 0) continue;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      if (type == DT_DIR) children.push_back({name, true, identity(info)});
      else if (type == DT_REG && has_audio_ending(name)) children.push_back({name, false, {}});
    }
    closedir(d);
  }
  // The folder's names in natural order: files and subfolders together, as a
  // sort of the whole paths would put them.
  std::sort(children.begin(), children.end(), [](const child &a, const child &b) { return natural_less(a.name, b.name); });
  for (const child &c : children) {
    if (stopping()) break;
    std::string path = relative.empty() ? c.name : relative + "/" + c.name;
    if (!c.folder) {
      push(entry{{}, dir + "/" + path, dir + "/" + path, false});
      continue;
    }
    // Each directory once, by device and inode, whatever leads to it: a link
    // back into the tree is walked no more than the tree itself.
    if (above_.count(c.id) != 0) {
      skip(dir + "/" + path, "a link to a folder that holds this one");
    } else if (!seen_.insert(c.id).second) {
      skip(dir + "/" + path, "a folder already played from another path");
    } else {
      walk_below(dir, path);
    }
  }
}

void scan::state::discover_files() {
  GstDiscoverer *discoverer = read_tags_ ? gst_discoverer_new(k_discover_timeout, nullptr) : nullptr;
  std::unique_lock<std::mutex> guard(lock_);
  while (true) {
    while (next_to_read_ < entries_.size() && entries_[next_to_read_].ready) next_to_read_++;
    if (stopping_ || (listed_ && next_to_read_ == entries_.size())) break;
    if (next_to_read_ == entries_.size()) {
      work_.wait(guard);
      continue;
    }
    size_t index = next_to_read_++;
    std::string path = entries_[index].path, shown = entries_[index].shown;
    guard.unlock();
    scanned result = read_tags(discoverer, path, shown);
    guard.lock();
    entries_[index].result = std::move(result);
    entries_[index].ready = true;
    ready_count_++;
    if (next_to_hand_over_ < entries_.size() && entries_[next_to_hand_over_].ready && !stopping_) ready_();
  }
  guard.unlock();
  if (discoverer != nullptr) g_object_unref(discoverer);
}

}  // namespace player
