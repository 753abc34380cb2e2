// pbq-play's input: command lines read from standard input without blocking the
// main loop, the player's own commands, and the rest handed to the session.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "media.h"
#include "player.h"
#include "text.h"

namespace player {

namespace {

constexpr const char *k_player_help = R"(player commands:
  pause                     pause playback
  play                      resume (or play the current entry again once stopped)
  stop                      stop playback; play starts the current entry from its beginning
  seek SECONDS              jump within the current track (90, 1:30)
  status                    what plays, and where
  until SECONDS             read no more commands until the current track has played SECONDS
  until ended [N]           read no more commands until N more tracks have ended (default 1)
  until read                read no more commands until the folders, playlists and files are read
  help                      this list
  quit                      save where you are and leave (end of input does too, once nothing plays)
)";

// Read per turn of the main loop: the player, its clock and the bus have their
// turn between two pieces, whatever floods the input.
constexpr size_t k_input_piece_bytes = 16 * 1024;
// Lines run per turn: a flood of commands cannot hold playback up either.
constexpr size_t k_lines_per_turn = 16;

}  // namespace

gboolean player::on_input(GIOChannel *, GIOCondition, gpointer self) {
  auto *p = static_cast<player *>(self);
  p->input_watch_ = 0;
  p->read_input(k_input_piece_bytes);
  p->run_lines(k_lines_per_turn);
  p->go_on_with_input();
  if (p->input_closed_) p->tick();
  return FALSE;  // go_on_with_input() watches again once the lines read so far ran
}

gboolean player::on_more_lines(gpointer self) {
  auto *p = static_cast<player *>(self);
  p->lines_source_ = 0;
  p->run_lines(k_lines_per_turn);
  p->go_on_with_input();
  if (p->input_closed_) p->tick();
  return FALSE;
}

// After lines ran: the next few on a later turn of the loop, or more input once
// they all ran. Nothing more is read while lines wait (for `until`, or their
// turn), so that input that runs ahead is never held whole.
void player::go_on_with_input() {
  if (quitting_ || waiting_) return;  // check_wait() goes on once the wait is over
  if (!lines_.empty()) {
    if (lines_source_ == 0) lines_source_ = g_idle_add(on_more_lines, this);
    return;
  }
  if (input_closed_ || input_watch_ != 0) return;
  GIOChannel *channel = g_io_channel_unix_new(STDIN_FILENO);
  input_watch_ = g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, this);
  g_io_channel_unref(channel);
}

// Reads at most `budget` bytes of what the input holds now, without waiting, and
// splits them into lines.
void player::read_input(size_t budget) {
  char piece[k_input_piece_bytes];
  size_t taken = 0;
  while (taken < budget && !input_closed_) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0) break;
    ssize_t n = read(STDIN_FILENO, piece, std::min(sizeof piece, budget - taken));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      input_closed_ = true;
      break;
    }
    taken += static_cast<size_t>(n);
    take_input(std::string_view(piece, static_cast<size_t>(n)));
  }
  if (input_closed_ && !input_.empty() && !discarding_line_) lines_.push_back({std::move(input_), ""});
  if (input_closed_) input_.clear();
}

// The line being gathered never holds more than the line limit: a longer one is
// refused with one line and the rest of it is read past. A NUL byte says that the
// input is not text: on a terminal the line is refused (Ctrl-@ types one); any
// other input is a file or a device, and none of it is read from there on.
void player::take_input(std::string_view data) {
  while (!data.empty() && !input_closed_) {
    size_t end = data.find('\n');
    std::string_view part = data.substr(0, end);
    if (!discarding_line_) {
      if (part.find('\0') != std::string_view::npos) {
        discarding_line_ = true;
        input_.clear();
        if (!interactive_) {
          lines_.push_back({"", "the input is not text (a NUL byte): the rest of it is not read"});
          input_closed_ = true;
          return;
        }
        lines_.push_back({"", "a line with a NUL byte is not text: refused"});
      } else if (input_.size() + part.size() > cli::k_max_line_bytes) {
        discarding_line_ = true;
        input_.clear();
        input_.shrink_to_fit();
        lines_.push_back({"", "an input line longer than " + std::to_string(cli::k_max_line_bytes) + " bytes: refused"});
      } else {
        input_.append(part);
      }
    }
    if (end == std::string_view::npos) break;
    if (!discarding_line_) lines_.push_back({std::move(input_), ""});
    input_.clear();
    discarding_line_ = false;
    data.remove_prefix(end + 1);
  }
}

