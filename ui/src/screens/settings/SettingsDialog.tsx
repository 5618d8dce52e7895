import { useEffect, useState } from "react";

import { call } from "../../bridge/shell";
import { Button, Field, Modal, NumberInput, TabBar, TextInput } from "../../components/controls";
import { askConfirm } from "../../lib/askConfirm";
import type { DeviceProfile, Preferences, Requisites } from "../../lib/types";
import { useAppStore } from "../../store/appStore";
import { OfflineMapsDialog } from "../maps/OfflineMapsDialog";
import { SurveySettingsForm } from "./SurveySettingsForm";
import {
  REFUSED_DEFAULTS_NOTE,
  REFUSED_NOTE,
  clockLabel,
  displayOffsetFromHours,
  removeProfileQuestion,
  settingsRefused,
} from "./settingsLogic";

type Tab = "requisites" | "defaults" | "devices" | "other";

const tabs: [Tab, string][] = [
  ["requisites", "Реквизиты для акта"],
  ["defaults", "Пороги по умолчанию"],
  ["devices", "Приборы"],
  ["other", "Время и данные"],
];

const requisiteFields: { label: string; key: keyof Requisites; placeholder?: string; hint?: string; wide?: boolean }[] = [
  { label: "Организация-исполнитель", key: "organization", placeholder: "АО «Пример»", wide: true },
  { label: "Подразделение", key: "department", placeholder: "Служба диагностики" },
  { label: "Контакты", key: "contacts", placeholder: "телефон, почта" },
  { label: "Адрес", key: "address", wide: true },
  { label: "Исполнитель — ФИО", key: "executor_name", placeholder: "Фамилия И. О." },
  { label: "Исполнитель — должность", key: "executor_position", placeholder: "инженер" },
  { label: "Утверждает — ФИО", key: "approver_name", hint: "Если акт утверждает руководитель" },
  { label: "Утверждает — должность", key: "approver_position" },
];

export function SettingsDialog({ onClose }: { onClose: () => void }) {
  const prefs = useAppStore((s) => s.prefs);
  if (!prefs) return null;
  return <SettingsBody initial={prefs} onClose={onClose} />;
}

