// The self-test page: drives the real window through the page interface and reports.
const shell = window.__gasShell;
const raw = window.webkit.messageHandlers.shell;
const op = (name, args) => raw.postMessage(JSON.stringify({ name, args: args || {} })).then((t) => JSON.parse(t));

const results = [];
const log = (text) => {
  const li = document.createElement('li');
  li.textContent = text;
  document.getElementById('log').append(li);
};
const check = (name, ok, detail) => {
  results.push({ name, ok: !!ok, detail: detail === undefined ? '' : String(detail) });
  log((ok ? 'OK  ' : 'FAIL ') + name + (detail ? ' — ' + detail : ''));
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const rejection = async (promise) => {
  try {
    const v = await promise;
    return { resolved: v };
  } catch (e) {
    return { rejected: e, message: e && e.message };
  }
};
const withTimeout = (promise, ms, what) =>
  Promise.race([promise, sleep(ms).then(() => { throw new Error(what + ': no answer in ' + ms + ' ms'); })]);

async function finish(extra, restart) {
  const failed = results.filter((r) => !r.ok).length;
  const window = await op('selftest.window', {});
  await op('selftest.finish', Object.assign({ passed: results.length - failed, failed, results, window }, extra || {}));
  if (restart) return shell.process.restart();
  await shell.process.exit(failed === 0 ? 0 : 1);
}

// ---- the checks ------------------------------------------------------------------------------

async function interfaceShape() {
  check('page interface present and frozen', shell && Object.isFrozen(shell) && Object.isFrozen(shell.dialog) &&
    Object.isFrozen(shell.updater) && typeof shell.invoke === 'function');
  let replaced = false;
  try { window.__gasShell = {}; replaced = window.__gasShell !== shell; } catch { replaced = false; }
  check('page interface cannot be replaced', !replaced);
  check('scheme URLs', shell.schemeUrl('photo', 'o1/s1/a%20b.jpg') === 'photo://localhost/o1/s1/a%20b.jpg' &&
    shell.schemeUrl('pmt', 'overview/3/4/2') === 'pmt://localhost/overview/3/4/2');
}

async function commands() {
  const prefs = await rejection(shell.invoke('prefs_get', {}));
  check('good call answers its value', prefs.resolved && prefs.resolved.display_utc_offset_minutes === 180,
    JSON.stringify(prefs.resolved || prefs.message).slice(0, 80));

  const bad = await rejection(shell.invoke('object_create', { name: 5 }));
  check('bad argument rejects with the bridge text',
    bad.message && bad.message.startsWith('invalid args `name` for command `object_create`: '), bad.message);

  const unknown = await rejection(shell.invoke('no_such_command', {}));
  check('unknown name rejects', unknown.message === 'Command no_such_command not found', unknown.message);

  const blank = await rejection(shell.invoke('object_create', { name: '  ' }));
  check('a body failure text arrives unchanged', blank.message === 'Укажите название объекта.', blank.message);

  const shellArg = await rejection(shell.dialog.ask(undefined, { kind: 'loud' }));
  check('shell operations check their arguments', shellArg.message && shellArg.message.includes('`kind`'),
    shellArg.message);
  const shellUnknown = await rejection(op('dialog.nothing', {}));
  check('unknown shell operation rejects', shellUnknown.message === 'Command dialog.nothing not found',
    shellUnknown.message);
}

async function importWithProgress(fixtures) {
  const site = await shell.invoke('object_create', { name: 'Самопроверка' });
  const survey = await shell.invoke('survey_create', { objectId: site.id, date: '2026-06-01', title: 'Облёт' });
  const events = [];
  let answered = false;
  let late = 0;
  const unlisten = await shell.listen('import:progress', (p) => {
    if (answered) late += 1;
    events.push(p);
  });
  const result = await rejection(shell.invoke('survey_import', {
    request: { object_id: site.id, survey_id: survey.id, folders: [fixtures], files: [], profile_id: null },
  }));
  answered = true;
  unlisten();
  const r = result.resolved;
  check('async import answers', r && r.survey && r.report, result.message);
  const total = events.length ? events[0].total : -1;
  const inOrder = events.length === total + 1 && events.every((e, i) => e.done === i && e.total === total) &&
    events[events.length - 1].current === '' && events.slice(0, -1).every((e) => e.current !== '');
  check('import progress events in order', total > 0 && inOrder, JSON.stringify(events));
  check('every progress event before the answer', late === 0, String(late));
  await sleep(50);
  check('no event after unlisten', events.length === total + 1);
  return { site, survey: r ? r.survey : survey };
}

function loadImage(src) {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve({ ok: true, width: img.naturalWidth });
    img.onerror = () => resolve({ ok: false });
    img.src = src;
  });
}

