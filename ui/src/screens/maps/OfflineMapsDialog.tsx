import { useMemo, useState } from "react";
import { Button, Overlay, PlainText, TextInput, useTopmostEscape } from "../../components/controls";
import { dialogs } from "../../bridge/shell";
import { formatMapSize, useOfflineMaps, type CatalogRegion, type OfflineMaps } from "./mapsState";

export const FederalDistricts = [
  "Центральный",
  "Северо-Западный",
  "Южный",
  "Северо-Кавказский",
  "Приволжский",
  "Уральский",
  "Сибирский",
  "Дальневосточный",
];

export function groupRegions(regions: CatalogRegion[], search: string): [string, CatalogRegion[]][] {
  const q = search.trim().toLowerCase();
  const groups = new Map<string, CatalogRegion[]>();
  for (const r of regions) {
    if (!r.name.toLowerCase().includes(q)) continue;
    const g = groups.get(r.district);
    if (g) g.push(r);
    else groups.set(r.district, [r]);
  }
  // Map keeps first-seen order, and sort is stable: equal positions keep it.
  return [...groups.entries()].sort((a, b) => FederalDistricts.indexOf(a[0]) - FederalDistricts.indexOf(b[0]));
}

function RegionRow({ region, maps, installed }: { region: CatalogRegion; maps: OfflineMaps; installed: boolean }) {
  const running = !!maps.state?.downloading.includes(region.id);
  const p = maps.progress[region.id];
  const pct = p && p.total > 0 ? Math.min(100, (p.received / p.total) * 100) : 0;
  return (
    <div className="flex items-center gap-2 px-3 py-1.5 text-[13px]" data-region={region.id}>
      <div className="min-w-0 flex-1">
        <div className="truncate">{region.name}</div>
        {running ? (
          <div className="mt-1 h-1.5 rounded-full bg-brand-tint">
            <div className="h-1.5 rounded-full bg-brand-accent transition-[width]" style={{ width: `${pct}%` }} data-testid="bar" />
          </div>
        ) : null}
      </div>
      <div className="w-24 text-right text-[11px] text-ink-muted">
        {running && p ? `${formatMapSize(p.received)} / ${formatMapSize(region.size)}` : formatMapSize(region.size)}
      </div>
      <div className="flex w-24 items-center justify-end gap-1">
        {running ? (
          <Button className="!px-2 !py-0.5" onClick={() => maps.cancel(region.id)}>
            Остановить
          </Button>
        ) : installed ? (
          <>
            <span className="text-[#2E9E6A]">✓</span>
            <Button className="!px-2 !py-0.5" onClick={() => void maps.remove(region.id)}>
              Удалить
            </Button>
          </>
        ) : (
          <button type="button" className="font-semibold text-brand-accent" onClick={() => void maps.download(region.id)}>
            Скачать
          </button>
        )}
      </div>
    </div>
  );
}

