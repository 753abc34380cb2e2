// The queue's list model: items made on demand from the last state document read.
#include "queue_model.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "state_text.h"

// The positions of the rows handed out and still held (by the list's widgets, its
// selection, its focus): the only ones a list can show without asking again. The
// entries and the model share it, whichever goes first.
struct held_rows {
  std::map<guint, int> at;  // position -> rows held there
};

struct _PbqQueueEntry {
  GObject parent_instance;
  int64_t index;
  std::string *title, *artist;
  double duration;
  bool current;
  std::shared_ptr<held_rows> *held;  // null for a row of no model
};

G_DEFINE_FINAL_TYPE(PbqQueueEntry, pbq_queue_entry, G_TYPE_OBJECT)

static void pbq_queue_entry_finalize(GObject *object) {
  PbqQueueEntry *self = PBQ_QUEUE_ENTRY(object);
  if (self->held != nullptr) {
    auto found = (*self->held)->at.find(static_cast<guint>(self->index));
    if (found != (*self->held)->at.end() && --found->second == 0) (*self->held)->at.erase(found);
    delete self->held;
  }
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
  self->held = nullptr;
}

int64_t pbq_queue_entry_index(PbqQueueEntry *entry) { return entry->index; }
const std::string &pbq_queue_entry_title(PbqQueueEntry *entry) { return *entry->title; }
const std::string &pbq_queue_entry_artist(PbqQueueEntry *entry) { return *entry->artist; }
double pbq_queue_entry_duration(PbqQueueEntry *entry) { return entry->duration; }
bool pbq_queue_entry_current(PbqQueueEntry *entry) { return entry->current; }

// A list asks for the rows around its anchor in any order, backwards too, and the
// document is read forwards (going back restarts at a checkpoint up to a thousand
// entries before): a miss reads a run of rows around the one asked for, in order,
// and keeps them until the next one or the next change.
constexpr guint k_rows_before = 64, k_rows_read = 192;

struct _PbqQueueModel {
  GObject parent_instance;
  player::bus_host *host;
  cli::state_text *document;  // the session's; valid while the host lives
  std::vector<cli::track_info> *rows;  // read from `document`, from position rows_first
  guint rows_first;
  std::shared_ptr<held_rows> *held;
  uint64_t generation_shown;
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
  entry->held = new std::shared_ptr<held_rows>(*self->held);
  (*self->held)->at[position]++;
  entry->current = static_cast<int64_t>(position) == self->current;
  std::vector<cli::track_info> &rows = *self->rows;
  if (position < self->rows_first || position - self->rows_first >= rows.size()) {
    rows.clear();
    self->rows_first = position > k_rows_before ? position - k_rows_before : 0;
    // Read from the document the list was told of; a newer one read in between (the
    // player read it first) may lack entries until the next refresh: empty rows.
    for (guint i = self->rows_first; i < self->count && i - self->rows_first < k_rows_read; i++) {
      std::optional<cli::track_info> track = self->document->entry(i);
      rows.push_back(track ? std::move(*track) : cli::track_info{});
    }
  }
  if (position - self->rows_first < rows.size()) {
    const cli::track_info &track = rows[position - self->rows_first];
    *entry->title = track.title.empty() ? track.url : track.title;
    *entry->artist = track.artist;
    entry->duration = track.duration;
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

static void pbq_queue_model_finalize(GObject *object) {
  delete PBQ_QUEUE_MODEL(object)->rows;
  delete PBQ_QUEUE_MODEL(object)->held;
  G_OBJECT_CLASS(pbq_queue_model_parent_class)->finalize(object);
}

static void pbq_queue_model_class_init(PbqQueueModelClass *klass) {
  G_OBJECT_CLASS(klass)->finalize = pbq_queue_model_finalize;
}

static void pbq_queue_model_init(PbqQueueModel *self) {
  self->host = nullptr;
  self->document = nullptr;
  self->rows = new std::vector<cli::track_info>();
  self->rows_first = 0;
  self->held = new std::shared_ptr<held_rows>(std::make_shared<held_rows>());
  self->generation_shown = 0;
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
  uint64_t generation = self->host->bus_state_generation();
  if (self->shown && generation == self->generation_shown) return false;
  self->generation_shown = generation;
  self->document = &doc;
  self->rows->clear();
  guint before = self->count;
  bool first = !self->shown;
  self->shown = true;
  // GListModel counts in guint: a queue longer than that is shown up to it.
  uint64_t count = doc.ok() ? doc.head().count : 0;
  self->count = count > G_MAXUINT ? G_MAXUINT : static_cast<guint>(count);
  self->current = doc.ok() ? doc.head().current : -1;
  if (first) {
    g_list_model_items_changed(G_LIST_MODEL(self), 0, before, self->count);
    return true;
  }
  // The list is told of the rows it holds, each run of them once: the rest it has
  // not asked for, and asks again when it shows them. A change over the whole list
  // would make it look for its old rows among a million new ones.
  std::vector<std::pair<guint, guint>> runs;  // first, length
  for (const auto &[position, n] : (*self->held)->at) {
    if (position >= std::min(before, self->count)) break;
    if (!runs.empty() && runs.back().first + runs.back().second == position) runs.back().second++;
    else runs.emplace_back(position, 1);
  }
  if (self->count > before) g_list_model_items_changed(G_LIST_MODEL(self), before, 0, self->count - before);
  if (self->count < before) g_list_model_items_changed(G_LIST_MODEL(self), self->count, before - self->count, 0);
  for (auto [position, length] : runs) g_list_model_items_changed(G_LIST_MODEL(self), position, length, length);
  return true;
}

bool pbq_queue_model_stale(PbqQueueModel *self) {
  (void)self->host->bus_state();
  return !self->shown || self->host->bus_state_generation() != self->generation_shown;
}

int64_t pbq_queue_model_current(PbqQueueModel *self) { return self->current; }
