// The cover of what plays, found and decoded on a thread of its own (see cover.h).
#include "cover.h"

#include <fcntl.h>
#include <gst/pbutils/pbutils.h>
#include <gst/tag/tag.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "media.h"

namespace window {

namespace {

// A file whose tags take longer than this to read has no embedded cover shown.
constexpr GstClockTime k_tags_timeout = 5 * GST_SECOND;
// The pictures a folder's cover is found in, beside its files.
constexpr const char *k_cover_names[] = {"cover.jpg", "folder.jpg", "cover.png", "folder.png", "Cover.jpg", "Folder.jpg"};

// The side asked for, reaching on_size_prepared through the signal's data pointer; `refused`
// records a rejected header, so decode_cover gives nullptr even when the loader reports success.
struct wanted_size {
  int side;
  bool refused = false;
};

// Called from the image's header, before its pixels: a size of 0 stops the decoding.
void on_size_prepared(GdkPixbufLoader *loader, int width, int height, gpointer data) {
  auto *want = static_cast<wanted_size *>(data);
  // The product is taken in 64 bits so two large ints cannot overflow: 5000 × 4000 = 20,000,000 is
  // over 4096 × 4096 = 16,777,216 and is refused.
  if (width <= 0 || height <= 0 || int64_t{width} * height > k_most_cover_pixels) {
    want->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  int longer = std::max(width, height);
  // The longer side becomes `side` and the other keeps the proportion, at least 1: 1200 × 800 with
  // side 300 gives 300 × 200.
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(int64_t{width} * want->side / longer)),
                             std::max(1, static_cast<int>(int64_t{height} * want->side / longer)));
}

// The embedded picture to show: the front cover, else the first picture, else the preview.
GstSample *embedded_picture(const GstTagList *tags) {
  if (tags == nullptr) return nullptr;
  GstSample *first = nullptr;
  // Each sample fetched holds a reference; the first is kept as the fallback, every other is
  // released, and a front cover returns at once after the kept one is dropped.
  for (guint i = 0; i < gst_tag_list_get_tag_size(tags, GST_TAG_IMAGE); i++) {
    GstSample *sample = nullptr;
    if (!gst_tag_list_get_sample_index(tags, GST_TAG_IMAGE, i, &sample)) continue;
    const GstStructure *info = gst_sample_get_info(sample);
    int type = GST_TAG_IMAGE_TYPE_NONE;
    if (info != nullptr && gst_structure_get_enum(info, "image-type", GST_TYPE_TAG_IMAGE_TYPE, &type) &&
        type == GST_TAG_IMAGE_TYPE_FRONT_COVER) {
      if (first != nullptr) gst_sample_unref(first);
      return sample;
    }
    if (first == nullptr) first = sample;
    else gst_sample_unref(sample);
  }
  // The preview is looked at only when no GST_TAG_IMAGE sample could be had at all.
  if (first == nullptr) gst_tag_list_get_sample(tags, GST_TAG_PREVIEW_IMAGE, &first);
  return first;
}

GdkPixbuf *embedded_cover(const std::string &uri, int side) {
  // gst_discoverer_discover_uri blocks this thread until the tags are read or the timeout passes.
  GstDiscoverer *discoverer = gst_discoverer_new(k_tags_timeout, nullptr);
  if (discoverer == nullptr) return nullptr;
  GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri.c_str(), nullptr);
  GdkPixbuf *cover = nullptr;
  // A timeout or error gives no embedded cover, so find_cover goes on to the folder's pictures.
  if (info != nullptr && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
    if (GstSample *sample = embedded_picture(gst_discoverer_info_get_tags(info))) {
      GstMapInfo map;
      GstBuffer *buffer = gst_sample_get_buffer(sample);
      // The buffer stays mapped only while it is decoded, and is unmapped before the sample
      // holding it is released.
      if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        cover = decode_cover(map.data, map.size, side);
        gst_buffer_unmap(buffer, &map);
      }
      gst_sample_unref(sample);
    }
  }
  if (info != nullptr) gst_discoverer_info_unref(info);
  g_object_unref(discoverer);
  return cover;
}

