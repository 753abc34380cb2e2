// The background reading of a listener's folders, playlists and audio files: one
// thread walks the folders (each directory once, by device and inode) and a few
// discoverers read the files' tags at the same time. Entries come out in listing
// order, whatever order their tags arrive in: the ready ones at the front are
// handed over together, so a queue fills in order from the first file on.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sources.h"

namespace player {

// How many files have their tags read at once: enough to hide each discovery's
// waits, few enough not to crowd a small machine.
constexpr size_t k_discoverers = 4;

// How long the end of a scan waits for its threads to stop.
constexpr std::chrono::milliseconds k_stop_wait{1000};

// The walk holds one directory open at a time, whatever the depth of the tree: a
// directory is read whole and closed before the walk goes down into its folders.
constexpr int k_open_directories = 1;

// One entry of the listing, in order: a track to queue, or why something was left out.
struct scanned {
  std::string track;    // a track object (JSON); empty when skipped
  std::string url;      // its "streamURL"
  std::string skipped;  // "skipped NAME: why", or empty
};

struct scan_progress {
  size_t found = 0;      // entries listed so far
  size_t read = 0;       // of which ready (tags read, or nothing to read)
  bool listed = false;   // the walk is over: `found` is final
};

class scan {
 public:
  // Starts walking and reading `items` (from read_sources) at once. `ready` is
  // called from the scan's threads whenever entries at the front became ready; it
  // must only wake the caller's loop (take() is called there). Without
  // `read_tags`, files are named after their file names and GStreamer is not asked
  // (the threads' own work alone, as a thread checker sees it).
  scan(std::vector<source_item> items, std::function<void()> ready, bool read_tags = true);
  // Stops the walk and the discoverers and waits for them, for k_stop_wait at most:
  // a discoverer stuck on a file (a file system that does not answer) never holds
  // the player back from quitting. What is left behind calls `ready` no more.
  ~scan();
  scan(const scan &) = delete;
  scan &operator=(const scan &) = delete;

  // The entries ready at the front since the last call, in listing order.
  std::vector<scanned> take();
  // Every entry has been handed over by take().
  bool finished();
  scan_progress progress();

 private:
  // What the threads share with the scan, kept alive by the threads as long as
  // they run: one stuck in GStreamer past the wait at the end is left behind.
  struct state;
  std::shared_ptr<state> state_;
  std::vector<std::thread> threads_;
};

}  // namespace player
