// Measures a large route in the real window (a measured script, not a test): the site's route
// file imported through its panel until the chip shows and the page is idle, then the site's
// survey opened until its map shows the route and the page is idle, then the sites again until
// the route is listed and the page is idle. Loaded by the self-test
// build after the page's own modules; its settings name the route file and the site. Prints
// "figure" lines; the script around it adds the processes' peak memory.
(() => {
  'use strict';
  const shell = window.__gasShell;
  if (!shell) return;
  const op = (name, args) => shell.call(name, args || {});
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const note = (text) => op('journey.note', { text: String(text) });
  const figure = (text) => note('figure ' + text);
  const shot = (name) => op('journey.shot', { name }).catch(() => null);

  const text = (el) => (el ? el.textContent.replace(/\s+/g, ' ').trim() : '');
  const visible = (el) => !!el && el.getClientRects().length > 0;
  const button = (label, root) => [...(root || document).querySelectorAll('button')].filter(visible)
    .find((b) => text(b) === label || text(b).startsWith(label)) || null;
  async function waitFor(what, find, ms = 600000) {
    const until = performance.now() + ms;
    for (;;) {
      const found = find();
      if (found) return found;
      if (performance.now() > until) throw new Error('not seen within ' + ms / 1000 + ' s: ' + what);
      await sleep(20);
    }
  }

  // The page's freezes: a timer that should fire every 10 ms, and a round trip to the window's
  // own thread every 50 ms (the command runs there, and the window is drawn there).
  const pageGaps = [];
  const shellGaps = [];
  (function tick(last) {
    setTimeout(() => {
      const now = performance.now();
      if (now - last > 100) pageGaps.push([last, now]);
      tick(now);
    }, 10);
  })(performance.now());
  (async () => {
    for (;;) {
      const sent = performance.now();
      await op('selftest.config');
      const now = performance.now();
      if (now - sent > 100) shellGaps.push([sent, now]);
      await sleep(50);
    }
  })();
  // The end of the last freeze after `from`, once nothing froze for a second.
  async function idleAfter(from) {
    const lastEnd = () => Math.max(from, ...[...pageGaps, ...shellGaps].filter((g) => g[1] > from).map((g) => g[1]));
    for (;;) {
      const end = lastEnd();
      if (performance.now() - end > 1000) return end;
      await sleep(100);
    }
  }
  const longest = (from, to) => Math.max(0, ...[...pageGaps, ...shellGaps].filter((g) => g[1] > from && g[0] < to)
    .map((g) => g[1] - g[0]));
  const s = (ms) => (ms / 1000).toFixed(2) + ' s';

  // The route's colour on the map (#6B3FA0 at 0.85 over the light base map), counted in the
  // canvas, which keeps its picture.
  function routePixels(canvas) {
    const c = document.createElement('canvas');
    c.width = canvas.width;
    c.height = canvas.height;
    const g = c.getContext('2d');
    g.drawImage(canvas, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) {
      const r = d[i], gr = d[i + 1], b = d[i + 2];
      if (b > 140 && b - r > 25 && b - gr > 50 && r > 90 && r < 160) n += 1;
    }
    return n;
  }

  async function main(cfg) {
    const timing = (command) => op('selftest.timing', { command });
    const accept = await waitFor('the agreement or the sites', () =>
      document.querySelector('[data-testid="eula-text"]') || document.querySelector('[data-testid="route-panel"]'));
    if (accept.dataset.testid === 'eula-text') {
      await waitFor('the agreement text', () => accept.textContent.length > 200);
      accept.scrollTop = accept.scrollHeight;
      accept.dispatchEvent(new Event('scroll'));
      await waitFor('"Принимаю"', () => { const b = button('Принимаю'); return b && !b.disabled ? b : null; });
      button('Принимаю').click();
    }
    const panel = await waitFor('the route panel', () => document.querySelector('[data-testid="route-panel"]'));
    await sleep(1500);
    await idleAfter(performance.now() - 1);

    // The import, through the panel as a user does it.
    const name = cfg.route.split('/').pop();
    await op('journey.answer', { answer: [cfg.route] });
    const start = performance.now();
    button('+ загрузить схему', panel).click();
    await waitFor('the route listed', () => (text(panel).includes(name) ? true : null));
    const listed = performance.now();
    const idle = await idleAfter(listed);
    figure(`import: listed after ${s(listed - start)}, page idle after ${s(idle - start)}, longest freeze ${s(longest(start, idle))}` +
      ` (track_import ${s(await timing('track_import'))}, tracks_list ${s(await timing('tracks_list'))} in the core)`);
    await shot('route-listed');
    if (!cfg.map) return;

    // The survey with the route on its map.
    const opened = performance.now();
    button('Открыть').click();
    const map = await waitFor('the map', () => document.querySelector('[data-testid="map"] canvas'));
    await waitFor('the route on the map', () => (routePixels(map) > 30 ? true : null));
    const drawn = performance.now();
    const mapIdle = await idleAfter(drawn);
    figure(`analysis: route drawn after ${s(drawn - opened)}, page idle after ${s(mapIdle - opened)}, longest freeze ` +
      `${s(longest(opened, mapIdle))} (survey_analyze ${s(await timing('survey_analyze'))} in the core)`);
    await shot('route-on-map');

    // Back to the sites, whose route strip lists the route again.
    const back = performance.now();
    button('← Объекты').click();
    await waitFor('the route listed again', () => {
      const p = document.querySelector('[data-testid="route-panel"]');
      return p && text(p).includes(name) ? true : null;
    });
    const again = performance.now();
    const againIdle = await idleAfter(again);
    figure(`sites again: route listed after ${s(again - back)}, page idle after ${s(againIdle - back)} ` +
      `(tracks_list ${s(await timing('tracks_list'))} in the core)`);
  }

  const start = () => setTimeout(async () => {
    let verdict = { ok: true };
    try {
      await main(await op('journey.settings'));
    } catch (e) {
      await note('FAIL ' + (e && e.message) + '; the page shows: ' + text(document.body).slice(0, 500));
      await shot('stopped');
      verdict = { ok: false, error: String(e && e.message) };
    }
    await op('selftest.finish', verdict);
    await shell.process.exit(verdict.ok ? 0 : 1);
  }, 300);
  if (document.readyState === 'complete') start();
  else window.addEventListener('load', start);
})();
