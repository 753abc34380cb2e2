// pbq: a command-line host of the playback-queue library. It loads a track list,
// then reads commands (from a terminal with a prompt, or line by line from a file
// or pipe) and after each one says what a player would now do.
//
// Exit status: 0 the session ran to its end, 1 bad usage, 2 an input (the track
// list, the script or standard input) that cannot be used, from the start or once
// read (not text, over its limit, a read error), 3 a script or pipe ran to its end
// but a command in it failed, 4 the output could not be written. Errors inside the
// session are printed and the session goes on; at a terminal they are only printed.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "pbq.hpp"
#include "lines.h"
#include "session.h"
#include "text.h"

namespace {

constexpr int k_exit_usage = 1;
constexpr int k_exit_input = 2;
constexpr int k_exit_command_failed = 3;
constexpr int k_exit_output = 4;

constexpr const char *k_usage =
    "usage: pbq [--json] [--start N] [--script FILE] [TRACKS.json]\n"
    "  TRACKS.json    the track list to open (default: the bundled example album)\n"
    "  --start N      the index of the track to start from (default 0)\n"
    "  --script FILE  read the commands from FILE instead of standard input\n"
    "  --json         print the state document after each command instead of the queue view\n"
    "  --version      print the library's version\n"
    "Type help in a session for the commands.\n";

struct options {
  bool json = false;
  int32_t start = 0;
  std::string tracks_path;
  std::string script_path;
};

// The bundled album: installed beside the program, or in the source tree it was
// built from.
std::string default_album() {
  std::vector<std::string> candidates;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string dir(self, static_cast<size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    candidates.push_back(dir + "../share/pbq/album.json");
  }
#ifdef PBQ_SOURCE_ALBUM
  candidates.push_back(PBQ_SOURCE_ALBUM);
#endif
  for (const std::string &path : candidates) {
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  return candidates.empty() ? std::string("album.json") : candidates.back();
}

// Fills `opt`; an exit status when the program should stop right away.
std::optional<int> parse_options(int argc, char **argv, options *opt) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::cout << k_usage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "pbq " << pbq::version() << " (ABI " << pbq::abi_version() << ")\n";
      return 0;
    } else if (arg == "--json") {
      opt->json = true;
    } else if (arg == "--start") {
      const char *v = value();
      std::optional<int32_t> start = v != nullptr ? cli::parse_int32(v) : std::nullopt;
      if (!start) {
        std::cerr << "pbq: --start needs a track index\n" << k_usage;
        return k_exit_usage;
      }
      opt->start = *start;
    } else if (arg == "--script") {
      const char *v = value();
      if (v == nullptr) {
        std::cerr << "pbq: --script needs a file\n" << k_usage;
        return k_exit_usage;
      }
      opt->script_path = v;
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "pbq: unknown option " << arg << "\n" << k_usage;
      return k_exit_usage;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() > 1) {
    std::cerr << "pbq: one track list at most\n" << k_usage;
    return k_exit_usage;
  }
  opt->tracks_path = positional.empty() ? default_album() : positional[0];
  return std::nullopt;
}

}  // namespace

int main(int argc, char **argv) {
  options opt;
  if (std::optional<int> stop = parse_options(argc, argv, &opt)) return *stop;

  std::string error;
  std::optional<std::string> tracks = cli::read_file(opt.tracks_path, &error);
  if (!tracks) {
    std::cerr << "pbq: " << error << "\n";
    return k_exit_input;
  }
  // The script may be a pipe (pbq --script <(...)); standard input may be anything.
  int in_fd = STDIN_FILENO;
  if (!opt.script_path.empty()) {
    in_fd = cli::open_for_reading(opt.script_path, cli::readable::regular_file_or_pipe, &error);
    if (in_fd < 0) {
      std::cerr << "pbq: " << error << "\n";
      return k_exit_input;
    }
  }
  std::string in_name = opt.script_path.empty() ? "standard input" : opt.script_path;
  bool interactive = opt.script_path.empty() && isatty(STDIN_FILENO) != 0;

  cli::session session(std::cout, opt.json);
  if (!session.open(std::move(*tracks), opt.start, &error)) {
    std::cerr << "pbq: " << opt.tracks_path << ": " << error << "\n";
    return k_exit_input;
  }
  std::cout << "pbq " << pbq::version() << ": opened " << opt.tracks_path << "\n";
  if (interactive) std::cout << "type help for the commands, quit to leave\n";
  session.report_state(session.playing("play"));

  cli::line_reader in(in_fd);
  std::string line;
  int status = 0;
  bool ended = false;
  while (!ended) {
    if (interactive) std::cout << "pbq> " << std::flush;
    std::string why;
    std::string at = "line " + std::to_string(in.line_number() + 1);
    switch (in.next(&line, &why)) {
      case cli::line_reader::got::line: break;
      case cli::line_reader::got::too_long:
        session.fail(at + " is longer than " + cli::size_text(cli::k_max_line_bytes) +
                     ", the limit of a line: refused");
        continue;
      case cli::line_reader::got::not_text:
        if (interactive) {
          session.fail(at + " is not text (a NUL byte): refused");
          continue;
        }
        // A script or pipe holding a NUL byte is not commands: one answer, not one per line.
        std::cout << std::flush;
        std::cerr << "pbq: " << in_name << " is not text (a NUL byte in " << at << "): the rest is not read\n";
        status = k_exit_input;
        ended = true;
        continue;
      case cli::line_reader::got::too_much:
        std::cout << std::flush;
        std::cerr << "pbq: " << in_name << " is longer than " << cli::size_text(cli::k_max_file_bytes)
                  << ", the limit of an input: the rest is not read\n";
        status = k_exit_input;
        ended = true;
        continue;
      case cli::line_reader::got::failed:
        std::cout << std::flush;
        std::cerr << "pbq: cannot read " << in_name << ": " << why << "\n";
        status = k_exit_input;
        ended = true;
        continue;
      case cli::line_reader::got::end:
        if (interactive) std::cout << "\n";
        ended = true;
        continue;
    }
    if (!interactive) {
      // A transcript: each command echoed before its answer, comments as they are.
      std::string_view shown = cli::trim(line);
      if (shown.empty()) {
        std::cout << "\n";
        continue;
      }
      std::cout << (shown.front() == '#' ? "" : "> ") << cli::printable(shown) << "\n";
    }
    if (!session.run(line)) break;
  }
  if (in_fd != STDIN_FILENO) close(in_fd);
  std::cout << std::flush;
  if (!std::cout) {
    std::cerr << "pbq: cannot write the output\n";
    return k_exit_output;
  }
  if (status != 0) return status;
  return !interactive && session.failures() > 0 ? k_exit_command_failed : 0;
}
