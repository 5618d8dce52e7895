// Works the program's own page in the real window as a user would: finds controls by the
// texts a user reads, types into them and clicks them, and reports one line per check.
// Loaded by the self-test build after the page's own modules. What to do comes from the
// self-test's configuration: mode "journey" (a first start on an empty data folder, the whole
// work flow) or "again" (a later start on the same folder: is everything still there?).
(() => {
  'use strict';
  const shell = window.__gasShell;
  if (!shell) return;
  const op = (name, args) => shell.call(name, args || {});

  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const note = (text) => op('journey.note', { text: String(text) });
  const site = 'Газопровод Колпино — Ям-Ижора, км 3–7';
  let shots = 0;
  const shot = async (name) => {
    await sleep(400);  // the last change drawn
    shots += 1;
    try {
      await op('journey.shot', { name: String(shots).padStart(2, '0') + '-' + name });
    } catch (e) {
      await note('FAIL screenshot ' + name + ': ' + e.message);
    }
  };
  const ok = (name) => note('ok   ' + name);
  const bad = (name, why) => note('FAIL ' + name + (why ? ': ' + String(why).replace(/\s+/g, ' ').slice(0, 300) : ''));
  const check = (cond, name, why) => (cond ? ok(name) : bad(name, why));
  const same = (got, want, name) => check(got === want, name, `got ${JSON.stringify(got)}, wanted ${JSON.stringify(want)}`);

  // ---- finding things as a user sees them -----------------------------------------------------
  const text = (el) => (el ? el.textContent.replace(/\s+/g, ' ').trim() : '');
  const visible = (el) => !!el && el.getClientRects().length > 0;
  const all = (sel, root) => [...(root || document).querySelectorAll(sel)].filter(visible);
  const topDialog = () => all('[role="dialog"]').pop() || null;
  const scopeOf = (root) => root || topDialog() || document;
  const button = (label, root) => all('button', scopeOf(root)).find((b) => text(b) === label) || null;
  const buttonStarting = (label, root) => all('button', scopeOf(root)).find((b) => text(b).startsWith(label)) || null;
  const field = (label, root) => {
    const l = all('label', scopeOf(root)).find((x) => text(x.querySelector('span')) === label);
    return l ? l.querySelector('input, select, textarea') : null;
  };
  async function waitFor(what, find, ms = 20000) {
    const until = performance.now() + ms;
    for (;;) {
      const found = find();
      if (found) return found;
      if (performance.now() > until) throw new Error('not seen within ' + ms / 1000 + ' s: ' + what);
      await sleep(50);
    }
  }
  const waitText = (what, pattern, root, ms) =>
    waitFor(what, () => (pattern.test(text(root ? root() : document.body)) ? true : null), ms);

  // ---- acting ---------------------------------------------------------------------------------
  const setterOf = (el) => Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set;
  function type(el, value) {
    el.focus();
    setterOf(el).call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
  }
  function leave(el) {
    el.blur();
    el.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
  }
  function choose(select, value) {
    setterOf(select).call(select, String(value));
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }
  async function click(what, find) {
    const el = await waitFor(what, () => {
      const b = find();
      return b && !b.disabled ? b : null;
    });
    el.click();
    return el;
  }
  // The next open or save dialog answers this; gives what the dialog before it was asked.
  const answerNext = (answer) => op('journey.answer', { answer });
  const lastDialog = () => op('journey.answer', { answer: null });

  const timing = (command) => op('selftest.timing', { command });
  const ms = (x) => (x === null || x === undefined ? 'n/a' : x.toFixed(1) + ' ms');
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

  // The analysis screen's list of hotspots, once the analysis has come, for all flights: a
  // survey of several flights opens with its first flight on the map.
  async function hotspotList() {
    const panel = await waitFor('the hotspots', () => {
      const p = document.querySelector('[data-testid="side-panel"]');
      return p && p.querySelector('[data-hotspot]') ? p : null;
    }, 90000);
    await showAllFlights();
    return panel;
  }
  async function showAllFlights() {
    const flights = await waitFor('the map\'s flight choice', () => document.querySelector('select[title="Какой полёт показать на карте"]'));
    choose(flights, 'all');
    await waitFor('all flights on the map', () => /Все полёты/.test(flights.selectedOptions[0]?.textContent || ''));
    await sleep(300);
  }

  // ---- the first start: the whole work flow ---------------------------------------------------
  async function journey(cfg) {
    const fx = cfg.fixtures;
    const expected = cfg.expected;

    // The agreement.
    const eula = await waitFor('the agreement', () => document.querySelector('[data-testid="eula-text"]'));
    await waitFor('the agreement text', () => eula.textContent.length > 200);
    await shot('agreement');
    check(button('Принимаю').disabled, 'agreement: "Принимаю" waits until the text is read');
    eula.scrollTop = eula.scrollHeight;
    eula.dispatchEvent(new Event('scroll'));
    await click('"Принимаю"', () => button('Принимаю'));
    await waitFor('the sites screen', () => field('Новый объект'));
    ok('agreement accepted, the sites screen shown');
    await waitText('no sites yet', /Объектов пока нет/);
    await shot('sites-empty');

    // A site and a survey.
    type(field('Новый объект'), site);
    await click('"Создать объект"', () => button('Создать объект'));
    const dialog = await waitFor('the new survey dialog', () =>
      (text(topDialog()).includes('Новое обследование — ' + site) ? topDialog() : null));
    ok('site created, the new survey dialog opened for it');
    type(field('Дата обследования', dialog), '2024-06-25');
    type(field('Название', dialog), 'плановое');
    await shot('new-survey');
    await click('"Создать и загрузить данные"', () => button('Создать и загрузить данные', dialog));
    await waitText('the data screen', /Загрузка данных/);
    ok('survey created, the data screen shown');

    // The memory card.
    await answerNext([fx + '/card']);
    await click('"Загрузить папку"', () => button('Загрузить папку', document));
    const asked = await lastDialog();
    same(asked && asked.args && asked.args.title, 'Папка с карты памяти прибора', 'import: the folder dialog asked with its title');
    check(asked && asked.args && asked.args.directory === true, 'import: the dialog asks for a folder');
    const report = await waitFor('the import report', () => document.querySelector('[data-testid="import-report"]'), 60000);
    await sleep(300);
    same(text(report.querySelector('.font-semibold')), `Загружено: 3 полёта, ${expected.photos.length} снимков.`, 'import: three logs and the photos taken during them');
    check(/Снимков вне времени записей — не взяты: 1\./.test(text(report)), 'import: the photo taken between flights is left out', text(report));
    check(text(report).includes('DLS2_0417.txt'), 'import: the other detector\'s log is listed as unknown', text(report));
    await shot('card-imported');

    // The other detector's log through the column mapping.
    await click('"Сопоставить столбцы"', () => button('Сопоставить столбцы', report));
    const mapping = await waitFor('the column mapping', () =>
      (topDialog() && topDialog().querySelector('[data-testid="csv-preview"]') ? topDialog() : null));
    check(text(mapping).includes('Дата и время'), 'mapping: the file\'s first rows are shown');
    same(field('Строк заголовка', mapping).value, '1', 'mapping: the header row is skipped');
    choose(field('Высота (если есть)', mapping), 4);
    choose(field('Спутники (если есть)', mapping), 6);
    type(field('Название прибора', mapping), 'ДЛС-2 зав. № 0417');
    await click('"Проверить"', () => button('Проверить', mapping));
    const result = await waitFor('the check result', () => mapping.querySelector('[data-testid="check-result"]'));
    same(text(result).match(/Прочитано измерений: (\d+)/)?.[1], '240', 'mapping: every reading of the log is read');
    await shot('column-mapping');
    await click('"Сохранить прибор и загрузить"', () => button('Сохранить прибор и загрузить', mapping));
    const flights = await waitFor('four flights', () => {
      const t = document.querySelector('[data-testid="flights"]');
      return t && t.querySelectorAll('tbody tr').length === 4 ? t : null;
    }, 60000);
    await waitFor('the flights\' summaries', () => !/…/.test(text(flights)), 60000);
    check(text(flights).includes('ДЛС-2 зав. № 0417'), 'mapping: the log is imported with the new device', text(flights));
    ok('four flights listed with their summaries');
    await shot('flights');

    // The route, in SK-42 Gauss-Kruger without a coordinate system in the file.
    await click('"← Объекты"', () => button('← Объекты', document));
    const card = await waitFor('the site card', () => document.querySelector('[data-testid="site-card"]'));
    check(text(card).includes(site), 'sites: the new site is listed');
    await answerNext([fx + '/route/route.shp']);
    await click('"+ загрузить схему"', () => buttonStarting('+ загрузить схему', document));
    const crs = await waitFor('the coordinate system dialog', () =>
      (text(topDialog()).includes('Система координат схемы') ? topDialog() : null));
    check(text(crs).includes('нет сведений о системе координат'), 'route: the file without a coordinate system is asked about', text(crs));
    const gk = [...crs.querySelectorAll('input[type=radio]')][0];
    if (!gk.checked) gk.click();
    choose(field('Система', crs), 'sk42');
    type(field('Зона', crs), '7');
    await shot('coordinate-system');
    await click('"Загрузить"', () => button('Загрузить', crs));
    const routePanel = () => document.querySelector('[data-testid="route-panel"]');
    await waitText('the route listed', /route\.shp/, routePanel);
    check(!topDialog(), 'route: imported, the dialog closed');
    await shot('route-imported');

    // The analysis, with the route.
    await click('"Открыть"', () => button('Открыть', document));
    const panel = await hotspotList();
    const hotspots = panel.querySelectorAll('[data-hotspot]').length;
    same(hotspots, expected.plumes.length, 'analysis: one hotspot for each plume');
    check(/м до трассы/.test(text(panel)), 'analysis: hotspots measured to the route', text(panel));
    const map = document.querySelector('[data-testid="map"]');
    const canvas = map && map.querySelector('canvas');
    check(canvas && canvas.width > 0, 'analysis: the map is drawn');
    await sleep(3000);  // the overview map's tiles and the layers drawn
    await shot('analysis');

    // The certificate. The map's picture is taken when the analysis is left with every tile
    // drawn; on a slow machine a user goes back to the map and waits a little longer.
    let tries = 1;
    for (;;) {
      await click('"К акту →"', () => button('К акту →', document));
      await waitFor('the certificate screen', () => button('Сохранить PDF', document));
      if (!/Схемы в акте не будет/.test(text(document.body)) || tries === 3) break;
      tries += 1;
      await click('"К карте"', () => button('К карте', document));
      await sleep(5000);
    }
    const sheet = await waitFor('the preview', () => document.querySelector('[data-testid="report-sheet"]'), 60000);
    check(!/Схемы в акте не будет/.test(text(document.body)), 'report: the map snapshot is taken from the analysis',
      `no picture after ${tries} visits of the map`);
    const put = async (label, value) => {
      const el = field(label);
      if (!el) return bad('report: field ' + label);
      type(el, value);
      leave(el);
      await sleep(50);
    };
    await put('Номер', '17/24');
    await put('Место составления', 'г. Колпино');
    await put('Организация', 'ООО «Газконтроль»');
    await put('Исполнитель — ФИО', 'Петров П. П.');
    await put('Заказчик работ', 'АО «Газпром газораспределение»');
    await put('Носитель', 'DJI Matrice 350 RTK');
    await put('Условия', 'ветер 3 м/с, +18 °C, облачно');
    const limit = document.querySelector('input[aria-label="Карточек очагов не больше"]');
    type(limit, '40');
    await put('Заключение', 'Выявлены утечки газа на трассе. Требуется ремонт.');
    await waitFor('the preview with the texts', () => /17\/24/.test(text(sheet)) && /Газконтроль/.test(text(sheet)) && /Требуется ремонт/.test(text(sheet)), 30000);
    ok('report: the preview shows the certificate\'s number, requisites and texts');
    check(text(sheet).includes(site), 'report: the preview names the site');
    await shot('report');
    const pictures = [...sheet.querySelectorAll('img')];
    await waitFor('the preview\'s pictures', () => pictures.length > 0 && pictures.every((i) => i.complete), 20000).catch(() => null);
    const mapPicture = pictures.find((i) => i.src.startsWith('data:'));
    check(mapPicture && mapPicture.naturalWidth > 0, 'report: the preview shows the map snapshot');
    const photos = pictures.filter((i) => i.src.startsWith('photo:'));
    check(photos.length > 0 && photos.every((i) => i.naturalWidth > 0), 'report: the preview shows the hotspots\' photos',
      `${photos.filter((i) => i.naturalWidth > 0).length} of ${photos.length}`);
    if (mapPicture) {
      mapPicture.scrollIntoView({ block: 'start' });
      await shot('report-map');
    }
    if (photos[0]) {
      photos[0].scrollIntoView({ block: 'center' });
      await shot('report-card');
    }
    document.querySelector('[data-testid="main"]').scrollTop = 0;

    // The preview's refresh after the last keystroke, with the whole certificate.
    const number = field('Номер');
    const samples = [];
    const commands = [];
    for (let round = 0; round < 5; round++) {
      const value = `17/${30 + round}`;
      for (let i = 1; i < value.length; i++) {
        type(number, value.slice(0, i));
        await sleep(40);
      }
      // The moment the sheet shows the new number, and the frame that draws it.
      const area = document.querySelector('[data-testid="report-preview"]');
      const shown = new Promise((resolve) => {
        const watch = new MutationObserver(() => {
          if (!text(area.querySelector('[data-testid="report-sheet"]')).includes('№ ' + value)) return;
          watch.disconnect();
          requestAnimationFrame(() => resolve(performance.now()));
        });
        watch.observe(area, { subtree: true, childList: true, characterData: true });
      });
      const typed = performance.now();
      type(number, value);
      const drawn = await Promise.race([shown, sleep(20000).then(() => null)]);
      if (drawn === null) throw new Error('the preview did not show ' + value);
      samples.push(drawn - typed);
      commands.push(await timing('report_preview'));
    }
    const pages = document.querySelectorAll('[data-testid="report-sheet"] hr').length;
    const waited = 350;
    await note(`figure preview after the last keystroke: median ${ms(median(samples))} (of ${samples.map((s) => s.toFixed(0)).join(', ')}), ` +
      `of it the page's ${waited} ms pause; after the pause ${ms(median(samples) - waited)}; report_preview command ${ms(median(commands))}; ` +
      `${document.querySelectorAll('[data-testid="report-sheet"] > *').length} blocks`);

    // Export: PDF and Word, through the save dialog.
    const exported = {};
    for (const [format, label, title] of [['pdf', 'Сохранить PDF', 'Сохранить акт в PDF'], ['docx', 'Сохранить DOCX (Word)', 'Сохранить акт в Word']]) {
      const path = cfg.out + '/akt.' + format;
      await answerNext(path);
      const started = performance.now();
      await click('"' + label + '"', () => button(label, document));
      await waitText('saved ' + format, new RegExp('Сохранено: ' + path.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')), null, 60000);
      const took = performance.now() - started;
      const asked2 = await lastDialog();
      same(asked2 && asked2.args && asked2.args.title, title, `export ${format}: the save dialog's title`);
      same(asked2 && asked2.args && asked2.args.defaultPath, `Акт 17_34 2024-06-25.${format}`, `export ${format}: the offered file name`);
      exported[format] = { path, took, command: await timing('report_export') };
      await note(`figure export ${format} in the window: ${ms(took)} from the click to "Сохранено"; report_export command ${ms(exported[format].command)}`);
    }
    ok('report: both formats saved');
    await shot('exported');

    return { site, hotspots, flights: 4, pages };
  }

  // ---- a later start on the same data folder -------------------------------------------------
  async function again(cfg) {
    shots = 20;
    await waitFor('the sites screen', () => field('Новый объект') || document.querySelector('[data-testid="eula-text"]'));
    check(!document.querySelector('[data-testid="eula-text"]'), 'again: the agreement is not asked again');
    const card = await waitFor('the site card', () => document.querySelector('[data-testid="site-card"]'));
    const box = card.closest('.pb-4') || card.parentElement;
    check(text(card).includes(site), 'again: the site is kept', text(card));
    await waitText('the route', /route\.shp/, () => box.querySelector('[data-testid="route-panel"]'));
    ok('again: the route is kept');
    const row = [...box.querySelectorAll('tbody tr')].find((r) => text(r).includes('плановое'));
    check(!!row, 'again: the survey is kept', text(box));
    same(row && text(row.children[2]), '4', 'again: the survey\'s four flights are kept');
    same(row && text(row.children[3]), String(cfg.expected.photos.length), 'again: the survey\'s photos are kept');
    await shot('again-sites');
    await click('"Открыть"', () => button('Открыть', box));
    const panel = await hotspotList();
    same(panel.querySelectorAll('[data-hotspot]').length, cfg.before && cfg.before.hotspots, 'again: the analysis finds the same hotspots');
    check(/м до трассы/.test(text(panel)), 'again: the hotspots are still measured to the route');
    await sleep(2000);
    await shot('again-analysis');
    await click('"Данные"', () => all('nav[aria-label="Шаги"] button').find((b) => text(b).endsWith('Данные')));
    const flights = await waitFor('the flights', () => document.querySelector('[data-testid="flights"]'));
    same(flights.querySelectorAll('tbody tr').length, 4, 'again: the flights are listed');
    check(text(flights).includes('ДЛС-2 зав. № 0417'), 'again: the mapped device is kept');
    await shot('again-data');
    return {};
  }

  async function main() {
    let cfg;
    let verdict = { ok: false };
    try {
      cfg = Object.assign(await op('selftest.config'), await op('journey.settings'));
      const result = cfg.mode === 'again' ? await again(cfg) : await journey(cfg);
      verdict = { ok: true, ...result };
    } catch (e) {
      await bad('journey stopped', e && e.message);
      try {
        await shot('stopped');
      } catch { /* nothing more to show */ }
      verdict = { ok: false, error: String(e && e.message), page: text(document.body).slice(0, 2000) };
    }
    await op('selftest.finish', verdict);
    await shell.process.exit(verdict.ok ? 0 : 1);
  }

  const start = () => setTimeout(() => void main(), 300);
  if (document.readyState === 'complete') start();
  else window.addEventListener('load', start);
})();
