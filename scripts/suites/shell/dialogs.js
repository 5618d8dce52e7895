// Added to the program's own page by the self-test (--drive, --native-dialogs): shows the real
// dialogs one after another, as the settings list them, and writes what each one answered. A
// script outside answers them with keys and clicks, some at once and some only after a while
// (the page waits for the answer meanwhile, as it does while a surveyor looks for files).
// Between the rounds the page sends a burst of commands and takes a large answer.
(() => {
  'use strict';
  const shell = window.__gasShell;
  if (!shell) return;
  const op = (name, args) => shell.call(name, args || {});
  const note = (text) => op('journey.note', { text: String(text) });

  const show = (round) => {
    // Straight to the message channel: what comes back is the message's own reply, which must
    // not wait for the dialog to be answered.
    if (round.raw) {
      return window.webkit.messageHandlers.shell.postMessage(JSON.stringify({ name: 'dialog.open', args: { title: round.title } }))
        .then((reply) => ({ reply: typeof reply }));
    }
    if (round.dialog === 'open') return shell.dialog.open({ title: round.title, multiple: true });
    if (round.dialog === 'save') return shell.dialog.save({ title: round.title, defaultPath: round.defaultPath });
    return shell.dialog.ask('Удалить объект «ГРС-1» со всеми обследованиями?',
      { title: round.title, kind: 'warning', okLabel: 'Удалить', cancelLabel: 'Отмена' });
  };

  async function main() {
    let failed = false;
    try {
      const cfg = await op('journey.settings');
      for (const [i, round] of cfg.rounds.entries()) {
        await note(`dialog ${i} shown`);
        let answer;
        try {
          answer = { value: await show(round) };
        } catch (e) {
          answer = { error: String(e && e.message) };
        }
        await note(`answer ${i} ${JSON.stringify(answer)}`);
        // Messages with large arguments make the engine that reads them in the program collect
        // its garbage soon after the answer.
        const pad = 'ж'.repeat(50000);
        const burst = await Promise.all(Array.from({ length: 80 }, (_, n) => shell.invoke('prefs_get', { pad, n })));
        const large = await shell.invoke('legal_notices', {});
        if (burst.length !== 80 || !large || typeof large.eula !== 'string') {
          failed = true;
          await note(`burst ${i} went wrong`);
        }
      }
    } catch (e) {
      failed = true;
      await note('stopped ' + (e && e.message));
    }
    await op('selftest.finish', {});
    await shell.process.exit(failed ? 1 : 0);
  }

  const start = () => setTimeout(() => void main(), 300);
  if (document.readyState === 'complete') start();
  else window.addEventListener('load', start);
})();