// The offline maps dialog. It sits above every other dialog, and Escape does not close it.
export function OfflineMapsDialog({ onClose }: { onClose: () => void }) {
  useTopmostEscape(null);
  const maps = useOfflineMaps();
  const [search, setSearch] = useState("");
  const [overrides, setOverrides] = useState<Record<string, boolean>>({});
  const [busy, setBusy] = useState(false);
  const st = maps.state;
  const groups = useMemo(() => groupRegions(st?.catalog.regions ?? [], search), [st, search]);
  const installedIds = new Set(st?.installed.map((m) => m.id) ?? []);
  const catalogIds = new Set(st?.catalog.regions.map((r) => r.id) ?? []);
  const others = st?.installed.filter((m) => !catalogIds.has(m.id)) ?? [];
  const total = st?.installed.reduce((n, m) => n + m.size, 0) ?? 0;

  const importFiles = async () => {
    const paths = await dialogs.openFiles("Карты для установки", [{ name: "Карты PMTiles", extensions: ["pmtiles", "PMTILES"] }], true);
    if (!paths || paths.length === 0) return;
    setBusy(true);
    try {
      await maps.importFiles(paths);
    } finally {
      setBusy(false);
    }
  };
  const refresh = async () => {
    setBusy(true);
    try {
      await maps.refreshCatalog();
    } finally {
      setBusy(false);
    }
  };

  return (
    <Overlay onPressOutside={onClose} className="z-[60]">
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Офлайн-карты"
        className="flex max-h-full w-full max-w-[672px] flex-col rounded-lg bg-white shadow-xl"
      >
        <div className="flex items-start gap-3 px-5 pt-4">
          <div className="flex-1">
            <h2 className="text-[15px] font-bold text-brand">Офлайн-карты</h2>
            <p className="mt-1 text-[12px] text-ink-muted">
              Обзорная карта России и СНГ встроена в программу. Подробная карта — дороги, здания, реки — ставится по субъектам: скачайте с
              сервера Calvetrum или установите файлы с флешки.
            </p>
          </div>
          <button type="button" aria-label="Закрыть" className="text-[18px] text-ink-muted hover:text-ink" onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="flex flex-wrap items-center gap-2 px-5 py-3">
          <TextInput
            className="min-w-[160px] flex-1"
            placeholder="Найти субъект"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
          />
          <Button disabled={busy} onClick={() => void importFiles()}>
            Установить из файлов…
          </Button>
          <Button disabled={busy} title="Получить свежий перечень карт с сервера" onClick={() => void refresh()}>
            Обновить перечень
          </Button>
        </div>
        {maps.error ? (
          <div className="mx-5 mb-2 flex items-start gap-2 rounded border-l-4 border-danger bg-danger/5 px-3 py-2 text-[12px]" role="alert">
            <PlainText text={maps.error} className="flex-1" />
            <button type="button" aria-label="Скрыть ошибку" onClick={maps.clearError}>
              ✕
            </button>
          </div>
        ) : null}
        <div className="min-h-0 flex-1 overflow-y-auto px-5 pb-2">
          {groups.length === 0 ? (
            <p className="py-6 text-center text-[13px] text-ink-muted">
              {search !== "" ? "Ничего не найдено." : "Перечень карт пуст — нажмите «Обновить перечень»."}
            </p>
          ) : null}
          {groups.map(([district, regions]) => {
            const k = regions.filter((r) => installedIds.has(r.id)).length;
            const open = overrides[district] ?? (search !== "" || k > 0);
            return (
              <div key={district} className="mb-2 rounded border border-ink-line">
                <button
                  type="button"
                  className="flex w-full items-center px-3 py-2 text-left text-[13px] font-semibold"
                  onClick={() => setOverrides((o) => ({ ...o, [district]: !open }))}
                >
                  <span className="flex-1">
                    {open ? "▾" : "▸"} {district} федеральный округ
                  </span>
                  <span className="text-[11px] font-normal text-ink-muted">
                    {k > 0 ? `установлено ${k} из ${regions.length}` : regions.length}
                  </span>
                </button>
                {open ? (
                  <div className="divide-y divide-ink-line/60 border-t border-ink-line">
                    {regions.map((r) => (
                      <RegionRow key={r.id} region={r} maps={maps} installed={installedIds.has(r.id)} />
                    ))}
                  </div>
                ) : null}
              </div>
            );
          })}
          {others.length > 0 ? (
            <div className="mb-2 rounded border border-ink-line">
              <div className="px-3 py-2 text-[13px] font-semibold">Другие карты</div>
              {others.map((m) => (
                <div key={m.id} className="flex items-center gap-2 border-t border-ink-line px-3 py-1.5 text-[13px]" data-region={m.id}>
                  <span className="flex-1 truncate" title={m.id}>
                    {m.id}
                  </span>
                  <span className="text-[11px] text-ink-muted">{formatMapSize(m.size)}</span>
                  <Button className="!px-2 !py-0.5" onClick={() => void maps.remove(m.id)}>
                    Удалить
                  </Button>
                </div>
              ))}
            </div>
          ) : null}
        </div>
        <div className="flex flex-wrap gap-x-4 px-5 py-3 text-[11px] text-ink-muted">
          <span className="min-w-0 flex-1 truncate whitespace-nowrap" title={st?.folder}>
            Папка карт: {st?.folder ?? ""}
          </span>
          <span>Установлено: {formatMapSize(total)} · © участники OpenStreetMap</span>
        </div>
      </div>
    </Overlay>
  );
}
