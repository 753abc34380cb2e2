// Resolving and checking the address of a track.
#include "media.h"

#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace player {

namespace {

// The schemes the engine is given: local files and the web's streams. Any other
// (fd, which reads the player's own input; device and pipe sources) is refused.
constexpr const char *k_allowed_schemes[] = {"file", "http", "https"};

}  // namespace

std::string uri_scheme(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return "";
  std::string scheme;
  for (size_t i = 0; i < colon; i++) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

bool scheme_allowed(const std::string &scheme) {
  for (const char *s : k_allowed_schemes) {
    if (scheme == s) return true;
  }
  return false;
}

const char *special_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// The scheme is known to be non-empty here, so scheme.size() + 1 is the position just past the
// colon.
bool is_uri(std::string_view address) {
  std::string scheme = uri_scheme(address);
  if (scheme.empty()) return false;
  return scheme_allowed(scheme) || address.substr(scheme.size() + 1, 2) == "//";
}

// The checks run in order, so the first failure is the one reported: missing (or any other stat
// error), then a folder, then a special file, then unreadable.
std::string check_file(const std::string &path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? "file not found: " + path : std::string(std::strerror(errno)) + ": " + path;
  }
  if (S_ISDIR(info.st_mode)) return "a folder, not a file: " + path;
  if (!S_ISREG(info.st_mode)) return std::string(special_kind(info.st_mode)) + ", not a regular file: " + path;
  // access checks against the real user's permissions, and its errno supplies the message.
  if (access(path.c_str(), R_OK) != 0) return "cannot read " + path + ": " + std::strerror(errno);
  return std::string();
}

std::string folder_of(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

media locate(const std::string &stream_url, const std::string &base_dir) {
  media m;
  // A NUL would end the name the system sees before the name shown.
  if (stream_url.find('\0') != std::string::npos) {
    m.problem = "an address holding a NUL byte";
    return m;
  }
  // A URI never goes through base_dir. A file URI is turned into a path only so that it can be
  // checked.
  if (is_uri(stream_url)) {
    std::string scheme = uri_scheme(stream_url);
    if (!scheme_allowed(scheme)) {
      m.problem = "not an address pbq-play opens (only file, http and https): " + stream_url;
      return m;
    }
    if (!gst_uri_is_valid(stream_url.c_str())) {
      m.problem = "not a usable address: " + stream_url;
      return m;
    }
    // Only file URIs can be checked here; the engine reports the others.
    if (scheme == "file") {
      gchar *path = g_filename_from_uri(stream_url.c_str(), nullptr, nullptr);
      if (path == nullptr) {
        m.problem = "not a usable file address: " + stream_url;
        return m;
      }
      m.problem = check_file(path);
      g_free(path);
    }
    // Only an address without a problem gets a uri, so exactly one of the two fields is ever set.
    if (m.problem.empty()) m.uri = stream_url;
    return m;
  }
  // A relative path is joined to base_dir as it stands, so base_dir must end in a slash, as
  // folder_of gives. For example, "/music/" and "a.wav" give "/music/a.wav". An empty streamURL
  // names base_dir itself.
  std::string path = !stream_url.empty() && stream_url[0] == '/' ? stream_url : base_dir + stream_url;
  m.problem = check_file(path);
  if (!m.problem.empty()) return m;
  // A checked path is turned into a file URI for the engine. A relative path is made absolute
  // against the working directory.
  gchar *uri = gst_filename_to_uri(path.c_str(), nullptr);
  if (uri == nullptr) {
    m.problem = "not a usable file name: " + path;
    return m;
  }
  m.uri = uri;
  g_free(uri);
  return m;
}

}  // namespace player
