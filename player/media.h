// From a track's "streamURL" to something the engine can open: a local path
// (relative ones count from the track list's folder) or a URI, checked first when
// it is a local file so that a missing one is skipped with a clear reason.
//
// What may be opened: a regular file (never a FIFO, a device or a socket, whose
// opening can block or never end), or a URI whose scheme is file, http or https.
// Text is a URI when it starts with a scheme (a letter, then letters, digits, "+",
// "-" or ".") and a colon, and either the scheme is one of those three or "//"
// follows the colon: "fd://0" is a URI that is refused; "Act1:Overture.wav" is a
// file named so, relative to the list's folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace player {

struct media {
  std::string uri;      // what the engine opens; empty when `problem` is set
  std::string problem;  // why it cannot be played ("file not found", ...), or empty
};

media locate(const std::string &stream_url, const std::string &base_dir);

// The scheme `text` starts with, in lower case, or "" when it starts with none; and
// whether addresses of that scheme are opened (file, http and https only).
std::string uri_scheme(std::string_view text);
bool scheme_allowed(const std::string &scheme);

// Whether `address` is a URI (as above) rather than a file's path.
bool is_uri(std::string_view address);

// Empty when `path` is a regular file that can be read, else why not. Only stat and
// access: nothing here opens the file, so nothing blocks.
std::string check_file(const std::string &path);

// "a FIFO", "a character device", ... for what is neither a regular file nor a folder.
const char *special_kind(mode_t mode);

// The folder of a file's path, with its trailing slash ("" for a bare name).
std::string folder_of(const std::string &path);

}  // namespace player
