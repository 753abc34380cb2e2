/* The light read of pbq-web: host/state_reader.h compiled into the module, so that
 * index.js only parses the pieces of the state document it is asked for. A view is a
 * reader over a document the library gave; the document stays the caller's to free
 * (index.js frees it through pbq_free, once), the view is freed by web_view_close. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "state_reader.h"

/* A view over the NUL-terminated document `doc` into *view: STATE_READ_OK,
 * STATE_READ_MALFORMED, or WEB_VIEW_OUT_OF_MEMORY. */
enum { WEB_VIEW_OUT_OF_MEMORY = -3 };

int web_view_open(const char *doc, state_reader **view) {
  state_reader *r = (state_reader *)malloc(sizeof *r);
  if (r == NULL) return WEB_VIEW_OUT_OF_MEMORY;
  int status = state_reader_open(r, doc, strlen(doc));
  if (status != STATE_READ_OK) {
    free(r);
    return status;
  }
  *view = r;
  return STATE_READ_OK;
}

/* doc[0, prefix) is the members before "queue"; closed with '}' it is a JSON object. */
uint32_t web_view_prefix(const state_reader *view) { return (uint32_t)view->prefix_end; }

/* Entries [first, first + n) as span[0], span[1]: the offsets of `{...},...,{...}` in
 * the document. STATE_READ_OK, STATE_READ_MALFORMED or STATE_READ_OUT_OF_RANGE. */
int web_view_entries(state_reader *view, uint32_t first, uint32_t n, uint32_t *span) {
  state_span s;
  int status = state_reader_entries(view, first, n, &s, NULL);
  if (status == STATE_READ_OK) {
    span[0] = (uint32_t)s.start;
    span[1] = (uint32_t)s.end;
  }
  return status;
}

void web_view_close(state_reader *view) { free(view); }
