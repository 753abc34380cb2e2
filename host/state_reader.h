/* The one reader of the state document (pbq_state_json) for every host: the members
 * before "queue" at once, and the entries of "queue" by position, each as its exact
 * JSON text. Plain C99, header only, so that the CLI and pbq-play, the Node addon, the
 * JNI glue, Swift's C module and pbq-web's module compile the same code.
 *
 * The reader knows the document's one shape, as the library writes it: compact, the
 * members in a fixed order, every scalar and "currentTrack" before "queue", each track
 * a flat object of the same five members in the same order. What it gives, it reads
 * against that shape: every member name in its order, every separator, every number's
 * grammar, every string's end (an odd run of backslashes escapes a quote), and the
 * count against "queueCount" where an entry read is the last counted (the ']' must
 * follow it, and a ',' every other). Entries passed over on the way to a window are
 * only found (see state_find_next_entry_), at the cost of the bindings' earlier light
 * read. What it does not read is what is inside a string: its escapes and its UTF-8
 * are checked by whoever parses the piece (JSON.parse, yyjson). Any failed check
 * answers an error, never a wrong entry.
 *
 * Entries met in increasing order cost one walk over the text in all (a cursor stays
 * at the last entry read). Going back starts from the checkpoint before it: the start
 * of every `checkpoint_stride`-th entry passed, kept in the reader itself; when the
 * list is full every other checkpoint is dropped and the stride doubles, so a reader
 * never allocates, whatever the queue's length. */
#ifndef PBQ_HOST_STATE_READER_H
#define PBQ_HOST_STATE_READER_H

#include <locale.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What every call answers. */
enum {
  STATE_READ_OK = 0,
  STATE_READ_MALFORMED = -1,   /* the text is not a state document as the library writes it */
  STATE_READ_OUT_OF_RANGE = -2 /* no such entry: past "queueCount" (or n is 0) */
};

/* The members before "queue", in the document's order. */
enum {
  STATE_CURRENT_INDEX,
  STATE_QUEUE_COUNT,
  STATE_UP_NEXT_COUNT,
  STATE_REPEAT_MODE,
  STATE_IS_SHUFFLED,
  STATE_PLAYBACK_RATE,
  STATE_SLEEP_MODE,
  STATE_HAS_NEXT,
  STATE_HAS_PREVIOUS,
  STATE_CURRENT_TRACK,
  STATE_MEMBER_COUNT
};

/* A piece of the text: [start, end) as offsets. */
typedef struct {
  size_t start, end;
} state_span;

/* The value text of each member of a track object, in its order: "streamURL",
 * "title", "artist" and "artworkURL" (strings with their quotes, the artwork possibly
 * `null`) and "duration" (a number). */
enum { STATE_TRACK_STREAM_URL, STATE_TRACK_TITLE, STATE_TRACK_ARTIST, STATE_TRACK_ARTWORK_URL, STATE_TRACK_DURATION,
       STATE_TRACK_MEMBER_COUNT };
typedef struct {
  state_span member[STATE_TRACK_MEMBER_COUNT];
} state_track;

#define STATE_READER_CHECKPOINTS 256

typedef struct {
  const char *text; /* not owned: it outlives the reader */
  size_t length;

  /* The members before "queue", decoded. */
  int64_t current_index;
  uint64_t queue_count;
  uint64_t up_next_count;
  int64_t repeat_mode;
  int is_shuffled;
  double playback_rate;
  int64_t sleep_mode;
  int has_next, has_previous;
  int has_current_track;
  state_track current_track; /* its members, when has_current_track */
  /* Each member's value text; members[STATE_CURRENT_TRACK] is the object or `null`. */
  state_span members[STATE_MEMBER_COUNT];
  /* text[0, prefix_end) is the document up to the ',' before "queue": closed with '}',
   * the members before "queue" as a JSON object. */
  size_t prefix_end;
  size_t queue_end; /* the queue's closing ']' */

  /* The walk: where entry cursor_index starts, and the checkpoints passed so far. */
  uint64_t cursor_index;
  size_t cursor_at;
  uint64_t checkpoint_stride;
  uint64_t checkpoint_count;
  size_t checkpoints[STATE_READER_CHECKPOINTS]; /* checkpoints[k]: where entry k * stride starts */
} state_reader;

