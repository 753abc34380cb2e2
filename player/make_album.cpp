// pbq-make-album: writes a short album of test tones (WAV files made by GStreamer's
// audiotestsrc, or FLAC files with title and artist tags) and its track list, for
// the player's tests and for `make play`.
//
//   pbq-make-album [--flac [--picture IMAGE]] DIR [COUNT [SECONDS]]
//   pbq-make-album --folder DIR COUNT [SECONDS]
//
// DIR/01.wav ... and DIR/album.json, whose "streamURL"s are the file names; or, for
// the tests of large folders, DIR/00001.wav ... alone, copies of one short tone.
#include <gst/gst.h>
#include <gst/tag/tag.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "text.h"

namespace {

// The largest COUNT that --folder accepts. make_folder checks it before any file or folder is
// written.
constexpr int32_t k_most_in_a_folder = 100000;

// Printed on stdout for --help, and on stderr after each usage error. main and make_folder check
// exactly the ranges it names.
constexpr const char *k_usage =
    "usage: pbq-make-album [--flac [--picture IMAGE]] DIR [COUNT [SECONDS]]\n"
    "  DIR       the folder to write (made when missing): 01.wav, 02.wav, ... and album.json\n"
    "  COUNT     how many tones, 1 to 64 (default 5)\n"
    "  SECONDS   the length of each, above 0 and at most 600 (default 3)\n"
    "  --flac    FLAC files carrying the title and artist as tags, instead of WAV\n"
    "  --picture IMAGE  a PNG or JPEG embedded in each FLAC file as its front cover\n"
    "usage: pbq-make-album --folder DIR COUNT [SECONDS]\n"
    "  a folder of COUNT files (1 to 100000), 00001.wav, 00002.wav, ..., each a copy of\n"
    "  one tone of SECONDS (default 0.05), and no track list: a large folder to play\n";

// Each buffer holds 441 samples, a hundredth of a second at 44100 Hz, so write_tone asks for
// seconds × 100 buffers, rounded up.
constexpr int k_sample_rate = 44100;
constexpr int k_samples_per_buffer = k_sample_rate / 100;  // 10 ms

// One note of a major scale from A4 per track, so that a listener hears the order.
double note(int index) {
  // Semitone offsets of a major scale, with 12 closing the octave. The index picks a step, and
  // each further group of eight raises it an octave. For example, index 2 gives 440 × 2^(4/12) ≈
  // 554.37 Hz, and index 9 gives step 2 plus 12, so 440 × 2^(14/12) ≈ 987.77 Hz.
  static const int steps[] = {0, 2, 4, 5, 7, 9, 11, 12};
  int octave = index / 8;
  return 440.0 * std::pow(2.0, (steps[index % 8] + 12 * octave) / 12.0);
}

// One file to write: where it goes, its tags (used only when flac is set), its pitch and its
// length. The picture is borrowed: main holds the reference and releases it.
struct tone {
  std::string path, title, artist;
  double frequency = 440.0, seconds = 1.0;
  bool flac = false;
  GstSample *picture = nullptr;  // the front cover to embed, or none
};

// IMAGE's bytes as a front-cover tag; nullptr (said on stderr) when it cannot be read.
GstSample *picture_sample(const std::string &path) {
  std::string error;
  std::optional<std::string> bytes = cli::read_file(path, &error);
  // A file that cannot be read and an empty file are both refused, each with its own message:
  // read_file's error text, or "is empty".
  if (!bytes || bytes->empty()) {
    std::fprintf(stderr, "pbq-make-album: %s\n", bytes ? (path + " is empty").c_str() : error.c_str());
    return nullptr;
  }
  // The bytes become a GstSample tagged as a front cover. A null result means GStreamer did not
  // take the data as an image, which is reported just below.
  GstSample *sample = gst_tag_image_data_to_image_sample(reinterpret_cast<const guint8 *>(bytes->data()),
                                                         static_cast<guint>(bytes->size()), GST_TAG_IMAGE_TYPE_FRONT_COVER);
  if (sample == nullptr) std::fprintf(stderr, "pbq-make-album: %s is not a picture\n", path.c_str());
  return sample;
}

bool write_tone(const tone &t, std::string *error) {
  // How many 10 ms buffers cover the length, rounded up. 3 s gives 300, 0.05 s gives 5, and 0.001
  // s still gives 1 (10 ms).
  auto buffers = static_cast<int>(std::ceil(t.seconds * 100.0));
  char description[512];
  // The whole pipeline as one launch line: test source, fixed 16-bit stereo caps at 44100 Hz, then
  // flacenc or wavenc and a file sink. The encoder and sink are named so they can be looked up
  // below. num-buffers makes the source stop, so the pipeline reaches end-of-stream.
  std::snprintf(description, sizeof description,
                "audiotestsrc num-buffers=%d samplesperbuffer=%d freq=%.3f volume=0.2 "
                "! audio/x-raw,format=S16LE,rate=%d,channels=2 ! %s name=encoder ! filesink name=out",
                buffers, k_samples_per_buffer, t.frequency, k_sample_rate, t.flac ? "flacenc" : "wavenc");
  GError *err = nullptr;
  GstElement *pipeline = gst_parse_launch(description, &err);
  // A pipeline returned together with an error also counts as a failure, and it is released.
  if (pipeline == nullptr || err != nullptr) {
    *error = err != nullptr ? err->message : "cannot build the pipeline";
    g_clear_error(&err);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    return false;
  }
  // gst_bin_get_by_name hands back a new reference, so each element that is looked up is
  // unreferenced once it has been set.
  GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  g_object_set(out, "location", t.path.c_str(), nullptr);
  gst_object_unref(out);
  GstElement *encoder = gst_bin_get_by_name(GST_BIN(pipeline), "encoder");
  // Tags go only on a FLAC encoder that implements the tag setter. Title and artist replace any
  // earlier tags, while the picture is appended beside them.
  if (t.flac && GST_IS_TAG_SETTER(encoder)) {
    gst_tag_setter_add_tags(GST_TAG_SETTER(encoder), GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, t.title.c_str(),
                            GST_TAG_ARTIST, t.artist.c_str(), nullptr);
    if (t.picture != nullptr) gst_tag_setter_add_tags(GST_TAG_SETTER(encoder), GST_TAG_MERGE_APPEND, GST_TAG_IMAGE, t.picture, nullptr);
  }
  gst_object_unref(encoder);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus *bus = gst_element_get_bus(pipeline);
  // Blocks with no timeout until the pipeline ends or fails. Only end-of-stream counts as a
  // written file.
  GstMessage *done = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool ok = done != nullptr && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
  // On an error message, its text is copied into *error and the GError is freed.
  if (!ok && done != nullptr) {
    gst_message_parse_error(done, &err, nullptr);
    *error = err != nullptr ? err->message : "failed";
    g_clear_error(&err);
  }
  if (done != nullptr) gst_message_unref(done);
  gst_object_unref(bus);
  // The pipeline is brought down to the NULL state before the final unref, which frees it along
  // with its elements.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ok;
}

// The tone is made once and copied: a folder of many files is made in seconds.
int make_folder(const std::vector<std::string> &positional) {
  // Unlike the album mode, COUNT is required here, and SECONDS defaults to 0.05.
  std::optional<int32_t> count = positional.size() > 1 ? cli::parse_int32(positional[1]) : std::nullopt;
  std::optional<double> seconds = positional.size() > 2 ? cli::parse_double(positional[2]) : std::optional<double>(0.05);
  // The !(*seconds > 0.0) test also rejects NaN, which a plain comparison against 0 would let
  // through.
  if (!count || *count < 1 || *count > k_most_in_a_folder || !seconds || !(*seconds > 0.0) || *seconds > 600.0) {
    std::fprintf(stderr, "pbq-make-album: --folder takes COUNT from 1 to %d, SECONDS above 0 and at most 600\n%s",
                 k_most_in_a_folder, k_usage);
    return 1;
  }
  const std::string &dir = positional[0];
  // An existing DIR is accepted and written into. Only the last folder of the path is made, not
  // its parents.
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "pbq-make-album: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
    return 1;
  }
  // File i is named after i + 1 with five digits: name(0) is DIR/00001.wav and name(41) is
  // DIR/00042.wav.
  auto name = [&](int i) {
    char text[32];
    std::snprintf(text, sizeof text, "/%05d.wav", i + 1);
    return dir + text;
  };
  std::string error;
  // Only the first file is encoded, always as WAV at note(0). Every other file is a byte copy of
  // it.
  if (!write_tone(tone{name(0), "", "", note(0), *seconds, false}, &error)) {
    std::fprintf(stderr, "pbq-make-album: %s: %s\n", name(0).c_str(), error.c_str());
    return 1;
  }
  // Its bytes are read back once. If the read fails, bytes is left empty, so the loop does nothing
  // and the error is reported below.
  std::optional<std::string> bytes = cli::read_file(name(0), &error);
  for (int i = 1; bytes && i < *count; i++) {
    // A failed write empties bytes, which stops the loop at that file and keeps its error text for
    // the report below.
    if (!cli::write_file(name(i), *bytes, &error)) bytes.reset();
  }
  if (!bytes) {
    std::fprintf(stderr, "pbq-make-album: %s\n", error.c_str());
    return 1;
  }
  // %.3g keeps short lengths short: 0.05 prints as 0.05, and 3 prints as 3.
  std::printf("%d files of %.3g s in %s\n", *count, *seconds, dir.c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  gst_init(&argc, &argv);
  bool flac = false, folder = false;
  std::string picture;
  std::vector<std::string> positional;
  // Options may come anywhere among the positionals. --flac and --folder are flags, so repeating
  // them changes nothing.
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(k_usage, stdout);
      return 0;
    } else if (arg == "--flac") {
      flac = true;
    } else if (arg == "--folder") {
      folder = true;
    } else if (arg == "--picture" && i + 1 < argc) {
      picture = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "pbq-make-album: unknown option %s\n%s", arg.c_str(), k_usage);
      return 1;
    } else {
      positional.push_back(arg);
    }
  }
  // One to three positionals: DIR, then an optional COUNT and SECONDS.
  if (positional.empty() || positional.size() > 3) {
    std::fputs(k_usage, stderr);
    return 1;
  }
  // A picture needs FLAC output, and it is refused with --folder.
  if (!picture.empty() && (!flac || folder)) {
    std::fprintf(stderr, "pbq-make-album: --picture goes with --flac\n%s", k_usage);
    return 1;
  }
  // --folder ignores --flac: make_folder always writes WAV.
  if (folder) return make_folder(positional);
  // The cover is read once here and shared by every tone written below.
  GstSample *cover = picture.empty() ? nullptr : picture_sample(picture);
  // picture_sample has already said why on stderr, so only the usage follows.
  if (!picture.empty() && cover == nullptr) {
    std::fputs(k_usage, stderr);
    return 1;
  }
  std::string dir = positional[0];
  std::optional<int32_t> count = positional.size() > 1 ? cli::parse_int32(positional[1]) : std::optional<int32_t>(5);
  std::optional<double> seconds = positional.size() > 2 ? cli::parse_double(positional[2]) : std::optional<double>(3.0);
  // An album is capped at 64 tones. As above, !(*seconds > 0.0) also refuses NaN.
  if (!count || *count < 1 || *count > 64 || !seconds || !(*seconds > 0.0) || *seconds > 600.0) {
    std::fprintf(stderr, "pbq-make-album: COUNT from 1 to 64, SECONDS above 0 and at most 600\n%s", k_usage);
    return 1;
  }
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "pbq-make-album: cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
    return 1;
  }
  // The track list is built by hand as JSON text, one object per tone, with a comma after every
  // object but the last.
  std::string json = "[\n";
  for (int i = 0; i < *count; i++) {
    char name[32], title[64];
    // Two-digit names in track order (01.wav, 02.wav, ...), and titles such as "Tone 1 (440 Hz)"
    // for index 0.
    std::snprintf(name, sizeof name, "%02d.%s", i + 1, flac ? "flac" : "wav");
    std::snprintf(title, sizeof title, "Tone %d (%.0f Hz)", i + 1, note(i));
    tone t{dir + "/" + name, title, "pbq test signal", note(i), *seconds, flac, cover};
    std::string error;
    if (!write_tone(t, &error)) {
      std::fprintf(stderr, "pbq-make-album: %s/%s: %s\n", dir.c_str(), name, error.c_str());
      if (cover != nullptr) gst_sample_unref(cover);
      return 1;
    }
    char entry[256];
    // Each streamURL is the bare file name, so a player resolves it relative to the folder holding
    // album.json.
    std::snprintf(entry, sizeof entry,
                  "  {\"streamURL\": \"%s\", \"title\": \"%s\", \"artist\": \"pbq test signal\", \"duration\": %.3f}%s\n",
                  name, title, *seconds, i + 1 < *count ? "," : "");
    json += entry;
  }
  json += "]\n";
  // Every tone has been written by this point, so the shared cover is released before the list is
  // saved.
  if (cover != nullptr) gst_sample_unref(cover);
  std::string error;
  if (!cli::write_file(dir + "/album.json", json, &error)) {
    std::fprintf(stderr, "pbq-make-album: %s\n", error.c_str());
    return 1;
  }
  std::printf("%d tracks of %.3g s in %s/album.json\n", *count, *seconds, dir.c_str());
  gst_deinit();
  return 0;
}
