// The placeholder shown until the front end is built: it proves the window, the page files
// and the command bridge work by a real call, and lists the commands the front end will use.
const shell = window.__gasShell;

const commands = [
  'prefs_get', 'prefs_save', 'profiles_list', 'store_location',
  'objects_list', 'object_create', 'object_save', 'object_delete',
  'survey_create', 'survey_get', 'survey_update', 'survey_delete', 'survey_remove_flight',
  'survey_import', 'survey_analyze', 'csv_preview', 'csv_try_mapping',
  'tracks_list', 'track_import', 'track_delete',
  'report_preview', 'report_export',
  'legal_notices', 'eula_state', 'eula_accept',
  'maps_state', 'maps_refresh_catalog', 'maps_download', 'maps_cancel', 'maps_import', 'maps_remove',
];

const $ = (id) => document.getElementById(id);

function zoneLabel(minutes) {
  if (minutes === 180) return 'МСК';
  const sign = minutes < 0 ? '−' : '+';
  const m = Math.abs(minutes);
  const rest = m % 60;
  return 'UTC' + sign + Math.floor(m / 60) + (rest ? ':' + String(rest).padStart(2, '0') : '');
}

function row(list, label, value) {
  const dt = document.createElement('dt');
  dt.textContent = label;
  const dd = document.createElement('dd');
  dd.textContent = value;
  list.append(dt, dd);
}

function showCommands() {
  $('commands-note').textContent = `Команд: ${commands.length}. Интерфейс вызывает их по имени с одним объектом JSON.`;
  const list = $('commands');
  for (const name of commands) {
    const li = document.createElement('li');
    const code = document.createElement('code');
    code.textContent = name;
    li.append(code);
    list.append(li);
  }
}

async function probe() {
  const probeLine = $('probe');
  if (!shell) {
    probeLine.textContent = 'Окно программы не передало странице её интерфейс.';
    probeLine.className = 'probe bad';
    return;
  }
  try {
    const started = performance.now();
    const prefs = await shell.invoke('prefs_get', {});
    const ms = performance.now() - started;
    probeLine.textContent = `Ядро ответило на prefs_get за ${ms.toFixed(1).replace('.', ',')} мс.`;
    probeLine.className = 'probe ok';
    const list = $('prefs');
    const r = prefs.requisites || {};
    row(list, 'Организация', r.organization || '— не указана —');
    row(list, 'Время на экране', zoneLabel(prefs.display_utc_offset_minutes));
    row(list, 'Свои профили приборов', String((prefs.profiles || []).length));
    list.hidden = false;
  } catch (e) {
    probeLine.textContent = 'Ядро не ответило: ' + (e && e.message ? e.message : String(e));
    probeLine.className = 'probe bad';
  }
  try {
    const notes = await shell.invoke('legal_notices', {});
    $('version').textContent = 'Версия ' + notes.version;
  } catch {
    $('version').textContent = '';
  }
}

showCommands();
probe();