async function photos(site, survey) {
  const name = (survey.photos || [])[0];
  const stored = name && (name.stored || name.file_name || name);
  const enc = encodeURIComponent;
  const good = stored
    ? await loadImage(shell.schemeUrl('photo', `${enc(site.id)}/${enc(survey.id)}/${enc(stored)}`))
    : { ok: false };
  check('photo scheme image loads', good.ok && good.width > 0, JSON.stringify(survey.photos));
  const missing = await loadImage(shell.schemeUrl('photo', `${enc(site.id)}/${enc(survey.id)}/missing.jpg`));
  check('missing photo answers no image', !missing.ok);
}

function inWorker(url, tile) {
  return new Promise((resolve) => {
    const w = new Worker(url);
    w.onmessage = (e) => { resolve(e.data); w.terminate(); };
    w.onerror = (e) => { resolve({ ok: false, error: e.message || 'worker error' }); w.terminate(); };
    w.postMessage(tile);
  });
}

async function tiles() {
  // Zoom 0 of the overview map that ships with the program: a tile, or an empty 200 when the
  // build made no overview map.
  const tile = shell.schemeUrl('pmt', 'overview/0/0/0');
  const page = await rejection(fetch(tile));
  const r = page.resolved;
  const bytes = r ? (await r.arrayBuffer()).byteLength : -1;
  check('tile scheme answers the page', r && r.status === 200, page.message || (r.status + ', ' + bytes + ' bytes'));
  const fromFile = await inWorker('/worker.js', tile);
  check('tile scheme answers a worker', fromFile.ok && fromFile.status === 200 && fromFile.bytes === bytes,
    JSON.stringify(fromFile));
  const source = await (await fetch('/worker.js')).text();
  const blobUrl = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  const fromBlob = await inWorker(blobUrl, tile);
  check('tile scheme answers a blob worker', fromBlob.ok && fromBlob.status === 200 && fromBlob.bytes === bytes,
    JSON.stringify(fromBlob));
  const badShape = await rejection(fetch(shell.schemeUrl('pmt', 'elsewhere/1')));
  check('tile of another shape is 404', badShape.resolved && badShape.resolved.status === 404);
  const badNumber = await rejection(fetch(shell.schemeUrl('pmt', 'overview/0/x/0')));
  check('tile with a bad number is 400', badNumber.resolved && badNumber.resolved.status === 400);
}

async function policy() {
  const violations = [];
  document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
  window.__inlineRan = false;
  const s = document.createElement('script');
  s.textContent = 'window.__inlineRan = true;';
  document.head.append(s);
  await sleep(50);
  check('inline script is refused', window.__inlineRan === false);
  const outside = await rejection(fetch('https://example.invalid/x'));
  check('connection outside the program is refused', !!outside.rejected);
  await sleep(50);
  check('the policy reports what it refused', violations.some((v) => v.startsWith('script-src')) &&
    violations.some((v) => v.startsWith('connect-src')), violations.join(','));

  const here = location.href;
  const opened = window.open('https://example.invalid/', '_blank');
  check('no new window', !opened);
  location.href = 'file:///etc/hostname';
  await sleep(400);
  check('navigation to a file is refused', location.href === here, location.href);
  location.href = 'https://example.invalid/';
  await sleep(400);
  check('navigation outside is refused', location.href === here, location.href);
  const link = document.createElement('a');
  link.href = 'https://example.invalid/';
  link.target = '_blank';
  document.body.append(link);
  link.click();
  await sleep(200);
  check('a link to a new window goes nowhere', location.href === here);
  link.remove();
}

// A large answer (it travels apart from the reply) arrives whole; the suite compares it with
// the command runner's answer for the same survey.
async function largeAnswer(folder) {
  const site = await shell.invoke('object_create', { name: 'Большой ответ' });
  const survey = await shell.invoke('survey_create', { objectId: site.id, date: '2026-06-02', title: 'Много точек' });
  await shell.invoke('survey_import', {
    request: { object_id: site.id, survey_id: survey.id, folders: [folder], files: [], profile_id: null },
  });
  const analysis = await shell.invoke('survey_analyze', { objectId: site.id, surveyId: survey.id });
  const size = JSON.stringify(analysis).length;
  check('a large answer arrives', size > 256 * 1024, size + ' bytes');
  // The same answer read as its text arrives: in pieces of at most a megabyte, in order.
  const pieces = [];
  const read = await shell.invokeRead('survey_analyze', { objectId: site.id, surveyId: survey.id }, {
    piece: (text) => pieces.push(text),
    end: () => JSON.parse(pieces.join('')),
  });
  check('a large answer is read in pieces', pieces.length > 1 && pieces.every((p) => p.length > 0 && p.length <= 1 << 20),
    pieces.length + ' pieces of ' + pieces.map((p) => p.length).join(', '));
  check('the pieces make up the answer', JSON.stringify(read) === JSON.stringify(analysis));
  const failed = await rejection(shell.invokeRead('survey_get', { objectId: site.id, surveyId: 'нет такого' }, {
    piece: () => {},
    end: () => 'read',
  }));
  check('a failure is not read', !!failed.rejected && !!failed.message, failed.message || String(failed.resolved));
  return { objectId: site.id, surveyId: survey.id, analysis };
}

