// The player page opened for a test: ready, muted, its Media Session handlers recorded.
/**
 * The page (a new one of a browser or a context, or one given), ready and muted, with the
 * Media Session's handlers recorded as the page sets them (window.sessionHandlers), so that
 * the test can call them as the lock screen would, and its last position state
 * (window.positionState).
 */
export async function openPage(browserOrPage, url, viewport = { width: 760, height: 820 }) {
  const page = browserOrPage.goto ? browserOrPage : await browserOrPage.newPage();
  await page.setViewport(viewport);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.evaluateOnNewDocument(() => {
    window.sessionHandlers = {};
    const set = navigator.mediaSession.setActionHandler.bind(navigator.mediaSession);
    navigator.mediaSession.setActionHandler = (name, handler) => {
      window.sessionHandlers[name] = handler;
      set(name, handler);
    };
    // The last position state the page set (null for a cleared one).
    const setPosition = navigator.mediaSession.setPositionState.bind(navigator.mediaSession);
    navigator.mediaSession.setPositionState = (position) => {
      window.positionState = position ?? null;
      setPosition(position);
    };
  });
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  await page.evaluate(() => { window.pbqPlayer.audio.muted = true; });
  return { page, errors };
}

