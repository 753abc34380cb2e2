// A track of pbq's track list written as JSON, for the lists the player makes
// itself (a folder, a playlist, an address from the desktop).
#pragma once

#include <string>
#include <string_view>

namespace player {

// The longest length a track of the player's own lists is given, from a playlist or
// tags: a week, past any recording (an audiobook in one file runs for days at most).
// Longer, like non-finite or non-positive, is unknown (0): a length from a file is
// never trusted to fit the microseconds and nanoseconds it is turned into later.
constexpr double k_max_track_seconds = 7.0 * 24 * 3600;

// Whether `seconds` is a length a track can be given (0 < seconds <= the limit).
inline bool usable_length(double seconds) { return seconds > 0.0 && seconds <= k_max_track_seconds; }

// {"streamURL": ..., "title": ..., "artist": ..., "duration": ...}; empty texts and
// a duration that is not a usable length are left out.
std::string track_json(std::string_view url, std::string_view title, std::string_view artist, double duration);

}  // namespace player
