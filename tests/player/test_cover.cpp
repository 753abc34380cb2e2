// The window's cover from untrusted bytes: what decodes, scaled to the size shown, and
// what is refused (broken, too many bytes, too many pixels) without decoding it; the
// cover beside a file skips what cannot be read at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "cover.h"

namespace {

std::vector<char> png(int width, int height) {
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0xe01010ff);
  gchar *data = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, "png", nullptr, nullptr));
  std::vector<char> bytes(data, data + size);
  g_free(data);
  g_object_unref(pixbuf);
  return bytes;
}

uint32_t crc32(const unsigned char *data, size_t size) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < size; i++) {
    crc ^= data[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A small PNG whose header (its checksum made right) claims width × height.
std::vector<char> png_claiming(uint32_t width, uint32_t height) {
  std::vector<char> bytes = png(8, 8);
  auto *b = reinterpret_cast<unsigned char *>(bytes.data());
  auto put = [](unsigned char *at, uint32_t v) {
    for (int i = 0; i < 4; i++) at[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
  };
  put(b + 16, width);  // IHDR's data starts after the signature (8), length (4) and type (4)
  put(b + 20, height);
  put(b + 29, crc32(b + 12, 17));  // over the type and the 13 bytes of data
  return bytes;
}

struct size_case {
  const char *what;
  int width, height, side;
  int want_width, want_height;  // 0: no picture
};

TEST(DecodeCover, ScalesToFitTheSideKeepingItsProportions) {
  const size_case cases[] = {
      {"square, made larger", 64, 64, 160, 160, 160},
      {"wide, made smaller", 640, 320, 160, 160, 80},
      {"tall", 100, 400, 160, 40, 160},
      {"a line of pixels keeps one", 2000, 1, 160, 160, 1},
  };
  for (const size_case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> bytes = png(c.width, c.height);
    GdkPixbuf *cover = window::decode_cover(bytes.data(), bytes.size(), c.side);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(cover), c.want_width);
    EXPECT_EQ(gdk_pixbuf_get_height(cover), c.want_height);
    g_object_unref(cover);
  }
}

TEST(DecodeCover, RefusesWhatIsNoPictureOrTooLarge) {
  std::vector<char> good = png(32, 32);
  std::vector<char> truncated(good.begin(), good.begin() + 20);
  std::vector<char> garbage(4096, '\x5a');
  std::vector<char> too_many_bytes = good;
  too_many_bytes.resize(window::k_most_cover_bytes + 1);  // a PNG with trailing bytes
  struct {
    const char *what;
    std::vector<char> bytes;
  } cases[] = {
      {"empty", {}},
      {"garbage", garbage},
      {"a PNG cut inside its header", truncated},
      {"over 16 MiB", too_many_bytes},
      {"a header claiming 20000 x 20000", png_claiming(20000, 20000)},
      {"a header claiming 4097 x 4096", png_claiming(4097, 4096)},
      {"a header claiming 1 x 2^31-1", png_claiming(1, 0x7fffffff)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto started = std::chrono::steady_clock::now();
    GdkPixbuf *cover = window::decode_cover(c.bytes.data(), c.bytes.size(), 160);
    EXPECT_EQ(cover, nullptr);
    if (cover != nullptr) g_object_unref(cover);
    // Refused from its header: a hang here is the fault (a generous bound, not a goal).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
}

// The cover beside a file: a FIFO or an oversized file named like a cover is passed
// over without blocking or reading it, and the next name is used.
TEST(FindCover, PassesOverWhatCannotBeReadAtOnce) {
  char dir_template[] = "/tmp/pbq-cover-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  ASSERT_EQ(mkfifo((dir + "/cover.jpg").c_str(), 0644), 0);
  int big = open((dir + "/folder.jpg").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(big, 0);
  ASSERT_EQ(ftruncate(big, static_cast<off_t>(window::k_most_cover_bytes) + 1), 0);
  close(big);
  std::vector<char> bytes = png(20, 10);
  std::string good = dir + "/cover.png";
  ASSERT_TRUE(g_file_set_contents(good.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr));

  // The track is not there: no tags to read, the folder still looked in.
  GdkPixbuf *cover = window::find_cover("file://" + dir + "/01.flac", 100);
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(cover), 100);
  EXPECT_EQ(gdk_pixbuf_get_height(cover), 50);
  g_object_unref(cover);

  EXPECT_EQ(window::find_cover("https://example.invalid/01.flac", 100), nullptr);  // streams: none looked for
  unlink(good.c_str());
  EXPECT_EQ(window::find_cover("file://" + dir + "/01.flac", 100), nullptr);
  for (const char *name : {"/cover.jpg", "/folder.jpg"}) unlink((dir + name).c_str());
  rmdir(dir.c_str());
}

}  // namespace
