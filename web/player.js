// The pbq web player: an <audio> element plays what pbq says, and the page shows pbq's
// state. Every control is one pbq call followed by the answer's action and a redraw
// from one light read of the state (queue.view()): the scalars and the current track,
// and only the queue entries in view. The queue and the album are virtual lists: at any
// length only the rows in view (and a few around them) are in the DOM. The resume
// document is kept in localStorage and restored on load. Track metadata is untrusted,
// so it only ever reaches the page as text nodes.
//
// The music is the demo album (album/album.json) or the listener's own files: a local
// entry's streamURL is its path below the folder chosen, and the page maps it to the
// File when it plays it. Their tags are read in a worker (lib/tags-worker.js, bundled
// from tags-worker.js and music-metadata by the build), in natural name order; the first
// plays as soon as it is read and the rest join the queue as they are read.
import { Queue, Action, RepeatMode, SleepMode, Added } from './pbq-web/index.js';
import * as mediaSession from './media-session.js';
import { sortFiles, filesOfInput, filesOfHandle, filesOfDrop, keepFolder, keptFolder, folderOf, titleFromPath } from './local.js';

const RESUME_KEY = 'pbq-web-player.resume';
/**
 * The resume place in the listener's own folder, apart from the album's: { folder, resume },
 * taken up when a folder of that name is opened again.
 */
const LOCAL_RESUME_KEY = 'pbq-web-player.resume.local';
/** Which music the last visit played: "album", or "folder" (a kept folder handle). */
const SOURCE_KEY = 'pbq-web-player.source';
const ALBUM_URL = 'album/album.json';
/** pbq-play's rule for entries that cannot be played: this many in a row, or this long, stops. */
const MAX_FAILURES = 100;
const MAX_FAILING_MS = 5000;
const SEEK_STEP = 10; // s, the arrow keys' step
const READ_AHEAD = 32; // files sent to the tag reader before their turn
const READ_DRAW_MS = 100; // while a folder is read, the page is drawn anew at most this often
const REPEAT_NAMES = { [RepeatMode.OFF]: 'off', [RepeatMode.ALL]: 'all', [RepeatMode.ONE]: 'one' };

const $ = (id) => document.getElementById(id);
const audio = $('audio');
const queue = new Queue();
/** The light read of the queue's state, taken once after each change. */
let state = null;
/** What the last answer asks of the audio element, done once the new state is read. */
let pendingLoad = null;
/**
 * The music the queue holds: the album, or a local folder with its files by path, the
 * album name and artwork (an object URL) of each path, and its tracks read so far.
 */
let source = { kind: 'album', tracks: [] };

function randomSeed() {
  const words = crypto.getRandomValues(new Uint32Array(2));
  return (BigInt(words[0]) << 32n) | BigInt(words[1]);
}

function clock(seconds) {
  const s = Math.max(0, Math.floor(seconds || 0));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

/** An element with text (a text node) and, optionally, a class. */
function element(tag, text = '', className = '') {
  const e = document.createElement(tag);
  if (text) e.append(document.createTextNode(text));
  if (className) e.className = className;
  return e;
}

function button(label, title, onClick, disabled = false) {
  const b = element('button', label, 'small');
  b.title = title;
  b.disabled = disabled;
  b.addEventListener('click', onClick);
  return b;
}

// ---- Playing what pbq says -------------------------------------------------------

function saveResume() {
  if (source.kind === 'local' && source.resuming) return; // the saved place is not reached yet
  try {
    const resume = queue.exportResume(audio.currentTime || 0);
    if (source.kind === 'album') localStorage.setItem(RESUME_KEY, resume);
    else localStorage.setItem(LOCAL_RESUME_KEY, JSON.stringify({ folder: source.name, resume }));
  } catch {
    // Storage full or refused: the next save tries again.
  }
}

/** Loads the current entry into the audio element once the change is read (see change()). */
function loadCurrent(play, position = 0) {
  pendingLoad = { play, position };
}

/** Whether the audio is to play: a failure to load is then a skip, else only a note. */
let wantsToPlay = false;

/** The object URL of a local file, made when it is played and revoked when another one is. */
let objectURL = { file: null, url: null };
function localURL(path) {
  const file = source.files.get(path) ?? null;
  // By file, not by path: the same path in another folder is another file.
  if (objectURL.file !== file) {
    if (objectURL.url) URL.revokeObjectURL(objectURL.url);
    objectURL = { file, url: file ? URL.createObjectURL(file) : null };
  }
  // A path that is not in the folder fails to load like a missing file, and is skipped.
  return objectURL.url ?? 'data:,';
}

function loadNow({ play, position }) {
  const track = state.currentTrack;
  if (track === null) {
    audio.removeAttribute('src');
    audio.load();
    return;
  }
  wantsToPlay = play;
  audio.src = source.kind === 'local' ? localURL(track.streamURL) : new URL(track.streamURL, document.baseURI).href;
  if (position > 0) audio.addEventListener('loadedmetadata', () => { audio.currentTime = position; }, { once: true });
  if (play) audio.play().catch(() => {});
}

/** Carries out what next(), previous() or trackEnded() answered. */
function act(action, playing) {
  if (action === Action.PLAY) loadCurrent(playing);
  else if (action === Action.RESTART) {
    audio.currentTime = 0;
    if (playing) audio.play().catch(() => {});
  } else {
    wantsToPlay = false;
    audio.pause(); // NONE (nothing to go on with) and SLEEP
  }
}

/** Saves once the burst of changes is over, off the path from a click to its frame. */
let saveTimer = 0;
function saveSoon() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(saveResume, 250);
}

