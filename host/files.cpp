// Whole-file reads and writes of the hosts: bounded, never blocked by what a name
// turns out to be, and every failure (a full disk at close included) reported.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstring>

#include "text.h"

namespace cli {

namespace {

// What the file is, for a refusal: "a folder", "a FIFO (named pipe)" ...
const char *kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe (FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string cannot(const char *what, const std::string &path, const std::string &why) {
  return std::string("cannot ") + what + " " + path + ": " + why;
}

// A named FIFO opened before its writer reads as ended at once; a blocking open
// waits for the writer instead, but one opened after a writer came and went would
// wait for ever, though the FIFO holds what that writer left. Polling the descriptor
// already open does both right: it answers once a writer has written or gone. An
// anonymous pipe (a /dev/fd name, say) had its writer from the start: its end is real.
void wait_for_writer(int fd) {
#ifdef __linux__
  struct statfs fs {};
  if (fstatfs(fd, &fs) == 0 && fs.f_type == PIPEFS_MAGIC) return;
#endif
  pollfd wait{fd, POLLIN, 0};
  while (poll(&wait, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::string size_text(uint64_t bytes) {
  if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

int open_for_reading(const std::string &path, readable kind, std::string *error) {
  auto refused = [&](const struct stat &st) {
    bool taken = S_ISREG(st.st_mode) || (kind == readable::regular_file_or_pipe && S_ISFIFO(st.st_mode));
    if (!taken) {
      *error = cannot("read", path, std::string(kind_of(st.st_mode)) +
                                        (kind == readable::regular_file ? ", not a regular file"
                                                                        : ", neither a regular file nor a pipe"));
    }
    return !taken;
  };
  // Refused by name first: opening a device may act (a watchdog starts, a tape
  // rewinds), and opening a FIFO disturbs its writer.
  struct stat named {};
  if (stat(path.c_str(), &named) != 0) {
    *error = cannot("open", path, std::strerror(errno));
    return -1;
  }
  if (refused(named)) return -1;
  // Non-blocking, so that opening a FIFO without a writer returns at once; no
  // controlling terminal is taken. What was opened is checked again: the name may
  // have changed in between.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = cannot("open", path, std::strerror(errno));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    *error = cannot("read", path, std::strerror(errno));
    close(fd);
    return -1;
  }
  if (refused(st)) {
    close(fd);
    return -1;
  }
  bool pipe_taken = S_ISFIFO(st.st_mode);
  if (pipe_taken) {
    wait_for_writer(fd);
    // From here a read waits for data as on any pipe, and 0 is the end.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

std::optional<std::string> read_file(const std::string &path, std::string *error, readable kind) {
  int fd = open_for_reading(path, kind, error);
  if (fd < 0) return std::nullopt;
  std::string limit_text = "larger than " + size_text(k_max_file_bytes) + ", the limit for a file read whole";
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<uint64_t>(st.st_size) > k_max_file_bytes) {
      close(fd);
      *error = cannot("read", path, limit_text);
      return std::nullopt;
    }
  }
  std::string bytes;
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    // One byte past the limit at most: enough to tell a file that grew past it.
    uint64_t room = k_max_file_bytes + 1 - bytes.size();
    ssize_t n = read(fd, buffer, room < sizeof buffer ? static_cast<size_t>(room) : sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = cannot("read", path, std::strerror(errno));
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > k_max_file_bytes) {
      close(fd);
      *error = cannot("read", path, limit_text);
      return std::nullopt;
    }
  }
  close(fd);
  return bytes;
}

bool write_file(const std::string &path, std::string_view text, std::string *error) {
  // Non-blocking open: a FIFO without a reader is refused (ENXIO) rather than waited on.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    *error = cannot("write", path, std::strerror(errno));
    return false;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = cannot("write", path, n < 0 ? std::strerror(errno) : "nothing was written");
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only here.
  if (close(fd) != 0) {
    *error = cannot("write", path, std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace cli