/* ---- The shape's pieces: each returns the offset just past what it read, or 0 when the
 * text there is not what the document holds (no piece ends at offset 0). */

static inline size_t state_read_literal_(const char *t, size_t n, size_t at, const char *lit, size_t lit_n) {
  return n - at >= lit_n && memcmp(t + at, lit, lit_n) == 0 ? at + lit_n : 0;
}
#define STATE_READ_LITERAL_(t, n, at, lit) state_read_literal_(t, n, at, lit, sizeof lit - 1)

/* A string whose opening quote is at `at`. A quote ends it unless an odd run of
 * backslashes stands before it; counting back over the run costs no more than the
 * run, once. */
static inline size_t state_read_string_(const char *t, size_t n, size_t at) {
  if (at >= n || t[at] != '"') return 0;
  size_t from = at + 1;
  for (;;) {
    const char *q = (const char *)memchr(t + from, '"', n - from);
    if (q == NULL) return 0;
    size_t end = (size_t)(q - t), back = end;
    while (back > at + 1 && t[back - 1] == '\\') back--;
    if (((end - back) & 1) == 0) return end + 1;
    from = end + 1;
  }
}

static inline size_t state_read_digits_(const char *t, size_t n, size_t at) {
  size_t i = at;
  while (i < n && t[i] >= '0' && t[i] <= '9') i++;
  return i > at ? i : 0;
}

/* A JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? */
static inline size_t state_read_number_(const char *t, size_t n, size_t at) {
  size_t i = at;
  if (i < n && t[i] == '-') i++;
  if (i >= n) return 0;
  if (t[i] == '0') i++;
  else if ((i = state_read_digits_(t, n, i)) == 0) return 0;
  if (i < n && t[i] == '.' && (i = state_read_digits_(t, n, i + 1)) == 0) return 0;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    i++;
    if (i < n && (t[i] == '+' || t[i] == '-')) i++;
    if ((i = state_read_digits_(t, n, i)) == 0) return 0;
  }
  return i;
}

/* A whole number, no fraction or exponent, that fits: into *value as unsigned, with
 * *negative set for a leading '-'. */
static inline size_t state_read_integer_(const char *t, size_t n, size_t at, uint64_t *value, int *negative) {
  size_t i = at;
  *negative = i < n && t[i] == '-';
  if (*negative) i++;
  size_t digits = state_read_digits_(t, n, i);
  if (digits == 0 || (t[i] == '0' && digits > i + 1)) return 0;
  uint64_t v = 0;
  for (; i < digits; i++) {
    uint64_t d = (uint64_t)(t[i] - '0');
    if (v > (UINT64_MAX - d) / 10) return 0;
    v = v * 10 + d;
  }
  *value = v;
  return i;
}

static inline size_t state_read_signed_(const char *t, size_t n, size_t at, int64_t *value) {
  uint64_t v;
  int negative;
  size_t end = state_read_integer_(t, n, at, &v, &negative);
  if (end == 0 || v > (negative ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX)) return 0;
  *value = negative ? (int64_t)(0 - v) : (int64_t)v;
  return end;
}

static inline size_t state_read_unsigned_(const char *t, size_t n, size_t at, uint64_t *value) {
  int negative;
  size_t end = state_read_integer_(t, n, at, value, &negative);
  return end == 0 || negative ? 0 : end;
}

static inline size_t state_read_bool_(const char *t, size_t n, size_t at, int *value) {
  size_t end = STATE_READ_LITERAL_(t, n, at, "true");
  *value = end != 0;
  return end != 0 ? end : STATE_READ_LITERAL_(t, n, at, "false");
}

/* The double a number's text stands for. The library writes the shortest digits that
 * read back exactly; those with at most 15 significant digits and a small exponent are
 * read exactly by one correctly rounded operation, the others (a rate set from a float,
 * 1.100000023841858) by strtod, on a copy that ends where the number does. */