function SettingsBody({ initial, onClose }: { initial: Preferences; onClose: () => void }) {
  const savePrefs = useAppStore((s) => s.savePrefs);
  const [copy, setCopy] = useState<Preferences>(initial);
  const [tab, setTab] = useState<Tab>("requisites");
  const [mapsOpen, setMapsOpen] = useState(false);
  const [storePath, setStorePath] = useState("");
  const [zoneInvalid, setZoneInvalid] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    void call("store_location").then((r) => {
      if (live && r.ok) setStorePath(r.value);
    });
    return () => {
      live = false;
    };
  }, []);

  const defaultsRefused = settingsRefused(copy.default_settings);

  const save = async () => {
    setSaveError(null);
    if (await savePrefs(copy)) onClose();
    // The banner with the reason lies under this dialog, so it is repeated here.
    else setSaveError(useAppStore.getState().error);
  };

  const removeProfile = async (p: DeviceProfile) => {
    if (!(await askConfirm(removeProfileQuestion(p.name), "Удалить"))) return;
    setCopy((c) => ({ ...c, profiles: c.profiles.filter((q) => q.id !== p.id) }));
  };

  const setRequisite = (key: keyof Requisites, value: string) => setCopy((c) => ({ ...c, requisites: { ...c.requisites, [key]: value } }));

  return (
    <>
      <Modal
        title="Настройки"
        wide
        onClose={onClose}
        bodyClassName="min-h-[min(30rem,60vh)]"
        footer={
          <>
            {saveError ? <div className="mr-auto min-w-0 flex-1 whitespace-pre-wrap text-[12px] text-danger">{saveError}</div> : null}
            {defaultsRefused && !saveError ? (
              <div className="mr-auto min-w-0 flex-1 text-[12px] text-danger">
                {tab === "defaults" ? REFUSED_NOTE : REFUSED_DEFAULTS_NOTE}
              </div>
            ) : null}
            <Button onClick={onClose}>Отмена</Button>
            <Button kind="primary" disabled={zoneInvalid || defaultsRefused} onClick={() => void save()}>
              Сохранить
            </Button>
          </>
        }
      >
        <TabBar
          tabs={tabs}
          current={tab}
          className="-mt-1 mb-4"
          onChoose={(key) => {
            setTab(key);
            // The time field shows the stored value again when it comes back.
            setZoneInvalid(false);
          }}
        />

        {tab === "requisites" ? (
          <div>
            <p className="mb-3 text-[13px]">
              От чьего имени составляется акт. Заполняется один раз и подставляется во все акты; в конкретном акте поля можно поправить.
            </p>
            <div className="grid grid-cols-2 gap-3">
              {requisiteFields.map((f) => (
                <Field key={f.key} label={f.label} hint={f.hint} className={f.wide ? "col-span-2" : undefined}>
                  <TextInput
                    value={copy.requisites[f.key]}
                    placeholder={f.placeholder}
                    onChange={(e) => setRequisite(f.key, e.target.value)}
                  />
                </Field>
              ))}
            </div>
          </div>
        ) : null}

        {tab === "defaults" ? (
          <div>
            <p className="mb-3 text-[13px]">
              С этими настройками заводятся новые обследования. В уже созданных меняются на экране анализа.
            </p>
            <SurveySettingsForm value={copy.default_settings} onChange={(d) => setCopy((c) => ({ ...c, default_settings: d }))} />
          </div>
        ) : null}

        {tab === "devices" ? (
          <div>
            <p className="mb-3 text-[13px]">
              BLV BL-CH4 400 программа знает сама. Другие приборы появляются здесь, когда при загрузке вы сопоставляете столбцы их файлов.
            </p>
            {copy.profiles.length === 0 ? (
              <div className="text-[13px] text-ink-muted">Своих приборов пока нет.</div>
            ) : (
              <ul className="flex flex-col gap-2">
                {copy.profiles.map((p) => (
                  <li key={p.id} className="flex items-center gap-3 rounded-md border border-ink-line/70 px-3 py-2">
                    <div className="min-w-0 flex-1">
                      <div className="truncate text-[13px]" title={p.name}>
                        {p.name}
                      </div>
                      <div className="text-[11px] text-ink-muted">{clockLabel(p.utc_offset_minutes)}</div>
                    </div>
                    <Button kind="ghost" className="text-danger" onClick={() => void removeProfile(p)}>
                      Удалить
                    </Button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        ) : null}

        {tab === "other" ? (
          <div className="flex flex-col gap-4">
            <Field
              label="Показывать время по поясу, часов от всемирного"
              hint="Москва — 3. Часы прибора пересчитываются из его собственного пояса (у BLV — Пекин, UTC+8)."
              className="w-[320px]"
            >
              <NumberInput
                value={copy.display_utc_offset_minutes / 60}
                step={0.5}
                aria-invalid={zoneInvalid}
                onChange={(v) => {
                  const m = displayOffsetFromHours(v);
                  setZoneInvalid(m === null);
                  if (m !== null) setCopy((c) => ({ ...c, display_utc_offset_minutes: m }));
                }}
              />
              {zoneInvalid ? (
                <span className="text-[12px] text-danger">Допустимо от −23,98 до 23,98 часа: не больше 1439 минут в любую сторону.</span>
              ) : null}
            </Field>
            <div>
              <div className="text-[12px] font-medium">Где хранятся обследования</div>
              <div className="mt-1 rounded bg-ink-bg px-2 py-1 font-mono text-[12px] break-all" data-testid="store-path">
                {storePath}
              </div>
              <p className="mt-1 text-[11px] text-ink-muted">
                Обычные файлы: копии записей прибора, снимки и описание. Эту папку можно архивировать целиком.
              </p>
            </div>
            <div className="flex items-center gap-3">
              <Button onClick={() => setMapsOpen(true)}>Карты регионов…</Button>
              <span className="text-[12px] text-ink-muted">Подробные карты субъектов для работы без интернета.</span>
            </div>
          </div>
        ) : null}
      </Modal>
      {mapsOpen ? <OfflineMapsDialog onClose={() => setMapsOpen(false)} /> : null}
    </>
  );
}