/** Runs one change to the queue, then reads the state once, loads the audio, redraws and saves. */
let generation = 0; // counts the listener's changes: each may change any row in view
function change(fn) {
  fn();
  generation++;
  render();
  saveSoon();
}

// ---- Virtual lists -----------------------------------------------------------------
// A list of `count` rows of one fixed height in a scrolling box: the list's height
// stands for all the rows, its padding for the rows above the window, and only the rows
// in view and OVERSCAN either side are elements. Past MAX_HEIGHT (browsers cap an
// element's height) the scroll position maps to a row by proportion instead.

const ROW_HEIGHT = 48; // px, as .scroller li's height in style.css
const OVERSCAN = 8;
const MAX_ROWS = 200;
const MAX_HEIGHT = 4000000; // px

function virtualList(list, rowAt) {
  const box = list.parentElement;
  const v = {
    count: 0,
    first: 0,
    end: 0,
    key: null,
    height: () => Math.min(v.count * ROW_HEIGHT, MAX_HEIGHT),
    inView: () => Math.ceil((box.clientHeight || 480) / ROW_HEIGHT),
    scaled: () => v.count * ROW_HEIGHT > MAX_HEIGHT,
    /** The row at the top of the box. */
    top() {
      if (!v.scaled()) return Math.floor(box.scrollTop / ROW_HEIGHT);
      const range = v.height() - box.clientHeight;
      return Math.round((box.scrollTop / range) * Math.max(0, v.count - v.inView()));
    },
    /**
     * Lays out the rows in view. `key` stands for what the rows show: when it, the first
     * row and the last are as last time, the rows in the DOM stay (a folder being read
     * grows the list many times a second without changing the rows in view).
     */
    render(key = v.key) {
      const inView = v.inView();
      const top = Math.min(v.count - inView, v.top());
      const first = Math.max(0, top - OVERSCAN);
      const end = Math.min(v.count, first + Math.min(MAX_ROWS, inView + 2 * OVERSCAN));
      const padding = v.scaled() ? box.scrollTop - (top - first) * ROW_HEIGHT : first * ROW_HEIGHT;
      list.style.paddingTop = `${Math.max(0, padding)}px`;
      list.style.height = `${v.height()}px`;
      if (key !== null && key === v.key && first === v.first && end === v.end) return;
      const rows = [];
      v.first = first;
      v.end = end;
      v.key = key;
      for (let i = first; i < end; i++) rows.push(rowAt(i, end - first));
      list.replaceChildren(...rows);
    },
    /** Scrolls just enough to show row `i`. */
    reveal(i) {
      list.style.height = `${v.height()}px`;
      if (v.scaled()) {
        const top = v.top();
        if (i < top || i >= top + v.inView() - 1) {
          box.scrollTop = ((v.height() - box.clientHeight) * Math.max(0, i - 1)) / Math.max(1, v.count - v.inView());
        }
        return;
      }
      const at = i * ROW_HEIGHT;
      if (at < box.scrollTop) box.scrollTop = at;
      else if (at + ROW_HEIGHT > box.scrollTop + box.clientHeight) box.scrollTop = at + ROW_HEIGHT - box.clientHeight;
    },
  };
  // Scroll events come at most once a frame.
  box.addEventListener('scroll', () => v.render());
  return v;
}

