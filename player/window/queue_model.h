// The play queue as a GListModel for a toolkit's list: its items are read on demand
// from the state document the player already holds, one entry at a time, so that a
// list of any length is shown without a copy of the queue. The document is read at
// most once per change of the queue (the session reads it anew only when it
// changed), and the list is told only of the rows it holds (those on screen, its
// selection and focus), a run at a time, and of a new length at the end: a change
// costs the list what it shows, whatever the queue's length.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>

#include "mpris.h"

G_BEGIN_DECLS

// One row: the entry's place in the queue and what it shows, as plain text.
#define PBQ_TYPE_QUEUE_ENTRY (pbq_queue_entry_get_type())
G_DECLARE_FINAL_TYPE(PbqQueueEntry, pbq_queue_entry, PBQ, QUEUE_ENTRY, GObject)

#define PBQ_TYPE_QUEUE_MODEL (pbq_queue_model_get_type())
G_DECLARE_FINAL_TYPE(PbqQueueModel, pbq_queue_model, PBQ, QUEUE_MODEL, GObject)

G_END_DECLS

int64_t pbq_queue_entry_index(PbqQueueEntry *entry);
const std::string &pbq_queue_entry_title(PbqQueueEntry *entry);
const std::string &pbq_queue_entry_artist(PbqQueueEntry *entry);
double pbq_queue_entry_duration(PbqQueueEntry *entry);
bool pbq_queue_entry_current(PbqQueueEntry *entry);

// The host is not owned and outlives the model.
PbqQueueModel *pbq_queue_model_new(player::bus_host *host);
// Takes the state after a change: true (and "items-changed" for each run of rows
// held, and for the end when the length changed) when the queue is another than
// the one shown.
bool pbq_queue_model_refresh(PbqQueueModel *model);
// Whether the queue changed since it was last shown (the state is read, once per
// change, but the list is not told yet).
bool pbq_queue_model_stale(PbqQueueModel *model);
// The queue index of the current entry as last shown, -1 for none.
int64_t pbq_queue_model_current(PbqQueueModel *model);
