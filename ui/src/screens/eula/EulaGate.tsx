import { useEffect, useEffectEvent, useLayoutEffect, useRef, useState } from "react";

import { call, processControl } from "../../bridge/shell";
import { BrandHeader, Button } from "../../components/controls";
import type { EulaState } from "../../lib/types";

export const READ_SLACK_PX = 24;

export function scrolledToEnd(box: { scrollTop: number; clientHeight: number; scrollHeight: number }): boolean {
  return box.scrollTop + box.clientHeight >= box.scrollHeight - READ_SLACK_PX;
}

export function EulaGate({ onAccepted }: { onAccepted: () => void }) {
  const [state, setState] = useState<EulaState | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [read, setRead] = useState(false);
  const [accepting, setAccepting] = useState(false);
  const [acceptError, setAcceptError] = useState<string | null>(null);
  const box = useRef<HTMLDivElement>(null);
  const accepted = useEffectEvent(onAccepted);

  useEffect(() => {
    let live = true;
    void call("eula_state").then((r) => {
      if (!live) return;
      if (!r.ok) {
        setLoadError(r.error);
        return;
      }
      setState(r.value);
      if (r.value.accepted) accepted();
    });
    return () => {
      live = false;
    };
  }, []);

  // A text that fits without scrolling counts as read at once.
  useLayoutEffect(() => {
    const el = box.current;
    if (el && el.scrollHeight <= el.clientHeight) setRead(true);
  }, [state]);

  if (!state || state.accepted) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-2 text-[12px] text-ink-muted">
        <div>Загрузка…</div>
        {loadError ? <div className="max-w-[40rem] whitespace-pre-wrap text-center text-danger">{loadError}</div> : null}
      </div>
    );
  }

  const accept = async () => {
    setAccepting(true);
    setAcceptError(null);
    const r = await call("eula_accept");
    setAccepting(false);
    if (r.ok) onAccepted();
    else setAcceptError(r.error);
  };

  return (
    <div className="flex h-full flex-col">
      <BrandHeader title="Лицензионное соглашение" line="Прочитайте перед началом работы" />
      <div className="flex min-h-0 flex-1 flex-col items-center px-6 py-5">
        <div className="flex min-h-0 w-full max-w-[48rem] flex-1 flex-col gap-3">
          <div
            ref={box}
            data-testid="eula-text"
            onScroll={(e) => {
              if (scrolledToEnd(e.currentTarget)) setRead(true);
            }}
            className="min-h-0 flex-1 overflow-auto rounded-lg border border-ink-line/70 bg-white px-6 py-5 font-mono text-[12px] leading-relaxed whitespace-pre-wrap break-words"
          >
            {state.text}
          </div>
          <div className="flex flex-wrap items-center gap-3">
            <span className="min-w-0 flex-1 text-[12px] text-ink-muted">
              {read ? "Продолжая, вы принимаете условия соглашения." : "Пролистайте текст до конца, чтобы продолжить."}
            </span>
            <Button onClick={() => void processControl.exit(0)}>Не принимаю</Button>
            <Button kind="primary" disabled={!read || accepting} onClick={() => void accept()}>
              Принимаю
            </Button>
          </div>
          {acceptError ? <div className="whitespace-pre-wrap text-[12px] text-danger">{acceptError}</div> : null}
        </div>
      </div>
    </div>
  );
}