void player::run_lines(size_t most) {
  for (size_t ran = 0; ran < most && !waiting_ && !lines_.empty() && !quitting_; ran++) {
    input_line line = std::move(lines_.front());
    lines_.pop_front();
    if (line.refusal.empty()) run_line(line.text);
    else fail(line.refusal);
    out_ << std::flush;
  }
}

void player::run_line(const std::string &raw) {
  std::string_view line = cli::trim(raw);
  if (!interactive_) {
    // A transcript, as pbq prints one.
    if (!line.empty()) out_ << (line.front() == '#' ? "" : "> ") << cli::printable(line) << "\n";
  }
  if (line.empty() || line.front() == '#') return;
  // "! COMMAND": COMMAND is meant to fail, as in pbq.
  bool expect_failure = line.front() == '!';
  if (expect_failure) line = cli::trim(line.substr(1));
  int before = failures();
  run_command(line);
  if (expect_failure) {
    if (failures() > before) forgiven_ += failures() - before;
    else fail("expected to fail, but it did not");
  }
  out_ << std::flush;
}

void player::run_command(std::string_view line) {
  size_t space = line.find_first_of(" \t");
  std::string command(line.substr(0, space));
  std::string args(space == std::string_view::npos ? std::string_view() : cli::trim(line.substr(space)));
  if (command == "load" && scan_) {
    // Another list takes the queue's place: what the reading finds would join it.
    scan_.reset();
    saved_resume_.reset();
    start_on_first_ready_ = waiting_for_scan_ = false;
    say("  (the reading of " + cli::printable(tracks_path_) + " stops: another list is loaded)");
  }
  if (!player_command(command, args)) {
    session_.run(line);
    perform_pending();
    after_change();
  }
  bus_.refresh();
}

bool player::bus_command(const std::string &line) {
  say("mpris> " + cli::printable(line));
  int before = failures();
  run_command(line);
  int failed = failures() - before;
  forgiven_ += failed;  // the bus's failures are not the script's
  if (line == "pause" || line == "stop") held_by_bus_ = state_ != playback::playing;
  out_ << std::flush;
  return failed == 0;
}

cli::state_text &player::bus_state() { return session_.read(); }

uint64_t player::bus_state_generation() { return session_.reads(); }

std::string player::bus_uri(const std::string &url) { return locate(url, base_dir_).uri; }

const char *player::bus_status() {
  return state_ == playback::playing ? "Playing" : state_ == playback::paused ? "Paused" : "Stopped";
}

double player::bus_position() { return position(); }

double player::bus_volume() { return engine_.volume(); }

void player::bus_set_volume(double volume) { engine_.set_volume(volume); }

void player::bus_quit() {
  say("mpris> quit");
  quit(k_exit_ok);
}

// OpenUri of a folder or a playlist: read in the background as at launch, appended
// to the queue as its entries are ready (the bus then plays the first of them).
bool player::bus_open(const std::string &path, std::string *error) {
  if (scan_) return *error = "still reading " + tracks_path_ + ": open this once it is read", false;
  track_list list;
  if (!read_sources({path}, &list, error)) return false;
  if (list.is_json || list.to_scan.empty()) return *error = path + " holds nothing to play", false;
  say("mpris> open " + cli::printable(path) + ": its entries join the queue as they are read");
  tracks_path_ = path;
  scan_entries_ = scan_skipped_ = 0;
  scan_began_ms_ = now();
  scan_ = std::make_unique<scan>(std::move(list.to_scan), [this] {
    if (!scan_wake_.exchange(true)) g_idle_add(on_scan_ready, this);
  });
  return true;
}

bool player::bus_reading() { return scan_ != nullptr; }

void player::fail(const std::string &message) {
  own_failures_++;
  say("error: " + message);
}