// ---- Drawing the state document ---------------------------------------------------

/** The album name and the artwork's address of a track: the local folder's, else none. */
function extrasOf(track) {
  if (!track || source.kind !== 'local') return { album: '', art: '' };
  return source.extras.get(track.streamURL) ?? { album: '', art: '' };
}

let shownTrack; // the current entry as last drawn: its artwork and Media Session change with it
function renderTrack() {
  const track = state.currentTrack;
  const key = track ? `${state.currentIndex} ${track.streamURL}` : null;
  if (key === shownTrack) return;
  shownTrack = key;
  const { album, art } = extrasOf(track);
  $('now-title').textContent = track ? track.title || track.streamURL : 'Nothing to play';
  $('now-artist').textContent = track ? track.artist : '';
  $('now-album').textContent = album;
  const img = $('now-art');
  if (art) img.src = art;
  else img.src = 'icons/icon-192.png';
  img.alt = art ? `Artwork of ${album || track.title}` : '';
  mediaSession.showTrack(track && { title: track.title || titleFromPath(track.streamURL), artist: track.artist }, album, art);
}

function renderNow() {
  const track = state.currentTrack;
  renderTrack();
  const duration = Number.isFinite(audio.duration) ? audio.duration : track?.duration;
  $('now-time').textContent = `${clock(audio.currentTime)} / ${clock(duration)}`;
  const seek = $('seek');
  seek.max = String(duration || 0);
  if (document.activeElement !== seek) seek.value = String(audio.currentTime || 0);
  $('play').textContent = audio.paused ? '▶ Play' : '❚❚ Pause';
}

let entries = []; // the entries of the queue's window, from queueList.first
const queueList = virtualList($('queue'), (i, rows) => {
  if (i === queueList.first) entries = state.entries(i, rows);
  const track = entries[i - queueList.first];
  const li = element('li');
  li.dataset.index = String(i);
  const entry = element('button', '', 'entry');
  entry.append(element('span', track.title || track.streamURL, 'title'), document.createTextNode(' '),
    element('span', track.artist, 'artist'));
  entry.title = 'Play this entry';
  entry.addEventListener('click', () => change(() => {
    queue.jump(i);
    loadCurrent(true);
  }));
  li.append(entry);
  if (i === state.currentIndex) li.classList.add('current');
  if (state.currentIndex >= 0 && i > state.currentIndex) {
    const offset = i - state.currentIndex - 1;
    li.classList.add('up-next');
    li.append(element('span', 'up next', 'tag'),
      button('↑', 'Move up', () => change(() => queue.moveUpNext(offset, offset - 1)), offset === 0),
      button('↓', 'Move down', () => change(() => queue.moveUpNext(offset, offset + 1)), offset === state.upNextCount - 1),
      button('✕', 'Remove from up next', () => change(() => queue.removeUpNext(offset))));
  }
  return li;
});

let shownIndex = null;
function renderQueue() {
  queueList.count = state.queueCount;
  // Follow the current entry when it changes; otherwise stay where the listener scrolled.
  if (state.currentIndex !== shownIndex && state.currentIndex >= 0) queueList.reveal(state.currentIndex);
  shownIndex = state.currentIndex;
  // With shuffle on, an entry that arrives takes a random place, perhaps among the rows in view.
  queueList.render(`${generation} ${state.currentIndex} ${state.upNextCount} ${state.isShuffled ? state.queueCount : ''}`);
  $('clear-up-next').disabled = state.upNextCount === 0;
}

function renderSettings() {
  $('repeat').textContent = `Repeat: ${REPEAT_NAMES[state.repeatMode]}`;
  $('shuffle').textContent = `Shuffle: ${state.isShuffled ? 'on' : 'off'}`;
  $('shuffle').setAttribute('aria-pressed', String(state.isShuffled));
  $('rate').value = String(state.playbackRate);
  audio.playbackRate = audio.defaultPlaybackRate = state.playbackRate;
  $('previous').disabled = state.currentIndex < 0;
  $('next').disabled = !state.hasNext;
  if (state.sleepMode === SleepMode.OFF) $('sleep').value = 'off';
  if (state.sleepMode === SleepMode.END_OF_TRACK) $('sleep').value = 'end';
  renderSleepLeft();
}