static inline double state_read_double_(const char *t, state_span s) {
  static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = s.start;
  int negative = t[i] == '-';
  if (negative) i++;
  uint64_t mantissa = 0;
  int digits = 0, scale = 0, simple = 1;
  for (; i < s.end && t[i] >= '0' && t[i] <= '9'; i++, digits++) mantissa = mantissa * 10 + (uint64_t)(t[i] - '0');
  if (i < s.end && t[i] == '.') {
    for (i++; i < s.end && t[i] >= '0' && t[i] <= '9'; i++, digits++, scale++)
      mantissa = mantissa * 10 + (uint64_t)(t[i] - '0');
  }
  if (i != s.end || digits > 15 || scale > 22) simple = 0;
  if (simple) {
    double v = (double)mantissa / powers[scale];
    return negative ? -v : v;
  }
  /* strtod reads the decimal point of the locale in force: the copy is given that one. */
  char copy[64];
  size_t length = s.end - s.start;
  if (length >= sizeof copy) length = sizeof copy - 1;
  memcpy(copy, t + s.start, length);
  copy[length] = '\0';
  const char *point = localeconv()->decimal_point;
  char *dot = (char *)memchr(copy, '.', length);
  if (dot != NULL && point != NULL && point[0] != '\0' && point[1] == '\0') *dot = point[0];
  return strtod(copy, NULL);
}

/* A track object starting at `at` (its '{'): each member's value into *track. */
static inline size_t state_read_track_(const char *t, size_t n, size_t at, state_track *track) {
  size_t i = STATE_READ_LITERAL_(t, n, at, "{\"streamURL\":");
  if (i == 0) return 0;
  track->member[STATE_TRACK_STREAM_URL].start = i;
  if ((i = state_read_string_(t, n, i)) == 0) return 0;
  track->member[STATE_TRACK_STREAM_URL].end = i;
  if ((i = STATE_READ_LITERAL_(t, n, i, ",\"title\":")) == 0) return 0;
  track->member[STATE_TRACK_TITLE].start = i;
  if ((i = state_read_string_(t, n, i)) == 0) return 0;
  track->member[STATE_TRACK_TITLE].end = i;
  if ((i = STATE_READ_LITERAL_(t, n, i, ",\"artist\":")) == 0) return 0;
  track->member[STATE_TRACK_ARTIST].start = i;
  if ((i = state_read_string_(t, n, i)) == 0) return 0;
  track->member[STATE_TRACK_ARTIST].end = i;
  if ((i = STATE_READ_LITERAL_(t, n, i, ",\"artworkURL\":")) == 0) return 0;
  track->member[STATE_TRACK_ARTWORK_URL].start = i;
  size_t artwork = state_read_string_(t, n, i);
  if ((i = artwork != 0 ? artwork : STATE_READ_LITERAL_(t, n, i, "null")) == 0) return 0;
  track->member[STATE_TRACK_ARTWORK_URL].end = i;
  if ((i = STATE_READ_LITERAL_(t, n, i, ",\"duration\":")) == 0) return 0;
  track->member[STATE_TRACK_DURATION].start = i;
  if ((i = state_read_number_(t, n, i)) == 0) return 0;
  track->member[STATE_TRACK_DURATION].end = i;
  return i < n && t[i] == '}' ? i + 1 : 0;
}

/* Whether a number's text ending just before `end`, no earlier than `from`, is the
 * value of a "duration" member. */
static inline int state_is_duration_end_(const char *t, size_t from, size_t end) {
  size_t i = end;
  while (i > from && ((t[i - 1] >= '0' && t[i - 1] <= '9') || t[i - 1] == '.' || t[i - 1] == 'e' ||
                      t[i - 1] == 'E' || t[i - 1] == '-' || t[i - 1] == '+'))
    i--;
  return i < end && i - from >= sizeof ",\"duration\":" - 1 &&
         memcmp(t + i - (sizeof ",\"duration\":" - 1), ",\"duration\":", sizeof ",\"duration\":" - 1) == 0;
}

