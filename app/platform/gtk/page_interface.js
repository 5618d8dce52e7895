// The page interface: injected by the shell at document start into the program's own page.
// The page reaches the program only through `window.__gasShell`. Commands go to the message
// handler "invoke", shell operations to "shell"; both answer with the JSON text of the value
// or reject with the failure's text unchanged. Events arrive through __gasShellEvent.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.invoke || !handlers.shell || window.__gasShell) return;
  // Kept here, so that nothing the page does later changes where messages go.
  const invokeHandler = handlers.invoke;
  const shellHandler = handlers.shell;
  const parse = JSON.parse;
  const stringify = JSON.stringify;

  // A reply that is a number names an answer that comes by a call of its own: a large
  // answer's text (just before the reply) or an answer that was not ready when the message
  // was replied to (a dialog, a long command), which comes after it.
  const arrived = new Map();  // number -> { text } or { failure }
  const waiting = new Map();  // number -> { resolve, reject }
  const outcome = (entry) => {
    if ('failure' in entry) throw new Error(entry.failure);
    return parse(entry.text);
  };
  const settle = (token, entry) => {
    const waiter = waiting.get(token);
    if (!waiter) {
      arrived.set(token, entry);
      // Answers to an earlier page of this window find nobody waiting; keep only a few.
      if (arrived.size > 64) arrived.delete(arrived.keys().next().value);
      return;
    }
    waiting.delete(token);
    try {
      waiter.resolve(outcome(entry));
    } catch (e) {
      waiter.reject(e);
    }
  };
  Object.defineProperty(window, '__gasShellAnswer', {
    value: (token, text) => settle(token, { text }),
    writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, '__gasShellFailure', {
    value: (token, message) => settle(token, { failure: String(message) }),
    writable: false, configurable: false, enumerable: false,
  });
  const answerOf = (answer) => {
    if (typeof answer !== 'number') return parse(answer);
    const entry = arrived.get(answer);
    if (entry) {
      arrived.delete(answer);
      return outcome(entry);
    }
    return new Promise((resolve, reject) => waiting.set(answer, { resolve, reject }));
  };

  const send = (handler, name, args) => {
    let text;
    try {
      text = stringify({ name: String(name), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(e);
    }
    return handler.postMessage(text).then(answerOf);
  };

  const listeners = new Map();
  Object.defineProperty(window, '__gasShellEvent', {
    value: (name, payload) => {
      const set = listeners.get(name);
      if (!set) return;
      const value = parse(payload);
      for (const handler of [...set]) {
        try {
          handler(value);
        } catch (e) {
          console.error(e);
        }
      }
    },
    writable: false, configurable: false, enumerable: false,
  });

  const listenNow = (event, handler) => {
    const name = String(event);
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = (payload) => handler(payload);
    set.add(entry);
    return () => {
      set.delete(entry);
      if (set.size === 0 && listeners.get(name) === set) listeners.delete(name);
    };
  };

  let downloads = 0;
  const deepFreeze = (o) => {
    for (const v of Object.values(o)) if (v && typeof v === 'object') deepFreeze(v);
    return Object.freeze(o);
  };

  const shell = deepFreeze({
    invoke: (cmd, args) => send(invokeHandler, cmd, args),
    listen: (event, handler) => Promise.resolve(listenNow(event, handler)),
    schemeUrl: (scheme, path) => {
      if (scheme !== 'photo' && scheme !== 'pmt') throw new Error('unknown scheme ' + scheme);
      return scheme + '://localhost/' + String(path);
    },
    dialog: {
      open: (o) => send(shellHandler, 'dialog.open', o || {}),
      save: (o) => send(shellHandler, 'dialog.save', o || {}),
      ask: (message, o) => send(shellHandler, 'dialog.ask', Object.assign({}, o || {}, { message: String(message) })),
    },
    process: {
      exit: (code) => send(shellHandler, 'process.exit', code === undefined ? {} : { code }).then(() => undefined),
      restart: () => send(shellHandler, 'process.restart', {}).then(() => undefined),
    },
    updater: {
      check: () => send(shellHandler, 'updater.check', {}),
      downloadAndInstall: (onEvent) => {
        const channel = 'updater:download:' + ++downloads;
        const stop = listenNow(channel, (e) => { if (onEvent) onEvent(e); });
        return send(shellHandler, 'updater.downloadAndInstall', { channel }).finally(stop);
      },
    },
  });

  Object.defineProperty(window, '__gasShell', {
    value: shell, writable: false, configurable: false, enumerable: false,
  });
})();