function renderSleepLeft() {
  let text = '';
  if (state.sleepMode === SleepMode.END_OF_TRACK) text = 'sleeps at the end of this track';
  if (state.sleepMode === SleepMode.TIMER) {
    const left = queue.checkSleepTimer(Date.now());
    if (left === 0) {
      audio.pause();
      render();
      return;
    }
    if (left !== null) text = `sleeps in ${clock(left / 1000)}`;
  }
  $('sleep-left').textContent = text;
}

function render() {
  state = queue.view();
  if (pendingLoad !== null) {
    const load = pendingLoad;
    pendingLoad = null;
    loadNow(load);
  }
  renderNow();
  renderQueue();
  renderSettings();
}

/** A redraw at the next frame, however many changes come before it: for the reading. */
let renderFrame = 0;
function renderSoon() {
  if (renderFrame === 0) renderFrame = requestAnimationFrame(() => {
    renderFrame = 0;
    render();
    saveSoon();
  });
}

// The music the queue came from, the album or the folder's tracks read so far, to play
// next or add to the queue from.
const albumList = virtualList($('album'), (i) => {
  const track = source.tracks[i];
  const li = element('li');
  const name = element('span', '', 'entry');
  name.append(element('span', track.title, 'title'), document.createTextNode(' '), element('span', track.artist, 'artist'));
  const added = (answer) => { if (answer === Added.STARTED) loadCurrent(true); };
  li.append(name,
    button('Play next', 'Play right after the current track', () => change(() => added(queue.playNext(track)))),
    button('Add', 'Play at the end of the queue', () => change(() => added(queue.addToQueue(track)))));
  return li;
});

function renderAlbum() {
  albumList.count = source.tracks.length;
  albumList.render(source); // a track once read stays as it is
  $('album-name').textContent = source.kind === 'album' ? 'Album' : source.name || 'Your music';
}

// ---- Controls: the buttons, the keys and the Media Session do the same ---------------

const actions = {
  play() {
    if (!audio.getAttribute('src')) loadNow({ play: false, position: 0 });
    wantsToPlay = true;
    audio.play().catch(() => {});
  },
  pause() {
    wantsToPlay = false;
    audio.pause();
  },
  playPause() { if (audio.paused) actions.play(); else actions.pause(); },
  next() { if (state.hasNext) change(() => act(queue.next(), !audio.paused)); },
  previous() { if (state.currentIndex >= 0) change(() => act(queue.previous(audio.currentTime), !audio.paused)); },
  seekTo(seconds) {
    const end = Number.isFinite(audio.duration) ? audio.duration : Infinity;
    audio.currentTime = Math.max(0, Math.min(end, seconds));
    mediaSession.showPosition(audio);
  },
  seekBy(seconds) { actions.seekTo((audio.currentTime || 0) + seconds); },
  repeat() { change(() => queue.cycleRepeat()); },
  shuffle() { change(() => queue.setShuffle(!state.isShuffled, randomSeed())); },
};

$('play').addEventListener('click', actions.playPause);
$('seek').addEventListener('input', () => actions.seekTo(Number($('seek').value)));
$('next').addEventListener('click', actions.next);
$('previous').addEventListener('click', actions.previous);
$('repeat').addEventListener('click', actions.repeat);
$('shuffle').addEventListener('click', actions.shuffle);
$('rate').addEventListener('change', () => change(() => queue.setRate(Number($('rate').value))));
$('clear-up-next').addEventListener('click', () => change(() => queue.clearUpNext()));
$('sleep').addEventListener('change', () => change(() => {
  const choice = $('sleep').value;
  if (choice === 'off') queue.setSleepTimer(SleepMode.OFF);
  else if (choice === 'end') queue.setSleepTimer(SleepMode.END_OF_TRACK);
  else queue.setSleepTimer(SleepMode.TIMER, Number(choice), Date.now());
}));

