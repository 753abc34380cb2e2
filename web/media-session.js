// The Media Session: what puts the player on a phone's lock screen and on media keys,
// headsets and watches. The metadata of the current track, the position state kept
// current from the audio element's events, and the actions handed to the page's own.

const session = 'mediaSession' in navigator ? navigator.mediaSession : null;
const SEEK_STEP = 10; // s, when the browser gives no step of its own

/** The current track's metadata; the app's icon stands for missing artwork. */
export function showTrack(track, album, art) {
  if (!session) return;
  if (!track) {
    session.metadata = null;
    return;
  }
  const artwork = art
    ? [{ src: art }]
    : [{ src: new URL('icons/icon-192.png', document.baseURI).href, sizes: '192x192', type: 'image/png' },
      { src: new URL('icons/icon-512.png', document.baseURI).href, sizes: '512x512', type: 'image/png' }];
  session.metadata = new MediaMetadata({ title: track.title, artist: track.artist, album, artwork });
}

/** Playing or paused, and the position, duration and rate, as the audio element has them. */
export function showPosition(audio) {
  if (!session) return;
  session.playbackState = audio.getAttribute('src') ? (audio.paused ? 'paused' : 'playing') : 'none';
  if (!session.setPositionState) return;
  const duration = audio.duration;
  try {
    if (Number.isFinite(duration) && duration > 0) {
      session.setPositionState({ duration, playbackRate: audio.playbackRate || 1, position: Math.min(audio.currentTime || 0, duration) });
    } else session.setPositionState();
  } catch {
    // A position the browser refuses (a duration it has not settled on yet): the next event sets it.
  }
}

/** Hands the session's actions to the page's `actions` and follows `audio`'s position. */
export function connect(audio, actions) {
  for (const type of ['loadedmetadata', 'durationchange', 'ratechange', 'seeked', 'play', 'pause']) {
    audio.addEventListener(type, () => showPosition(audio));
  }
  if (!session) return;
  const handlers = {
    play: actions.play,
    pause: actions.pause,
    previoustrack: actions.previous,
    nexttrack: actions.next,
    seekto: (d) => actions.seekTo(d.seekTime),
    seekbackward: (d) => actions.seekBy(-(d.seekOffset || SEEK_STEP)),
    seekforward: (d) => actions.seekBy(d.seekOffset || SEEK_STEP),
  };
  for (const [name, handler] of Object.entries(handlers)) {
    try {
      session.setActionHandler(name, handler);
    } catch {
      // This browser has no such action.
    }
  }
}
