// Command lines read from a descriptor (a terminal, a pipe, a file, or whatever else
// standard input is), in bounded pieces: a line longer than the limit is never held
// whole, and input that is not text ends up as one answer, not one per piece.
#pragma once

#include <cstdint>
#include <string>

#include "text.h"

namespace cli {

class line_reader {
 public:
  enum class got {
    line,      // `line` holds the next line, without its newline
    too_long,  // a line above max_line bytes: skipped up to its newline, none of it kept
    not_text,  // a NUL byte: the rest of its line is skipped at the next call
    too_much,  // more than max_total bytes in all: the lines within them were taken, no more
    end,       // end of input
    failed,    // a read error; `error` says which
  };

  explicit line_reader(int fd, uint64_t max_total = k_max_file_bytes, size_t max_line = k_max_line_bytes)
      : fd_(fd), max_total_(max_total), max_line_(max_line) {}

  got next(std::string *line, std::string *error);

  // How many lines were taken, the one just answered included.
  uint64_t line_number() const { return lines_; }

 private:
  // More bytes into the buffer; false at the end of input, a failure or the total
  // limit (`stop_` then says which).
  bool fill(std::string *error);
  // Drops bytes up to and including the next newline; false when the input stops first.
  bool skip_line(std::string *error);

  int fd_;
  uint64_t max_total_;
  size_t max_line_;
  uint64_t total_ = 0;
  uint64_t lines_ = 0;
  std::string buffer_;  // read, not yet handed out
  size_t start_ = 0;    // where the unread part of buffer_ begins
  bool skip_pending_ = false;
  bool over_limit_ = false;  // max_total bytes taken, and more were there
  got stop_ = got::line;  // once not line: why reading stopped
};

}  // namespace cli
