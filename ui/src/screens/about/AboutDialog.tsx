import { useEffect, useState } from "react";

import { call } from "../../bridge/shell";
import { CloseButton, Overlay, TabBar, useTopmostEscape } from "../../components/controls";
import { RIGHTS_HOLDER, SUPPORT_CONTACT } from "../../config";
import type { LegalNotices } from "../../lib/types";

type Tab = "about" | "eula" | "third_party";

const tabs: [Tab, string][] = [
  ["about", "О программе"],
  ["eula", "Соглашение"],
  ["third_party", "Сторонние компоненты"],
];

export function AboutDialog({ onClose }: { onClose: () => void }) {
  const [notices, setNotices] = useState<LegalNotices | null>(null);
  const [tab, setTab] = useState<Tab>("about");
  useTopmostEscape(onClose);

  useEffect(() => {
    let live = true;
    void call("legal_notices").then((r) => {
      if (live && r.ok) setNotices(r.value);
    });
    return () => {
      live = false;
    };
  }, []);

  return (
    <Overlay onPressOutside={onClose}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Calvetrum Gas"
        className="flex max-h-[min(80vh,640px)] w-full max-w-[42rem] flex-col overflow-hidden rounded-lg bg-white shadow-xl"
      >
        <div className="flex items-center gap-3 px-5 pt-3">
          <h2 className="flex-1 text-[15px] font-semibold text-brand">Calvetrum Gas</h2>
          <CloseButton onClick={onClose} />
        </div>
        <TabBar tabs={tabs} current={tab} onChoose={setTab} className="px-5" />
        <div className="min-h-0 flex-1 overflow-auto px-5 py-4">
          {tab === "about" ? (
            <div className="flex flex-col gap-4 text-[13px]">
              <dl className="grid grid-cols-[9rem_1fr] gap-x-4 gap-y-1.5">
                <dt className="text-ink-muted">Версия</dt>
                <dd>{notices ? notices.version : "…"}</dd>
                <dt className="text-ink-muted">Правообладатель</dt>
                <dd>{RIGHTS_HOLDER}</dd>
                <dt className="text-ink-muted">Поддержка</dt>
                <dd>{SUPPORT_CONTACT}</dd>
              </dl>
              <p>
                Обработка данных газоанализаторов с беспилотников: карта и график концентраций, поиск участков с повышенной концентрацией,
                хранение обследований и акт обследования.
              </p>
              <p>Вся обработка идёт на этом компьютере. Записи приборов, координаты, снимки и акты никуда не передаются.</p>
              <p className="text-[12px] text-ink-muted">
                Полные тексты соглашения и лицензий сторонних компонентов — на соседних вкладках. Те же файлы лежат внутри установленной
                программы.
              </p>
            </div>
          ) : notices ? (
            <div className="font-mono text-[12px] leading-relaxed whitespace-pre-wrap break-words">
              {tab === "eula" ? notices.eula : notices.third_party}
            </div>
          ) : (
            <div className="text-[12px] text-ink-muted">Загрузка…</div>
          )}
        </div>
      </div>
    </Overlay>
  );
}
