/*
 * Parses tokens strictly and shapes the host's output. Integers go through parse_integer, which
 * needs std::from_chars to consume the whole token; decimals go through strtod under the same
 * whole-token rule, and parse_finite adds the reasons. parse_duration tells junk from overflow and
 * checks its arithmetic with checked_mul_add. The rest formats lengths, splits and trims lines and
 * escapes control characters.
 */
#include "text.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace cli {

namespace {

// std::from_chars takes no '+', so one is dropped first; "+" alone then leaves an empty token,
// which is refused, and "12x" is refused because ptr stops before the x.
template <class T>
std::optional<T> parse_integer(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  T value{};
  const char *end = token.data() + token.size();
  auto [ptr, ec] = std::from_chars(token.data(), end, value);
  if (token.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// a * b + c within int64_t, or nothing.
std::optional<int64_t> checked_mul_add(int64_t a, int64_t b, int64_t c) {
  int64_t product, sum;
  if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum)) {
    return std::nullopt;
  }
  return sum;
}

}  // namespace

std::optional<int32_t> parse_int32(std::string_view token) { return parse_integer<int32_t>(token); }

std::optional<uint64_t> parse_uint64(std::string_view token) {
  if (!token.empty() && token.front() == '-') return std::nullopt;
  return parse_integer<uint64_t>(token);
}

std::optional<double> parse_double(std::string_view token) {
  std::string text(token);  // strtod needs a terminated text
  // strtod would skip leading blanks, so they are refused here; trailing ones fail the end check,
  // so " 1" and "1 " both give nothing.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  char *end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;  // NaN, infinities and overflow pass on: the library has rules for them
}

std::optional<double> parse_finite(std::string_view token, std::string *why) {
  std::optional<double> value = parse_double(token);
  if (!value || std::isnan(*value)) {
    *why = "not a number";
    return std::nullopt;
  }
  if (std::isinf(*value)) {  // strtod gives an infinity for text beyond the range, too
    *why = "too large";
    return std::nullopt;
  }
  return value;
}

std::optional<int64_t> parse_duration(std::string_view token, std::string *why) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  *why = "not a duration";
  // Digits alone that overflow are a duration too long, not junk.
  auto too_long = [&]() -> std::optional<int64_t> {
    *why = "too long";
    return std::nullopt;
  };
  // Tells overflow from junk: the parse failed, yet the token is digits alone after at most one
  // '+'. "99999999999999999999" is overflow, while "12a", "+" and "" are junk.
  auto count_of = [](std::string_view digits, bool *overflow) -> std::optional<int64_t> {
    std::optional<int64_t> value = parse_integer<int64_t>(digits);
    *overflow = !value && !digits.empty() &&
                digits.find_first_not_of("0123456789", digits.front() == '+' ? 1 : 0) == std::string_view::npos &&
                digits != "+";
    return value;
  };
  bool overflow = false;
  // The m:ss form: "3:05" gives 3 * 60 + 5 = 185. The seconds must be two characters worth 0 to
  // 59, so "3:5" and "3:60" are junk; they are checked before the minutes, so bad seconds are junk
  // even with overlong minutes.
  size_t colon = token.find(':');
  if (colon != std::string_view::npos) {
    std::optional<int64_t> minutes = count_of(token.substr(0, colon), &overflow);
    std::string_view secs = token.substr(colon + 1);
    std::optional<int64_t> seconds = parse_integer<int64_t>(secs);
    if (!seconds || *seconds < 0 || *seconds > 59 || secs.size() != 2) return std::nullopt;
    if (overflow) return too_long();
    if (!minutes || *minutes < 0) return std::nullopt;
    std::optional<int64_t> total = checked_mul_add(*minutes, 60, *seconds);
    return total ? total : too_long();
  }
  int64_t unit = 1;
  if (!token.empty()) {
    // A last character of s, m or h sets the unit and is cut off: "30m" gives 30 * 60 = 1800. Any
    // other keeps the token whole with unit 1, so "90" is 90 and "90x" is junk.
    switch (token.back()) {
      case 's': unit = 1; break;
      case 'm': unit = 60; break;
      case 'h': unit = 3600; break;
      default: unit = 0; break;
    }
    if (unit != 0) token.remove_suffix(1);
    else unit = 1;
  }
  std::optional<int64_t> count = count_of(token, &overflow);
  if (overflow) return too_long();
  if (!count || *count < 0) return std::nullopt;
  std::optional<int64_t> total = checked_mul_add(*count, unit, 0);
  return total ? total : too_long();
}

std::string clock_text(double seconds) {
  // The negated test also catches NaN, zero and negatives; 3599.9 floors to 3599 and gives
  // "59:59".
  if (!(seconds > 0.0) || !std::isfinite(seconds)) return "-:--";
  if (seconds >= 9.2e18) return "forever";  // keeps the cast to int64_t defined
  return clock_text(static_cast<int64_t>(std::floor(seconds)));
}

std::string clock_text(int64_t whole) {
  if (whole <= 0) return "-:--";
  char buffer[48];
  if (whole >= 3600) {
    std::snprintf(buffer, sizeof buffer, "%lld:%02d:%02d", static_cast<long long>(whole / 3600),
                  static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60));
  } else {
    std::snprintf(buffer, sizeof buffer, "%d:%02d", static_cast<int>(whole / 60), static_cast<int>(whole % 60));
  }
  return buffer;
}

// Only spaces and tabs separate words, and runs of them give no empty word. The words view `line`,
// which must outlive them.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string_view trim(std::string_view text) {
  const char *blanks = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Bytes below 0x20 and 0x7f are escaped alone. 0xc2 followed by 0x80 to 0x9f is one C1 character,
// and both bytes become a single escape. Every other byte, invalid UTF-8 included, is copied
// unchanged. 0x100 lies outside any byte value, so it marks no control.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    auto byte = static_cast<unsigned char>(text[i]);
    unsigned control = 0x100;  // none
    if (byte < 0x20 || byte == 0x7f) {
      control = byte;
    } else if (byte == 0xc2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {  // U+0080..U+009F, the C1 controls
        control = next;
        i++;
      }
    }
    if (control == 0x100) {
      out += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", control);
      out += escaped;
    }
  }
  return out;
}

}  // namespace cli
