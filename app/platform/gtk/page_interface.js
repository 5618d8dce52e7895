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

  // A reply that is a number names an answer that comes by calls of its own: a large
  // answer's text (its first piece just before the reply) or an answer that was not ready when
  // the message was replied to (a dialog, a long command), which comes after it. A large text
  // comes in pieces (__gasShellPiece) before its last one (__gasShellAnswer); each piece goes
  // to the message's reader as soon as the reply has named it, so that a reader that keeps
  // only part of the answer never holds the whole.
  const answers = new Map();  // number -> { pieces, reader, done, failure, resolve, reject }
  const entryOf = (token) => {
    let entry = answers.get(token);
    if (!entry) {
      entry = { pieces: [], reader: null, done: false, failure: null };
      answers.set(token, entry);
      // Answers to an earlier page of this window find nobody waiting; keep only a few.
      if (answers.size > 64) {
        for (const [t, e] of answers) {
          if (!e.reader) {
            answers.delete(t);
            break;
          }
        }
      }
    }
    return entry;
  };
  // The default reader: the whole text, parsed.
  const wholeText = () => {
    const parts = [];
    return {
      piece: (text) => { parts.push(text); },
      end: () => parse(parts.length === 1 ? parts[0] : parts.join('')),
    };
  };
  const feed = (entry, text) => {
    if (entry.failure !== null) return;
    try {
      entry.reader.piece(text);
    } catch (e) {
      entry.failure = e;
    }
  };
  const finish = (token, entry) => {
    answers.delete(token);
    if (entry.failure !== null) {
      entry.reject(entry.failure instanceof Error ? entry.failure : new Error(String(entry.failure)));
      return;
    }
    try {
      entry.resolve(entry.reader.end());
    } catch (e) {
      entry.reject(e);
    }
  };
  const arrive = (token, text, last, failure) => {
    const entry = entryOf(token);
    if (failure !== null) {
      entry.failure = failure;
      entry.pieces = [];
    } else if (entry.reader) {
      feed(entry, text);
    } else {
      entry.pieces.push(text);
    }
    if (!last) return;
    entry.done = true;
    if (entry.reader) finish(token, entry);
  };
  Object.defineProperty(window, '__gasShellPiece', {
    value: (token, text) => arrive(token, text, false, null),
    writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, '__gasShellAnswer', {
    value: (token, text) => arrive(token, text, true, null),
    writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, '__gasShellFailure', {
    value: (token, message) => arrive(token, null, true, new Error(String(message))),
    writable: false, configurable: false, enumerable: false,
  });
  const answerOf = (answer, reader) => {
    if (typeof answer !== 'number') {
      reader.piece(answer);
      return reader.end();
    }
    // Replies come in the order of their messages, so an answer still unclaimed with a lower
    // number than this one's is for an earlier page: let go of what it holds.
    for (const [t, e] of answers) if (t < answer && !e.reader) answers.delete(t);
    const entry = entryOf(answer);
    return new Promise((resolve, reject) => {
      Object.assign(entry, { reader, resolve, reject });
      const held = entry.pieces;
      entry.pieces = [];
      for (const text of held) feed(entry, text);
      if (entry.done) finish(answer, entry);
    });
  };

  // What turns an answer's text into its value: handed the text's pieces in order, then asked
  // for the value.
  const readerOf = (reader) => {
    if (reader === undefined) return wholeText();
    if (!reader || typeof reader.piece !== 'function' || typeof reader.end !== 'function') {
      throw new TypeError('a reader has the methods piece and end');
    }
    return reader;
  };
  const send = (handler, name, args, reader) => {
    let text;
    let read;
    try {
      read = readerOf(reader);
      text = stringify({ name: String(name), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(e);
    }
    return handler.postMessage(text).then((answer) => answerOf(answer, read));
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
    // Any shell operation by its name, for the scripts a self-test adds to the page. The page
    // could post the same message itself; this also collects an answer that comes later.
    call: (name, args) => send(shellHandler, name, args),
    invokeRead: (cmd, args, reader) => send(invokeHandler, cmd, args, reader),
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