// Keys on the desktop, as the page lists them. Typing in a field, and space on a button,
// keep their own meaning.
const KEYS = {
  ' ': actions.playPause,
  ArrowLeft: () => actions.seekBy(-SEEK_STEP),
  ArrowRight: () => actions.seekBy(SEEK_STEP),
  ArrowUp: () => { audio.volume = Math.min(1, audio.volume + 0.1); },
  ArrowDown: () => { audio.volume = Math.max(0, audio.volume - 0.1); },
  n: actions.next,
  p: actions.previous,
  s: actions.shuffle,
  r: actions.repeat,
};
addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey || event.defaultPrevented) return;
  const target = event.target;
  if (target.closest?.('input, select, textarea, [contenteditable]')) return;
  if (event.key === ' ' && target.closest?.('button, summary, a')) return;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  const action = Object.hasOwn(KEYS, key) ? KEYS[key] : null;
  if (action === null) return;
  event.preventDefault();
  action();
});

// ---- Media Session: the lock screen, media keys, headsets and watches ------------------

mediaSession.connect(audio, actions);

// ---- Entries that cannot be played: skipped, by pbq-play's rule --------------------------

let failures = null; // { count, since, from }: the run of failures going on
function note(text) {
  const notes = $('notes');
  notes.append(element('li', text));
  while (notes.children.length > 20) notes.firstElementChild.remove();
  $('notes-box').hidden = false;
}

audio.addEventListener('error', () => {
  const track = state?.currentTrack;
  if (!track || !audio.getAttribute('src')) return;
  const name = track.title || track.streamURL;
  if (!wantsToPlay) {
    // Only loaded, as after a reload (offline, say): the listener's play tries again.
    note(`cannot load #${state.currentIndex + 1} ${name}`);
    return;
  }
  const now = Date.now();
  failures ??= { count: 0, since: now, from: state.currentIndex };
  failures.count++;
  if (failures.count >= MAX_FAILURES || now - failures.since >= MAX_FAILING_MS) {
    note(`stopped: ${failures.count} entries could not be played in a row; play tries again from #${failures.from + 1}`);
    const from = failures.from;
    failures = null;
    change(() => { queue.jump(from); loadCurrent(false); });
    return;
  }
  if (!state.hasNext && readingNow) {
    note(`cannot play #${state.currentIndex + 1} ${name}; waiting for the next file read`);
    waitingForMore = true;
    return;
  }
  if (!state.hasNext) {
    note(`cannot play #${state.currentIndex + 1} ${name}; nothing after it`);
    failures = null;
    return;
  }
  note(`cannot play #${state.currentIndex + 1} ${name}; skipping`);
  change(() => act(queue.next(), true));
});
audio.addEventListener('playing', () => { failures = null; });

audio.addEventListener('ended', () => change(() => {
  const action = queue.trackEnded();
  // The end of what has been read so far, while a folder is read: the next file read plays.
  if (action === Action.NONE && readingNow) waitingForMore = true;
  act(action, true);
}));
audio.addEventListener('play', renderNow);
audio.addEventListener('pause', () => { renderNow(); saveResume(); });
let lastSave = 0;
audio.addEventListener('timeupdate', () => {
  renderNow();
  if (performance.now() - lastSave > 1000) {
    lastSave = performance.now();
    saveResume();
    mediaSession.showPosition(audio);
  }
});
addEventListener('pagehide', saveResume);
setInterval(() => { if (state) renderSleepLeft(); }, 500);

// ---- The listener's own music ---------------------------------------------------------

/** The tag reader: one worker for the page, its answers matched by id. */
let tagWorker = null;
const waiting = new Map();
let nextId = 0;
function readTags(file) {
  if (tagWorker === null) {
    tagWorker = new Worker('lib/tags-worker.js', { type: 'module' });
    tagWorker.onmessage = ({ data }) => {
      waiting.get(data.id)?.(data);
      waiting.delete(data.id);
    };
  }
  const id = nextId++;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    tagWorker.postMessage({ id, file });
  });
}

let reading = 0; // the number of the reading going on; a new folder ends the one before
/** Whether a folder is being read, and whether the player waits for its next file to play on. */
let readingNow = false;
let waitingForMore = false;

/**
 * Plays the files of a folder (or files dropped together): the first as soon as its tags
 * are read, the rest added as they are read. When a place was saved in a folder of this
 * name, it is taken up as soon as the reading reaches its track, as pbq-play does.
 */
