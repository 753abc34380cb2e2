#include "lines.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cli {

namespace {

constexpr size_t k_piece_bytes = 65536;

}  // namespace

bool line_reader::fill(std::string *error) {
  if (stop_ == got::line && over_limit_) stop_ = got::too_much;
  if (stop_ != got::line) return false;
  // What was handed out goes first, so that the buffer never holds more than one
  // line's limit and a piece.
  buffer_.erase(0, start_);
  start_ = 0;
  size_t room = static_cast<size_t>(std::min<uint64_t>(k_piece_bytes, max_total_ + 1 - total_));
  size_t old = buffer_.size();
  buffer_.resize(old + room);
  ssize_t n;
  int failure = 0;
  while (true) {
    n = read(fd_, buffer_.data() + old, room);
    if (n >= 0) break;
    failure = errno;
    if (failure == EINTR) continue;
    if (failure == EAGAIN || failure == EWOULDBLOCK) {  // a descriptor left non-blocking by whoever passed it
      pollfd wait{fd_, POLLIN, 0};
      poll(&wait, 1, -1);
      continue;
    }
    break;
  }
  buffer_.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
  if (n < 0) {
    *error = std::strerror(failure);
    stop_ = got::failed;
    return false;
  }
  if (n == 0) {
    stop_ = got::end;
    return false;
  }
  total_ += static_cast<uint64_t>(n);
  if (total_ > max_total_) {
    // The byte past the limit (never more: see room) is dropped; the lines before it
    // are taken, and the next fill says the input is too long.
    buffer_.pop_back();
    total_ = max_total_;
    over_limit_ = true;
    if (n == 1) return fill(error);
  }
  return true;
}

bool line_reader::skip_line(std::string *error) {
  while (true) {
    size_t newline = buffer_.find('\n', start_);
    if (newline != std::string::npos) {
      start_ = newline + 1;
      return true;
    }
    start_ = buffer_.size();
    if (!fill(error)) return false;
  }
}

line_reader::got line_reader::next(std::string *line, std::string *error) {
  line->clear();
  if (skip_pending_) {
    skip_pending_ = false;
    if (!skip_line(error)) return stop_;
  }
  size_t scanned = start_;
  while (true) {
    for (; scanned < buffer_.size(); scanned++) {
      char c = buffer_[scanned];
      if (c == '\n') {
        line->assign(buffer_, start_, scanned - start_);
        start_ = scanned + 1;
        lines_++;
        return got::line;
      }
      if (c == '\0') {
        start_ = scanned + 1;
        skip_pending_ = true;
        lines_++;
        return got::not_text;
      }
      if (scanned - start_ == max_line_) {  // a byte past the limit, and no newline yet
        start_ = scanned;
        lines_++;
        skip_line(error);  // where it stops, if it does, the next call says
        return got::too_long;
      }
    }
    size_t offset = scanned - start_;
    if (!fill(error)) {
      if (stop_ == got::end && start_ < buffer_.size()) {  // a last line without its newline (not so past the limit)
        line->assign(buffer_, start_, buffer_.size() - start_);
        start_ = buffer_.size();
        lines_++;
        return got::line;
      }
      return stop_;
    }
    scanned = start_ + offset;  // fill moved the unread part to the front
  }
}

}  // namespace cli