bool player::player_command(const std::string &command, const std::string &args) {
  // As the session's own commands: a word after one that takes none is a mistake
  // ("pause now"), not something to ignore.
  static const char *const k_without_arguments[] = {"quit", "exit", "help", "pause", "play", "resume", "stop", "status"};
  for (const char *name : k_without_arguments) {
    if (command == name && !args.empty()) return fail("usage: " + command), true;
  }
  if (command == "quit" || command == "exit") {
    quit(k_exit_ok);
  } else if (command == "help") {
    out_ << k_player_help << cli::command_help(true, {"help", "quit"})
         << "lines starting with # are comments; \"! COMMAND\" expects COMMAND to fail\n";
  } else if (command == "pause") {
    if (state_ != playback::playing) return fail("nothing is playing"), true;
    engine_.pause();
    state_ = playback::paused;
    say("paused at " + cli::clock_text(engine_.position()) + " (" + seconds_text(engine_.position()) + " s)");
    save_resume();
  } else if (command == "play" || command == "resume") {
    if (state_ == playback::playing) return say("already playing"), true;
    if (state_ == playback::paused) {
      engine_.resume();
      state_ = playback::playing;
      say(session_.playing("resume"));
    } else {
      say(session_.playing("play"));
      start_current(0.0);
      after_change();
    }
  } else if (command == "stop") {
    if (state_ == playback::stopped) return say("already stopped"), true;
    say("stopped at " + cli::clock_text(engine_.position()) + " (" + seconds_text(engine_.position()) + " s)");
    stop(false);
  } else if (command == "seek") {
    std::optional<int64_t> whole = cli::parse_duration(args);
    std::string why;
    std::optional<double> seconds =
        whole ? std::optional<double>(static_cast<double>(*whole)) : cli::parse_finite(args, &why);
    if (args.empty() || (seconds && *seconds < 0)) return fail("usage: seek SECONDS"), true;
    if (!seconds) return fail("seek " + cli::printable(args) + ": " + why + "; usage: seek SECONDS"), true;
    double to = place_in_file(*seconds);
    if (pending_ && (pending_->first == pbq::action::play || pending_->first == pbq::action::restart)) {
      pending_->second = to;  // the first track has yet to start: it starts there
    } else if (state_ == playback::stopped || !engine_.seek(to)) {
      return fail("nothing is playing"), true;
    }
    say("seek to " + cli::clock_text(to));
    bus_.seeked(to);
  } else if (command == "status") {
    if (pending_) {
      // Commands waiting at launch run before the first track starts.
      return say(session_.playing("about to play") + " from " + seconds_text(pending_->second) + " s"), true;
    }
    const char *what = state_ == playback::playing ? "playing" : state_ == playback::paused ? "paused" : "stopped";
    say(session_.playing(what) + " at " + cli::clock_text(position()) + " (" + seconds_text(position()) + " s)");
    if (scan_) {
      scan_progress p = scan_->progress();
      say("reading: " + std::to_string(p.read) + " of " + std::to_string(p.found) +
          (p.listed ? " entries ready" : " entries found so far ready"));
    }
  } else if (command == "until") {
    std::vector<std::string_view> words = cli::split_words(args);
    wait_for w;
    if (words.size() == 1 && words[0] == "read") {
      w.read = true;
    } else if (words.size() >= 1 && words[0] == "ended") {
      std::optional<int32_t> n = words.size() == 2 ? cli::parse_int32(words[1]) : std::optional<int32_t>(1);
      if (words.size() > 2 || !n || *n < 1) return fail("usage: until ended [N]"), true;
      w.ends = ends_seen_ + *n;
    } else {
      if (words.size() != 1) return fail("usage: until SECONDS|ended [N]|read"), true;
      // A position never reached (NaN) would hold the input for good.
      std::string why;
      w.position = cli::parse_finite(words[0], &why);
      if (!w.position) {
        return fail("until " + cli::printable(words[0]) + ": " + why + "; usage: until SECONDS|ended [N]|read"), true;
      }
    }
    waiting_ = w;
  } else {
    return false;
  }
  return true;
}

}  // namespace player