// The bytes of a regular file of at most k_most_cover_bytes; opened without blocking
// (a FIFO named cover.jpg must not hold the thread).
bool read_picture(const std::string &path, std::vector<char> *bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  // The size is checked before anything is read: an empty file, or one over the limit, is never
  // read.
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            static_cast<uint64_t>(info.st_size) <= k_most_cover_bytes;
  if (ok) {
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < bytes->size()) {
      ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
      // A read error or an early end stops the loop, and `bytes` is cut to what arrived; nothing
      // read gives false.
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes->resize(got);
  }
  ::close(fd);
  return ok && !bytes->empty();
}

GdkPixbuf *cover_beside(const std::string &uri, int side) {
  char *path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (path == nullptr) return nullptr;
  char *folder = g_path_get_dirname(path);
  GdkPixbuf *cover = nullptr;
  for (const char *name : k_cover_names) {
    std::vector<char> bytes;
    // Only the first name that can be read is decoded: if it fails to decode, the later names are
    // not tried.
    if (read_picture(std::string(folder) + "/" + name, &bytes)) {
      cover = decode_cover(bytes.data(), bytes.size(), side);
      break;
    }
  }
  g_free(folder);
  g_free(path);
  return cover;
}

}  // namespace

GdkPixbuf *decode_cover(const void *data, size_t size, int side) {
  // Bad input is rejected before any loader is made.
  if (data == nullptr || size == 0 || size > k_most_cover_bytes || side <= 0) return nullptr;
  GdkPixbufLoader *loader = gdk_pixbuf_loader_new();
  wanted_size want{side};
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &want);
  bool ok = gdk_pixbuf_loader_write(loader, static_cast<const guchar *>(data), size, nullptr);
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;  // closed whatever happened, as it must be
  // The loader owns its pixbuf, so a reference is taken before the loader is released.
  GdkPixbuf *pixbuf = ok && !want.refused ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf != nullptr) g_object_ref(pixbuf);
  g_object_unref(loader);
  return pixbuf;
}

GdkPixbuf *find_cover(const std::string &uri, int side) {
  if (!g_str_has_prefix(uri.c_str(), "file:")) return nullptr;  // a stream's cover is not looked for
  char *path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  // The discoverer must never be handed what could block it (a FIFO, say).
  bool readable = path != nullptr && player::check_file(path).empty();
  g_free(path);
  GdkPixbuf *cover = readable ? embedded_cover(uri, side) : nullptr;
  // The folder's pictures are tried both when the file has no usable embedded picture and when
  // check_file found it unfit to read.
  return cover != nullptr ? cover : cover_beside(uri, side);
}

// thread_ is the last member declared, so every field run() reads is initialised before the thread
// starts.
cover_finder::cover_finder() : thread_([this] { run(); }) {}

cover_finder::~cover_finder() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Set under the lock so that run's wait predicate cannot miss it between its check and its
    // sleep.
    stopping_ = true;
  }
  changed_.notify_one();
  // Waits for any find_cover under way; an answer never taken is released here.
  thread_.join();
  if (answer_ != nullptr) g_object_unref(answer_);
}

void cover_finder::want(const std::string &uri, int side) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    wanted_ = uri;
    side_ = side;
    // Raising the count makes run drop the result of a search started for an earlier want; an
    // untaken older answer is released.
    asked_++;
    ready_ = false;
    if (answer_ != nullptr) g_object_unref(answer_);
    answer_ = nullptr;
  }
  changed_.notify_one();
}

bool cover_finder::take(GdkPixbuf **cover) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!ready_) return false;
  ready_ = false;
  *cover = answer_;
  answer_ = nullptr;
  return true;
}

void cover_finder::run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return stopping_ || wanted_; });
    if (stopping_) return;
    // wanted_ is cleared so that a want made during the search is seen on the next turn of the
    // loop.
    std::string uri = std::move(*wanted_);
    wanted_.reset();
    int side = side_;
    uint64_t asking = asked_;
    // The lock is released while searching so that want and take never wait on a slow file.
    hold.unlock();
    GdkPixbuf *cover = find_cover(uri, side);
    hold.lock();
    // A want or the destructor since this search began makes its result stale: released, never
    // shown.
    if (asking == asked_ && !stopping_) {
      answer_ = cover;
      ready_ = true;
    } else if (cover != nullptr) {
      g_object_unref(cover);
    }
  }
}

}  // namespace window