/* Where the entry after the one at `at` starts, found rather than read, so that a
 * window far into the queue costs one memchr per entry passed over: an entry starts
 * where `},` is followed by `{"streamURL":"`, which nowhere inside a string can be
 * written (a string's quotes are escaped). A `{` that only structure could have
 * written and that does not start an entry is a damaged document: `{"` followed by
 * anything but what ends a string (`,` `:` `}` `]`), or `},{` after a duration. 0
 * then, and when the queue ends first. (A damaged `{` itself is not seen here: the
 * entries after it are then counted one short, which the count check refuses where
 * the walk meets the end.) */
static inline size_t state_find_next_entry_(const char *t, size_t n, size_t at) {
  size_t from = at + 1;
  for (;;) {
    const char *hit = (const char *)memchr(t + from, '{', n - from);
    if (hit == NULL) return 0;
    size_t i = (size_t)(hit - t);
    int after_entry = t[i - 1] == ',' && t[i - 2] == '}';
    if (after_entry && STATE_READ_LITERAL_(t, n, i, "{\"streamURL\":\"") != 0) return i;
    if (i + 2 < n && t[i + 1] == '"' && t[i + 2] != ',' && t[i + 2] != ':' && t[i + 2] != '}' && t[i + 2] != ']')
      return 0;
    if (after_entry && state_is_duration_end_(t, at, i - 2)) return 0;
    from = i + 1;
  }
}

/* ---- The reader. */

/* Reads the members before "queue" of `text` (length bytes; it need not end with a
 * NUL) and checks the document's frame: "queue" last, its array closing the text.
 * STATE_READ_OK or STATE_READ_MALFORMED. */
static inline int state_reader_open(state_reader *r, const char *text, size_t length) {
  memset(r, 0, sizeof *r);
  r->text = text;
  r->length = length;
  const char *t = text;
  size_t n = length, i = 0;
  state_span *m = r->members;
#define STATE_READ_MEMBER_(key, read)                         \
  if ((i = STATE_READ_LITERAL_(t, n, i, key)) == 0) goto bad; \
  m->start = i;                                               \
  if ((i = (read)) == 0) goto bad;                            \
  (m++)->end = i;
  STATE_READ_MEMBER_("{\"currentIndex\":", state_read_signed_(t, n, i, &r->current_index))
  STATE_READ_MEMBER_(",\"queueCount\":", state_read_unsigned_(t, n, i, &r->queue_count))
  STATE_READ_MEMBER_(",\"upNextCount\":", state_read_unsigned_(t, n, i, &r->up_next_count))
  STATE_READ_MEMBER_(",\"repeatMode\":", state_read_signed_(t, n, i, &r->repeat_mode))
  STATE_READ_MEMBER_(",\"isShuffled\":", state_read_bool_(t, n, i, &r->is_shuffled))
  STATE_READ_MEMBER_(",\"playbackRate\":", state_read_number_(t, n, i))
  STATE_READ_MEMBER_(",\"sleepMode\":", state_read_signed_(t, n, i, &r->sleep_mode))
  STATE_READ_MEMBER_(",\"hasNext\":", state_read_bool_(t, n, i, &r->has_next))
  STATE_READ_MEMBER_(",\"hasPrevious\":", state_read_bool_(t, n, i, &r->has_previous))
  r->has_current_track = i + 16 < n && t[i + 16] == '{';
  STATE_READ_MEMBER_(",\"currentTrack\":", r->has_current_track ? state_read_track_(t, n, i, &r->current_track)
                                                                : STATE_READ_LITERAL_(t, n, i, "null"))
#undef STATE_READ_MEMBER_
  r->prefix_end = i;
  if ((i = STATE_READ_LITERAL_(t, n, i, ",\"queue\":[")) == 0) goto bad;
  /* The queue's array closes the document: "]}" ends the text. */
  if (n < i + 2 || t[n - 1] != '}' || t[n - 2] != ']') goto bad;
  r->queue_end = n - 2;
  if ((r->queue_count == 0) != (i == r->queue_end)) goto bad;
  r->playback_rate = state_read_double_(t, r->members[STATE_PLAYBACK_RATE]);
  r->cursor_index = 0;
  r->cursor_at = i;
  r->checkpoint_stride = 32;
  r->checkpoint_count = 1;
  r->checkpoints[0] = i;
  return STATE_READ_OK;
bad:
  r->text = NULL;
  return STATE_READ_MALFORMED;
}