// ---- measure mode ------------------------------------------------------------------------------

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};

async function measure(config, first) {

  const trips = [];
  for (let i = 0; i < 1000; ++i) {
    const t = performance.now();
    await shell.invoke('prefs_get', {});
    trips.push(performance.now() - t);
  }
  const measures = {
    firstAnsweredEpochMs: first.answeredEpochMs,
    pageStartEpochMs: performance.timeOrigin,
    firstCallMs: first.callMs,
    prefsGetMedianMs: median(trips),
    prefsGetP90Ms: [...trips].sort((a, b) => a - b)[Math.floor(trips.length * 0.9)],
    // The page's clock has a coarse step; the mean over the whole run is exact.
    prefsGetMeanMs: trips.reduce((a, b) => a + b, 0) / trips.length,
  };
  check('1000 round trips', trips.length === 1000);

  if (config.fixtures) {
    const site = await shell.invoke('object_create', { name: 'Замер' });
    const survey = await shell.invoke('survey_create', { objectId: site.id, date: '2026-06-01', title: 'Большой' });
    await shell.invoke('survey_import', {
      request: { object_id: site.id, survey_id: survey.id, folders: [config.fixtures], files: [], profile_id: null },
    });
    const runs = [];
    for (let i = 0; i < 5; ++i) {
      const t = performance.now();
      const analysis = await shell.invoke('survey_analyze', { objectId: site.id, surveyId: survey.id });
      const pageMs = performance.now() - t;
      const nativeMs = await op('selftest.timing', { command: 'survey_analyze' });
      // Where the time beyond the command goes: the parse of the same text, the rest is
      // the transfer.
      const text = JSON.stringify(analysis);
      const t3 = performance.now();
      JSON.parse(text);
      const parseMs = performance.now() - t3;
      const textOverheadMs = pageMs - nativeMs - parseMs;
      runs.push({ pageMs, nativeMs, overheadMs: pageMs - nativeMs, textOverheadMs, parseMs,
        flights: (analysis.flights || []).length });
      if (i === 0) measures.analysisBytes = text.length;
    }
    measures.analyze = runs;
    measures.analyzeOverheadMedianMs = median(runs.map((r) => r.overheadMs));
    check('analysis arrives', runs.every((r) => r.flights > 0));
  }
  return measures;
}

// ---- updater mode --------------------------------------------------------------------------------

async function updater() {
  const out = { events: [] };
  const found = await rejection(shell.updater.check());
  if (found.rejected) {
    out.check = { error: found.message };
    return out;
  }
  out.check = found.resolved;
  if (!found.resolved) return out;
  const done = await rejection(shell.updater.downloadAndInstall((e) => out.events.push(e)));
  out.install = done.rejected ? { error: done.message } : done.resolved;
  return out;
}

// ---- main -------------------------------------------------------------------------------------------

(async () => {
  // The first command of the page, as early as it can be: the cold-start measure ends here.
  const started = performance.now();
  const firstAnswer = await rejection(shell.invoke('prefs_get', {}));
  const first = { answeredEpochMs: performance.timeOrigin + performance.now(), callMs: performance.now() - started };
  check('first command answered', !!firstAnswer.resolved, firstAnswer.message);
  let config = { mode: 'check' };
  let large = null;
  try {
    config = await op('selftest.config', {});
    if (config.mode === 'measure') {
      const measures = await measure(config, first);
      return finish({ measures });
    }
    if (config.mode === 'quick') return finish();
    // For a look at the native dialogs; they stay open until the time-out ends the program.
    if (config.mode === 'ask') return void shell.dialog.ask('Удалить объект «ГРС-1» со всеми обследованиями?',
      { kind: 'warning', okLabel: 'Удалить', cancelLabel: 'Отмена' });
    if (config.mode === 'open') return void shell.dialog.open({ title: 'Журналы прибора', multiple: true,
      filters: [{ name: 'Журналы прибора (csv, txt)', extensions: ['csv', 'txt'] }] });
    if (config.mode === 'restart') return finish({}, true);
    if (config.mode === 'updater') {
      const outcome = await withTimeout(updater(), 30000, 'updater');
      check('updater ran', true);
      return finish({ updater: outcome });
    }
    await interfaceShape();
    await commands();
    const { site, survey } = await importWithProgress(config.fixtures);
    await photos(site, survey);
    await tiles();
    if (config.largeFixtures) large = await largeAnswer(config.largeFixtures);
    await policy();
  } catch (e) {
    check('self-test ran to the end', false, e && (e.stack || e.message || String(e)));
  }
  await finish(large ? { large } : {});
})();
