// Small text helpers of the command-line host: strict number parsing, durations,
// files and the m:ss form of a track's length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Every file a host reads whole (track lists, playlists, scripts, resume files) is at
// most this long: more than twice a list of a million tracks, and a bound on what a
// mistaken name (a device, a growing file) can make the host hold.
constexpr uint64_t k_max_file_bytes = uint64_t{512} << 20;
// The longest input line a host takes, a command with a track list typed inline
// included; a longer line is refused, never held.
constexpr size_t k_max_line_bytes = size_t{1} << 20;

// The whole token as a number of the type, or nothing (junk, empty, out of range).
std::optional<int32_t> parse_int32(std::string_view token);
std::optional<uint64_t> parse_uint64(std::string_view token);
std::optional<double> parse_double(std::string_view token);
// A finite number from a listener, a file or the bus, or nothing with `why` set: "not
// a number" for junk and NaN, "too large" for text beyond a double's range and for
// the infinities. What an integer conversion or the library sees comes from here.
std::optional<double> parse_finite(std::string_view token, std::string *why);

// A non-negative duration in seconds: "90", "90s", "30m", "2h" or "m:ss".
// With `why`, a duration beyond int64_t seconds sets it to "too long", junk to
// "not a duration".
std::optional<int64_t> parse_duration(std::string_view token, std::string *why = nullptr);

// "3:35" for 215.5 seconds (whole seconds, rounded down), "1:02:03" from an hour
// on, "-:--" when unknown (0).
std::string clock_text(double seconds);
std::string clock_text(int64_t whole_seconds);

// The words of a line, split at blanks.
std::vector<std::string_view> split_words(std::string_view line);

std::string_view trim(std::string_view text);

// `text` safe to send to a terminal: the C0 controls, DEL and the C1 controls (as
// UTF-8) become \u00XX, so a title cannot move the cursor or recolour the screen.
// A JSON text keeps its meaning, as these are JSON's own escapes.
std::string printable(std::string_view text);

// What a host reads from: a regular file, and for the one caller that streams its
// input (the CLI's script), a pipe too. A folder, a device, a socket (and a FIFO where
// only regular files are taken) is refused: reading one may never end or never start.
enum class readable { regular_file, regular_file_or_pipe };

// `path` opened for reading, checked to be of the `kind` wanted by its name before
// it is opened (a device is never opened) and by what was opened, never blocking in
// the open itself; -1 with `error` set ("cannot open PATH: REASON" or "cannot read
// PATH: a folder, not a regular file"). A named FIFO is returned once its writer has
// come; a pipe's descriptor reads blocking. The caller closes it.
int open_for_reading(const std::string &path, readable kind, std::string *error);

// The bytes of a file, at most k_max_file_bytes of them (a larger file is refused from
// its size, and one that grows past the limit while read is refused too, never read
// further); nothing with `error` set when it cannot be read.
std::optional<std::string> read_file(const std::string &path, std::string *error,
                                     readable kind = readable::regular_file);
// `text` as the whole of the file at `path`, created or emptied; false with `error`
// set when any step fails, the final close included (a full disk shows there).
bool write_file(const std::string &path, std::string_view text, std::string *error);

// "512 MiB": a byte count as the limits are stated.
std::string size_text(uint64_t bytes);

}  // namespace cli
