// The page interface of the test-only host: the same shape as the desktop shell's, carried
// over HTTP to the host that served the page. Commands go to /__invoke, events come from
// one Server-Sent Events stream, dialogs are answered from a queue the test fills (or, when
// it is empty, by the browser's own prompt and confirm boxes).
(() => {
  "use strict";
  const post = async (url, body) => {
    const r = await fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
    if (!r.ok) throw new Error("devhost: HTTP " + r.status + " for " + url);
    return r.json();
  };
  const listeners = new Map();
  let stream = null;
  const openStream = () => {
    if (stream) return stream;
    stream = new Promise((resolve) => {
      const source = new EventSource("/__events");
      source.onmessage = (m) => {
        let e;
        try { e = JSON.parse(m.data); } catch { return; }
        for (const h of [...(listeners.get(e.event) || [])]) h(e.payload);
      };
      source.onopen = () => resolve(source);
    });
    return stream;
  };
  const dialog = async (op, options, fallback) => {
    const r = await post("/__shell/dialog", { op, options });
    return "answer" in r ? r.answer : fallback();
  };
  const shell = {
    invoke: async (cmd, args) => {
      const r = await post("/__invoke", { cmd, args: args === undefined ? {} : args });
      if ("err" in r) throw new Error(r.err);
      return r.ok;
    },
    // The host replies {"ok":TEXT} with the answer's text as the core gave it: the reader is
    // handed that text as it streams in, without the wrapping around it.
    invokeRead: async (cmd, args, reader) => {
      const r = await fetch("/__invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ cmd, args: args === undefined ? {} : args }),
      });
      if (!r.ok) throw new Error("devhost: HTTP " + r.status + " for /__invoke");
      const stream = r.body.pipeThrough(new TextDecoderStream()).getReader();
      const lead = '{"ok":';
      let head = "";
      let failed = null;
      let held = "";  // the last character seen, which may be the wrapping's end
      for (;;) {
        const { value, done } = await stream.read();
        if (done) break;
        let text = value;
        if (failed !== null) {
          failed += text;
          continue;
        }
        if (head.length < lead.length) {
          const take = lead.length - head.length;
          head += text.slice(0, take);
          text = text.slice(take);
          if (head.length < lead.length) continue;
          if (head !== lead) {
            failed = head + text;
            continue;
          }
        }
        if (text === "") continue;
        const all = held + text;
        if (all.length > 1) reader.piece(all.slice(0, -1));
        held = all.slice(-1);
      }
      if (failed !== null) throw new Error(JSON.parse(failed).err);
      return reader.end();
    },
    listen: async (event, handler) => {
      await openStream();
      if (!listeners.has(event)) listeners.set(event, new Set());
      const set = listeners.get(event);
      const own = (p) => handler(p);
      set.add(own);
      return () => { set.delete(own); };
    },
    schemeUrl: (scheme, path) => location.origin + "/__scheme/" + scheme + "/" + path,
    dialog: Object.freeze({
      open: (o) => dialog("open", o || {}, () => {
        const p = window.prompt((o && o.title) || "Путь");
        return p ? p.split("\n").filter(Boolean) : null;
      }),
      save: (o) => dialog("save", o || {}, () => window.prompt((o && o.title) || "Путь", (o && o.defaultPath) || "") || null),
      ask: (message, o) => dialog("ask", { message, ...(o || {}) }, () => window.confirm(message)),
    }),
    process: Object.freeze({
      exit: async (code) => { await post("/__shell/process", { op: "exit", code: code === undefined ? 0 : code }); },
      restart: async () => { await post("/__shell/process", { op: "restart" }); },
    }),
    updater: Object.freeze({
      check: async () => null,
      downloadAndInstall: async () => { throw new Error("no update is offered by the test host"); },
    }),
  };
  Object.defineProperty(window, "__gasShell", { value: Object.freeze(shell), writable: false, configurable: false });
})();
