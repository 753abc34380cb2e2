// The hosts' shared input layer: command lines read in bounded pieces, and the
// reasons a duration is refused. The files and the program as a whole are tested
// through pbq itself (test_cli.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lines.h"
#include "text.h"

namespace {

using got = cli::line_reader::got;

struct answer {
  got kind;
  std::string line;
  bool operator==(const answer &other) const { return kind == other.kind && line == other.line; }
};

// Prints an answer in failure messages; the names array is indexed by the kind's integer value, so
// it must list the kinds in the order got declares them.
std::ostream &operator<<(std::ostream &out, const answer &a) {
  const char *names[] = {"line", "too_long", "not_text", "too_much", "end", "failed"};
  return out << names[static_cast<int>(a.kind)] << " \"" << a.line << "\"";
}

// Every answer of a reader with small limits over `input`, up to its end or stop.
std::vector<answer> read_all(const std::string &input, uint64_t max_total, size_t max_line) {
  // The bytes are flushed and the stream rewound because the reader reads the descriptor, not the
  // FILE buffer: unflushed bytes would be missing and the offset would sit at the end.
  std::FILE *file = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), file);
  std::fflush(file);
  std::rewind(file);
  cli::line_reader reader(fileno(file), max_total, max_line);
  std::vector<answer> answers;
  // The cap of 100 answers bounds a reader that never ends. end, too_much and failed stop the
  // loop; too_long and not_text are answered once, and reading goes on with the next line.
  while (answers.size() < 100) {
    std::string line, error;
    got kind = reader.next(&line, &error);
    answers.push_back({kind, line});
    if (kind == got::end || kind == got::too_much || kind == got::failed) break;
  }
  std::fclose(file);
  return answers;
}

TEST(LineReader, TakesLinesWithinTheLimitsAndAnswersOnceForWhatIsNot) {
  struct line_case {
    const char *name;
    std::string input;
    std::vector<answer> answers;
  } cases[] = {
      {"lines, the last without its newline", "ab\n\ncd", {{got::line, "ab"}, {got::line, ""}, {got::line, "cd"}, {got::end, ""}}},
      {"a line of exactly the limit", "12345678\nx\n", {{got::line, "12345678"}, {got::line, "x"}, {got::end, ""}}},
      {"a line one byte over", "123456789\nok\n", {{got::too_long, ""}, {got::line, "ok"}, {got::end, ""}}},
      {"a long line without an end", std::string(12, 'x'), {{got::too_long, ""}, {got::end, ""}}},
      {"a NUL byte: the rest of its line goes with it", std::string("a\0b\nok\n", 7),
       {{got::not_text, ""}, {got::line, "ok"}, {got::end, ""}}},
      {"NUL bytes only", std::string(12, '\0'), {{got::not_text, ""}, {got::end, ""}}},
      {"NUL bytes past the total limit", std::string(30, '\0'), {{got::not_text, ""}, {got::too_much, ""}}},
      {"exactly the total limit", "aaaaaaa\nbbbbbbb\n", {{got::line, "aaaaaaa"}, {got::line, "bbbbbbb"}, {got::end, ""}}},
      {"past the total limit: the lines within it are taken", "aaaaaaa\nbbbbbbb\nc\n",
       {{got::line, "aaaaaaa"}, {got::line, "bbbbbbb"}, {got::too_much, ""}}},
      {"past the total limit within a line", "aaaaaaa\nbbbbbbbbb\n", {{got::line, "aaaaaaa"}, {got::too_much, ""}}},
      {"a long line that runs past the total limit", "aaaa\n" + std::string(30, 'x'),
       {{got::line, "aaaa"}, {got::too_long, ""}, {got::too_much, ""}}},
  };
  // With limits of 16 bytes in all and 8 per line, "12345678" is taken but "123456789" draws one
  // too_long before "ok". "aaaaaaa\nbbbbbbb\n" is exactly 16 bytes; adding "c\n" makes 18, so
  // too_much follows the two lines.
  for (const line_case &c : cases) {
    EXPECT_EQ(read_all(c.input, 16, 8), c.answers) << c.name;
  }
}

// The limits hold across the reader's pieces (64 KiB each), not only within one.
TEST(LineReader, KeepsItsLimitsAcrossPieces) {
  // The 200000-byte line passes the 150000 limit across several 64 KiB pieces and must give one
  // too_long. The 100000-byte line also spans two pieces but is within the limit, so it comes back
  // whole.
  std::string input = std::string(200000, 'a') + "\n" + std::string(100000, 'b') + "\nnext\n";
  EXPECT_EQ(read_all(input, 1 << 20, 150000),
            (std::vector<answer>{{got::too_long, ""}, {got::line, std::string(100000, 'b')}, {got::line, "next"}, {got::end, ""}}));
}

TEST(Duration, TellsTooLongFromJunk) {
  struct duration_case {
    const char *token;
    std::optional<int64_t> seconds;
    const char *why;
  } cases[] = {
      {"90", 90, ""},
      {"2h", 7200, ""},
      {"1:05", 65, ""},
      {"9223372036854775807", INT64_MAX, ""},
      {"153722867280912931m", std::nullopt, "too long"},
      {"99999999999999999999", std::nullopt, "too long"},
      {"99999999999999999999:00", std::nullopt, "too long"},
      {"153722867280912931:00", std::nullopt, "too long"},
      {"-5", std::nullopt, "not a duration"},
      {"5x", std::nullopt, "not a duration"},
      {"1:75", std::nullopt, "not a duration"},
      {"", std::nullopt, "not a duration"},
      {"m", std::nullopt, "not a duration"},
  };
  // "153722867280912931m" is refused as too long: times 60 it is 9223372036854775860, past
  // INT64_MAX (9223372036854775807). The same count of minutes in "M:SS" form fails the same way.
  for (const duration_case &c : cases) {
    std::string why;
    EXPECT_EQ(cli::parse_duration(c.token, &why), c.seconds) << c.token;
    // The reason is checked only for refused tokens; nothing is expected of it when a duration is
    // accepted.
    if (!c.seconds) {
      EXPECT_EQ(why, c.why) << c.token;
    }
  }
}

}  // namespace
