// The cover of what plays: the picture embedded in its file, else a cover image
// beside it, else none (the window shows a placeholder). Found and decoded once per
// track on a thread of its own, scaled to the size shown: nothing of it runs while
// a frame is drawn. Track data is untrusted: an image that is too large, broken or
// slow to read gives no cover, never a crash or a wait.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace window {

// The most bytes of a picture decoded (an embedded one or a file): covers are well
// under 1 MiB; a larger one is refused before it is decoded.
constexpr size_t k_most_cover_bytes = size_t{16} << 20;
// The most pixels a picture may have (4096 × 4096, 64 MiB decoded): refused from
// its header, before any pixel is decoded.
constexpr int64_t k_most_cover_pixels = int64_t{4096} * 4096;

// `size` bytes of an image (any format GdkPixbuf reads) scaled to fit `side` × `side`,
// its proportions kept; nullptr when it is none, broken, or over the limits above.
GdkPixbuf *decode_cover(const void *data, size_t size, int side);

// The cover of the file at `uri` (file: URIs only): its embedded front cover (else
// any embedded picture, else its preview image), else cover.jpg, folder.jpg, ...
// beside it; decoded as above. nullptr when there is none. Blocks: for the thread.
GdkPixbuf *find_cover(const std::string &uri, int side);

// The thread that finds covers: the window asks for the latest track's and takes
// the answer when it is ready; an answer for a track no longer wanted is dropped.
class cover_finder {
 public:
  cover_finder();
  cover_finder(const cover_finder &) = delete;
  cover_finder &operator=(const cover_finder &) = delete;
  ~cover_finder();  // waits for the search under way (a few seconds at most)

  void want(const std::string &uri, int side);
  // The answer for the latest want, once: true with `*cover` set (nullptr: none).
  bool take(GdkPixbuf **cover);

 private:
  void run();

  std::mutex lock_;
  std::condition_variable changed_;
  std::optional<std::string> wanted_;  // not yet taken by the thread
  int side_ = 0;
  uint64_t asked_ = 0;  // counts the wants: an answer to an older one is dropped
  GdkPixbuf *answer_ = nullptr;
  bool ready_ = false, stopping_ = false;
  std::thread thread_;
};

}  // namespace window
