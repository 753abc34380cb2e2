// The queue's list model: items made on demand from the last state document read.
#include "queue_model.h"

#include <utility>

#include "state_text.h"

struct _PbqQueueEntry {
  GObject parent_instance;
  int64_t index;
  std::string *title, *artist;
  double duration;
  bool current;
};

G_DEFINE_FINAL_TYPE(PbqQueueEntry, pbq_queue_entry, G_TYPE_OBJECT)

static void pbq_queue_entry_finalize(GObject *object) {
  PbqQueueEntry *self = PBQ_QUEUE_ENTRY(object);
  delete self->title;
  delete self->artist;
  G_OBJECT_CLASS(pbq_queue_entry_parent_class)->finalize(object);
}

static void pbq_queue_entry_class_init(PbqQueueEntryClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = pbq_queue_entry_finalize;
}

static void pbq_queue_entry_init(PbqQueueEntry *self) {
  self->index = -1;
  self->title = new std::string();
  self->artist = new std::string();
  self->duration = 0.0;
  self->current = false;
}

int64_t pbq_queue_entry_index(PbqQueueEntry *entry) { return entry->index; }
const std::string &pbq_queue_entry_title(PbqQueueEntry *entry) { return *entry->title; }
const std::string &pbq_queue_entry_artist(PbqQueueEntry *entry) { return *entry->artist; }
double pbq_queue_entry_duration(PbqQueueEntry *entry) { return entry->duration; }
bool pbq_queue_entry_current(PbqQueueEntry *entry) { return entry->current; }

struct _PbqQueueModel {
  GObject parent_instance;
  player::bus_host *host;
  cli::state_text *document;  // the session's; valid while the host lives
  uint64_t reads_shown;
  bool shown;
  guint count;
  int64_t current;
};

static GType pbq_queue_model_get_item_type(GListModel *) { return PBQ_TYPE_QUEUE_ENTRY; }

static guint pbq_queue_model_get_n_items(GListModel *list) { return PBQ_QUEUE_MODEL(list)->count; }

static gpointer pbq_queue_model_get_item(GListModel *list, guint position) {
  PbqQueueModel *self = PBQ_QUEUE_MODEL(list);
  if (position >= self->count || self->document == nullptr) return nullptr;
  auto *entry = static_cast<PbqQueueEntry *>(g_object_new(PBQ_TYPE_QUEUE_ENTRY, nullptr));
  entry->index = position;
  entry->current = static_cast<int64_t>(position) == self->current;
  // Read from the document the list was told of; a newer one read in between (the
  // player read it first) may lack the entry until the next refresh: an empty row.
  if (std::optional<cli::track_info> track = self->document->entry(position)) {
    *entry->title = track->title.empty() ? track->url : std::move(track->title);
    *entry->artist = std::move(track->artist);
    entry->duration = track->duration;
  }
  return entry;
}

static void pbq_queue_model_list_init(GListModelInterface *iface) {
  iface->get_item_type = pbq_queue_model_get_item_type;
  iface->get_n_items = pbq_queue_model_get_n_items;
  iface->get_item = pbq_queue_model_get_item;
}

G_DEFINE_FINAL_TYPE_WITH_CODE(PbqQueueModel, pbq_queue_model, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, pbq_queue_model_list_init))

static void pbq_queue_model_class_init(PbqQueueModelClass *) {}

static void pbq_queue_model_init(PbqQueueModel *self) {
  self->host = nullptr;
  self->document = nullptr;
  self->reads_shown = 0;
  self->shown = false;
  self->count = 0;
  self->current = -1;
}

PbqQueueModel *pbq_queue_model_new(player::bus_host *host) {
  auto *self = static_cast<PbqQueueModel *>(g_object_new(PBQ_TYPE_QUEUE_MODEL, nullptr));
  self->host = host;
  return self;
}

bool pbq_queue_model_refresh(PbqQueueModel *self) {
  cli::state_text &doc = self->host->bus_state();  // read anew only after a change
  uint64_t reads = self->host->bus_state_reads();
  if (self->shown && reads == self->reads_shown) return false;
  self->shown = true;
  self->reads_shown = reads;
  self->document = &doc;
  guint before = self->count;
  // GListModel counts in guint: a queue longer than that is shown up to it.
  uint64_t count = doc.ok() ? doc.head().count : 0;
  self->count = count > G_MAXUINT ? G_MAXUINT : static_cast<guint>(count);
  self->current = doc.ok() ? doc.head().current : -1;
  g_list_model_items_changed(G_LIST_MODEL(self), 0, before, self->count);
  return true;
}

bool pbq_queue_model_stale(PbqQueueModel *self) {
  (void)self->host->bus_state();
  return !self->shown || self->host->bus_state_reads() != self->reads_shown;
}

int64_t pbq_queue_model_current(PbqQueueModel *self) { return self->current; }