/* Keeps where entry `index` starts when it is the next checkpoint. */
static inline void state_reader_pass_(state_reader *r, uint64_t index, size_t at) {
  if (index != r->checkpoint_count * r->checkpoint_stride) return;
  if (r->checkpoint_count == STATE_READER_CHECKPOINTS) {
    for (uint64_t k = 0; k < STATE_READER_CHECKPOINTS / 2; k++) r->checkpoints[k] = r->checkpoints[2 * k];
    r->checkpoint_count = STATE_READER_CHECKPOINTS / 2;
    r->checkpoint_stride *= 2;
    if (index != r->checkpoint_count * r->checkpoint_stride) return;
  }
  r->checkpoints[r->checkpoint_count++] = at;
}

/* Moves the cursor to entry `index` (below "queueCount"); the queue ending first (fewer
 * entries than counted) is an error. */
static inline int state_reader_seek_(state_reader *r, uint64_t index) {
  if (index < r->cursor_index) {
    uint64_t k = index / r->checkpoint_stride;
    if (k >= r->checkpoint_count) k = r->checkpoint_count - 1;
    r->cursor_index = k * r->checkpoint_stride;
    r->cursor_at = r->checkpoints[k];
  }
  const char *t = r->text;
  size_t n = r->queue_end, at = r->cursor_at;
  uint64_t i = r->cursor_index;
  while (i < index) {
    if ((at = state_find_next_entry_(t, n, at)) == 0) return STATE_READ_MALFORMED;
    state_reader_pass_(r, ++i, at);
  }
  r->cursor_index = i;
  r->cursor_at = at;
  return STATE_READ_OK;
}

/* The text of entries [first, first + n), `{...},{...}` as they stand in the document,
 * each entry checked; with `tracks`, the members of each (n of them). */
static inline int state_reader_entries(state_reader *r, uint64_t first, uint64_t n, state_span *span,
                                       state_track *tracks) {
  if (r->text == NULL) return STATE_READ_MALFORMED;
  if (n == 0 || first >= r->queue_count || n > r->queue_count - first) return STATE_READ_OUT_OF_RANGE;
  int status = state_reader_seek_(r, first);
  if (status != STATE_READ_OK) return status;
  const char *t = r->text;
  size_t limit = r->queue_end, at = r->cursor_at;
  span->start = at;
  for (uint64_t k = 0; k < n; k++) {
    state_track unused;
    size_t end = state_read_track_(t, limit, at, tracks != NULL ? &tracks[k] : &unused);
    if (end == 0) return STATE_READ_MALFORMED;
    uint64_t index = first + k;
    int last = index + 1 == r->queue_count;
    /* The count checked where the walk meets the end: the ']' right after the last
     * counted entry, a ',' after every other. */
    if (last ? end != limit : end >= limit || t[end] != ',') return STATE_READ_MALFORMED;
    span->end = end;
    if (k + 1 < n) {
      at = end + 1;
      state_reader_pass_(r, index + 1, at);
    }
  }
  /* The cursor stays on the window's last entry, so the next window (or the same one
   * again) starts there. */
  r->cursor_index = first + n - 1;
  r->cursor_at = at;
  return STATE_READ_OK;
}

/* Entry `index`'s text, and with `track` its members. */
static inline int state_reader_entry(state_reader *r, uint64_t index, state_span *span, state_track *track) {
  return state_reader_entries(r, index, 1, span, track);
}

#ifdef __cplusplus
}
#endif

#endif
