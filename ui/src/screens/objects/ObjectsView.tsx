import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";

import { call } from "../../bridge/shell";
import { Button, Card, Field, TextInput } from "../../components/controls";
import { VirtualList } from "../../components/VirtualList";
import { askConfirm } from "../../lib/askConfirm";
import { formatDate } from "../../lib/format";
import { RequestGate } from "../../lib/requests";
import type { ObjectEntry, SiteObject, Survey, SurveyBrief } from "../../lib/types";
import { useAppStore } from "../../store/appStore";
import { NewSurveyDialog } from "./NewSurveyDialog";
import { ObjectDialog } from "./ObjectDialog";
import { SEARCH_FROM, deleteSiteQuestion, deleteSurveyQuestion, matchesSearch, siteSubtitle } from "./objectsLogic";
import { RoutePanel } from "./RoutePanel";

// Height of a site card before it is measured: heading, route strip and survey rows.
const estimateCard = (e: ObjectEntry) => 150 + (e.surveys.length ? 34 + e.surveys.length * 37 : 20);
const entryKey = (e: ObjectEntry) => e.object.id;

export function ObjectsView() {
  const setError = useAppStore((s) => s.setError);
  const openSurvey = useAppStore((s) => s.openSurvey);
  const [list, setList] = useState<ObjectEntry[] | null>(null);
  const [newName, setNewName] = useState("");
  const [editing, setEditing] = useState<SiteObject | null>(null);
  const [surveyFor, setSurveyFor] = useState<SiteObject | null>(null);
  const [search, setSearch] = useState("");
  const gate = useRef(new RequestGate());

  const reload = useCallback(async () => {
    const ticket = gate.current.next();
    const r = await call("objects_list");
    if (!gate.current.isCurrent(ticket)) return;
    if (r.ok) setList(r.value);
    else setError(r.error);
  }, [setError]);

  useEffect(() => {
    // eslint-disable-next-line react-hooks/set-state-in-effect -- the list is set when the core's answer arrives, after the effect
    void reload();
  }, [reload]);

  const searchShown = !!list && list.length >= SEARCH_FROM;
  // A hidden search field must not keep filtering: the sites would look lost.
  if (!searchShown && search !== "") setSearch("");

  const shown = useMemo(() => (list ?? []).filter((e) => matchesSearch(e, search)), [list, search]);

  const create = async () => {
    if (newName.trim() === "") return;
    const r = await call("object_create", { name: newName });
    if (!r.ok) {
      setError(r.error);
      return;
    }
    setNewName("");
    void reload();
    setSurveyFor(r.value);
  };

  // One set of handlers for every card, so that a card is drawn again only when its own
  // entry changes (the list mounts and unmounts cards while scrolling).
  const actions = useMemo<CardActions>(
    () => ({
      newSurvey: (e) => setSurveyFor(e.object),
      edit: (e) => setEditing(e.object),
      async remove(entry) {
        if (!(await askConfirm(deleteSiteQuestion(entry), "Удалить"))) return;
        const r = await call("object_delete", { id: entry.object.id });
        if (!r.ok) setError(r.error);
        else void reload();
      },
      open: (e, s) => void openSurvey(e.object.id, s.id, s.flights > 0 ? "analysis" : "data"),
      async removeSurvey(entry, s) {
        if (!(await askConfirm(deleteSurveyQuestion(s.date), "Удалить"))) return;
        const r = await call("survey_delete", { objectId: entry.object.id, surveyId: s.id });
        if (!r.ok) setError(r.error);
        else void reload();
      },
    }),
    [openSurvey, reload, setError],
  );
  const renderCard = useCallback((entry: ObjectEntry) => <SiteCard entry={entry} actions={actions} />, [actions]);

  return (
    <div className="flex flex-col gap-4">
      <Card>
        <div className="flex flex-wrap items-end gap-3">
          <Field label="Новый объект" className="min-w-[18rem] flex-[2]">
            <TextInput
              value={newName}
              placeholder="Например: газопровод Колпино — Ям-Ижора, км 3–7"
              onChange={(e) => setNewName(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") void create();
              }}
            />
          </Field>
          <Button kind="primary" disabled={newName.trim() === ""} onClick={() => void create()}>
            Создать объект
          </Button>
          {searchShown ? (
            <Field label="Поиск" className="min-w-[12rem] flex-1">
              <TextInput value={search} placeholder="название, адрес" onChange={(e) => setSearch(e.target.value)} />
            </Field>
          ) : null}
        </div>
      </Card>

      {list === null ? (
        <div className="text-[13px] text-ink-muted">Загрузка…</div>
      ) : list.length === 0 ? (
        <Card>
          <h2 className="text-[16px] font-semibold text-brand">Объектов пока нет</h2>
          <p className="mt-1.5 max-w-[44rem] text-[13px] text-ink">
            Объект — то, что обследуется не один раз: газопровод, площадка, полигон. Создайте объект, затем обследование и загрузите в него
            папку с карты памяти прибора.
          </p>
        </Card>
      ) : (
        <VirtualList items={shown} itemKey={entryKey} estimate={estimateCard} render={renderCard} />
      )}

      {editing ? (
        <ObjectDialog
          site={editing}
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            void reload();
          }}
        />
      ) : null}
      {surveyFor ? (
        <NewSurveyDialog
          site={surveyFor}
          onClose={() => setSurveyFor(null)}
          onCreated={(s: Survey) => {
            setSurveyFor(null);
            void openSurvey(s.object_id, s.id, "data");
          }}
        />
      ) : null}
    </div>
  );
}