async function openLocal({ name, files, handle = null }) {
  const run = ++reading;
  const resume = name ? savedPlaceIn(name) : null;
  let resumeURL = null;
  try {
    resumeURL = resume && JSON.parse(resume).lastTrackURL;
  } catch {
    // Not a resume document: the folder from its start.
  }
  const { audio: list, covers, skipped } = sortFiles(files, (type) => audio.canPlayType(type));
  for (const art of new Set([...(source.extras?.values() ?? [])].map((e) => e.art))) if (art.startsWith('blob:')) URL.revokeObjectURL(art);
  source = { kind: 'local', name, tracks: [], files: new Map(list.map((f) => [f.path, f.file])), extras: new Map(), resuming: resumeURL ? resume : null };
  $('notes').replaceChildren();
  $('notes-box').hidden = true;
  for (const s of skipped) note(`skipped ${s.path}: ${s.why}`);
  try {
    localStorage.setItem(SOURCE_KEY, handle ? 'folder' : 'files');
  } catch {
    // Storage refused: the next visit starts with the album.
  }
  await keepFolder(handle).catch(() => {});
  if (run !== reading) return; // another folder was given meanwhile
  readingNow = true;
  waitingForMore = false;
  audio.pause();
  change(() => queue.setTracks('[]'));
  renderAlbum();
  // The tracks of an album mostly embed one picture: one object URL stands for each picture.
  const pictureURLs = new Map();
  const pictureURL = ({ type, data }) => {
    const step = Math.max(1, Math.floor(data.length / 32));
    let key = `${type} ${data.length}`;
    for (let i = 0; i < data.length; i += step) key += ` ${data[i]}`;
    if (!pictureURLs.has(key)) pictureURLs.set(key, URL.createObjectURL(new Blob([data], { type })));
    return pictureURLs.get(key);
  };
  const coverURLs = new Map();
  const coverOf = (path) => {
    const folder = folderOf(path);
    if (!covers.has(folder)) return '';
    if (!coverURLs.has(folder)) coverURLs.set(folder, URL.createObjectURL(covers.get(folder)));
    return coverURLs.get(folder);
  };
  showProgress(0, list.length);
  // A few files ahead in the worker's hands, so that it never waits for the page; not
  // all of them at once, which would hold the page for the sending.
  const asked = [];
  const ask = (i) => { if (i < list.length) asked[i] = readTags(list[i].file); };
  for (let i = 0; i < READ_AHEAD; i++) ask(i);
  for (let i = 0; i < list.length; i++) {
    const { path } = list[i];
    const answer = await asked[i];
    asked[i] = null;
    ask(i + READ_AHEAD);
    if (run !== reading) return;
    const tags = answer.tags ?? { title: '', artist: '', album: '', duration: 0, picture: null };
    const track = { streamURL: path, title: tags.title || titleFromPath(path), artist: tags.artist, duration: tags.duration };
    const art = tags.picture ? pictureURL(tags.picture) : coverOf(path);
    source.extras.set(path, { album: tags.album, art });
    source.tracks.push(track);
    if (source.resuming) {
      if (path === resumeURL) takeUpResume();
    } else if (queue.addToQueue(track) === Added.STARTED) loadCurrent(true);
    else if (waitingForMore) {
      waitingForMore = false;
      change(() => act(queue.next(), true));
    }
    showProgress(i + 1, list.length);
  }
  if (source.resuming) {
    // The saved track is gone: the folder from its start.
    source.resuming = null;
    queue.setTracks(JSON.stringify(source.tracks));
    loadCurrent(false);
    renderSoon();
  }
  readingNow = false;
  if (waitingForMore) {
    waitingForMore = false;
    if (failures) note('nothing after it');
    failures = null;
  }
  if (list.length === 0) note(`nothing to play in ${name || 'what was given'}`);
}

/** The resume document saved for the folder `name`, or null. */
function savedPlaceIn(name) {
  try {
    const saved = JSON.parse(localStorage.getItem(LOCAL_RESUME_KEY));
    return saved?.folder === name && typeof saved.resume === 'string' ? saved.resume : null;
  } catch {
    return null;
  }
}

/** Takes up the saved place once its track is read: the tracks so far, the rest added after. */
function takeUpResume() {
  const saved = source.resuming;
  source.resuming = null;
  let position = null;
  try {
    position = queue.restoreResume(saved, JSON.stringify(source.tracks));
  } catch {
    queue.setTracks(JSON.stringify(source.tracks));
  }
  loadCurrent(false, position ?? 0);
}

/**
 * While a folder is read, the page is drawn anew (the queue, the album, the progress) at
 * most every READ_DRAW_MS, and at once when a track is to load or the reading is done:
 * drawing each frame would take the frames' time from the listener's scrolling.
 */
let readDraw = { last: 0, timer: 0, done: 0, total: 0 };
function showProgress(done, total) {
  if (done === 0) document.body.dataset.reading = 'true';
  readDraw.done = done;
  readDraw.total = total;
  const wait = done === 0 || done === total || pendingLoad !== null ? 0 : readDraw.last + READ_DRAW_MS - performance.now();
  if (wait > 0) {
    if (readDraw.timer === 0) readDraw.timer = setTimeout(() => { readDraw.timer = 0; showProgress(readDraw.done, readDraw.total); }, wait);
    return;
  }
  clearTimeout(readDraw.timer);
  readDraw.timer = 0;
  readDraw.last = performance.now();
  renderSoon();
  requestAnimationFrame(() => {
    renderAlbum();
    drawProgress(readDraw.done, readDraw.total);
  });
}

function drawProgress(done, total) {
  const progress = $('progress');
  progress.max = Math.max(1, total);
  progress.value = done;
  $('progress-text').textContent = done < total ? `Reading tags: ${done} of ${total}` : `${total} tracks read`;
  $('progress-box').hidden = false;
  // Said in the frame that shows the last track read, for the tests and the benchmark.
  document.body.dataset.reading = done < total ? 'true' : 'false';
}

$('open-folder').addEventListener('click', async () => {
  if (!window.showDirectoryPicker) {
    $('folder-input').click();
    return;
  }
  let handle;
  try {
    handle = await window.showDirectoryPicker({ id: 'music', mode: 'read' });
  } catch {
    return; // the listener changed their mind
  }
  openLocal({ name: handle.name, files: await filesOfHandle(handle), handle });
});
$('open-files').addEventListener('click', () => $('files-input').click());
for (const id of ['folder-input', 'files-input']) {
  $(id).addEventListener('change', (event) => {
    const { name, files } = filesOfInput(event.target);
    if (files.length > 0) openLocal({ name, files });
    event.target.value = '';
  });
}
addEventListener('dragover', (event) => {
  if (![...(event.dataTransfer?.types ?? [])].includes('Files')) return;
  event.preventDefault();
  document.body.classList.add('dropping');
});
addEventListener('dragleave', (event) => { if (event.relatedTarget === null) document.body.classList.remove('dropping'); });
addEventListener('drop', async (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  const { name, files } = await filesOfDrop(event.dataTransfer);
  if (files.length > 0) openLocal({ name, files });
});

/** The folder of the last visit, reopened after a click that grants the permission again. */
async function offerReopen() {
  const handle = await keptFolder();
  if (!handle) return;
  const reopen = $('reopen');
  const open = async () => {
    reopen.hidden = true;
    try {
      openLocal({ name: handle.name, files: await filesOfHandle(handle), handle });
    } catch {
      note(`${handle.name} is not where it was: give it again with Open a folder`);
    }
  };
  // A grant the browser still holds (this session, or "on every visit") needs no click.
  if ((await handle.queryPermission({ mode: 'read' }).catch(() => 'denied')) === 'granted') return open();
  reopen.textContent = `Reopen ${handle.name}`;
  reopen.hidden = false;
  reopen.onclick = async () => {
    if ((await handle.requestPermission({ mode: 'read' }).catch(() => 'denied')) === 'granted') return open();
    // The browser asks once a click: a refusal leaves no button that does nothing.
    reopen.hidden = true;
    note(`${handle.name} was not allowed: give it again with Open a folder`);
  };
}

// ---- Start: resume where the last visit stopped, or the album from its start -------

const tracksText = await (await fetch(ALBUM_URL)).text();
let position = null;
const saved = localStorage.getItem(RESUME_KEY);
if (saved !== null) {
  try {
    position = queue.restoreResume(saved, tracksText);
  } catch {
    position = null; // refused: start afresh
  }
}
if (position === null) queue.setTracks(tracksText, 0, randomSeed());
source = { kind: 'album', tracks: JSON.parse(tracksText) };
renderAlbum();
loadCurrent(false, position ?? 0);
render();
if (localStorage.getItem(SOURCE_KEY) === 'folder' && window.showDirectoryPicker) offerReopen();

if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').catch(() => {}); // without the offline copy the page works as it is
}

// For the page's tests and for a curious listener's console.
window.pbqPlayer = { queue, audio, resumedAt: position, actions, get source() { return source; } };
document.body.dataset.ready = 'true';