interface CardActions {
  newSurvey(e: ObjectEntry): void;
  edit(e: ObjectEntry): void;
  remove(e: ObjectEntry): Promise<void>;
  open(e: ObjectEntry, s: SurveyBrief): void;
  removeSurvey(e: ObjectEntry, s: SurveyBrief): Promise<void>;
}

const SiteCard = memo(function SiteCard({ entry, actions }: { entry: ObjectEntry; actions: CardActions }) {
  const o = entry.object;
  const subtitle = siteSubtitle(entry);
  return (
    <Card className="pb-4">
      <div className="flex items-start gap-4" data-testid="site-card">
        <div className="min-w-0 flex-1">
          <h3 className="truncate text-[16px] font-semibold text-brand" title={o.name}>
            {o.name}
          </h3>
          <div className="truncate text-[12px] text-ink-muted" title={subtitle}>
            {subtitle}
          </div>
        </div>
        <div className="flex shrink-0 gap-2">
          <Button kind="primary" onClick={() => actions.newSurvey(entry)}>
            Новое обследование
          </Button>
          <Button onClick={() => actions.edit(entry)}>Изменить</Button>
          <Button kind="danger" onClick={() => void actions.remove(entry)}>
            Удалить
          </Button>
        </div>
      </div>
      <div className="mt-2.5">
        <RoutePanel objectId={o.id} />
      </div>
      {entry.surveys.length === 0 ? (
        <div className="mt-3 text-[13px] text-ink-muted">Обследований пока нет.</div>
      ) : (
        <table className="mt-3 w-full table-fixed border-collapse text-[13px]">
          <colgroup>
            <col className="w-[7.5rem]" />
            <col />
            <col className="w-[5.5rem]" />
            <col className="w-[5.5rem]" />
            <col className="w-[11rem]" />
          </colgroup>
          <thead>
            <tr className="border-b border-ink-line/60 text-left text-[11px] font-medium text-ink-muted">
              <th className="py-1.5 pr-3 font-medium">Дата</th>
              <th className="py-1.5 pr-3 font-medium">Обследование</th>
              <th className="py-1.5 pr-3 text-right font-medium">Полётов</th>
              <th className="py-1.5 pr-3 text-right font-medium">Снимков</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {entry.surveys.map((s) => (
              <tr key={s.id} className="border-b border-ink-line/30 last:border-b-0">
                <td className="py-1 pr-3 tabular-nums">{formatDate(s.date)}</td>
                <td className="truncate py-1 pr-3" title={s.title || undefined}>
                  {s.title ? s.title : <span className="text-ink-muted">без названия</span>}
                </td>
                <td className="py-1 pr-3 text-right tabular-nums">{s.flights}</td>
                <td className="py-1 pr-3 text-right tabular-nums">{s.photos}</td>
                <td className="py-1 text-right whitespace-nowrap">
                  <Button kind="ghost" className="px-2 py-1" onClick={() => actions.open(entry, s)}>
                    Открыть
                  </Button>
                  <Button kind="ghost" className="px-2 py-1 text-danger" onClick={() => void actions.removeSurvey(entry, s)}>
                    Удалить
                  </Button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </Card>
  );
});
