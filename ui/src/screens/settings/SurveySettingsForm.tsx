import { Field, NumberInput } from "../../components/controls";
import { SettingLabels, type SettingKey } from "../../lib/settingLabels";
import type { AnalysisSettings } from "../../lib/types";
import { settingsProblems, type SettingsField } from "./settingsLogic";

type Section = "levels" | "quality" | "hotspots";

interface FieldSpec {
  section: Section;
  key: SettingKey;
  hint?: string;
  allowEmpty: boolean;
  min: number;
  step?: number;
  store: (v: number | null) => number | null;
}

const asIs = (v: number | null) => v;
const rounded = (v: number | null) => (v === null ? null : Math.round(v));

const sections: { title: string; columns: number; note: string; fields: FieldSpec[] }[] = [
  {
    title: "Пороги концентрации, ppm·m",
    columns: 2,
    note: "Нормативных порогов для лазерных детекторов нет — задайте те, что приняты у вас или у заказчика.",
    fields: [
      {
        section: "levels",
        key: "elevated",
        hint: "Ниже — фон. С этого значения ищутся очаги.",
        allowEmpty: false,
        min: 1,
        store: asIs,
      },
      { section: "levels", key: "high", allowEmpty: false, min: 1, store: asIs },
    ],
  },
  {
    title: "Каким значениям верить",
    columns: 3,
    note: "При слабом отражении лазерный прибор выдаёт большие ложные значения — именно их отсекает порог силы сигнала. Записи дрона на земле — обычно проверка прибора по газовому мешку перед полётом, а не съёмка.",
    fields: [
      {
        section: "quality",
        key: "min_signal",
        hint: "Пусто — не проверять",
        allowEmpty: true,
        min: 0,
        store: asIs,
      },
      {
        section: "quality",
        key: "max_range",
        hint: "Пусто — не проверять",
        allowEmpty: true,
        min: 0,
        store: asIs,
      },
      {
        section: "quality",
        key: "min_satellites",
        hint: "Пусто — не проверять",
        allowEmpty: true,
        min: 0,
        store: rounded,
      },
      {
        section: "quality",
        key: "min_height",
        hint: "Ниже — дрон на земле. Пусто — не проверять",
        allowEmpty: true,
        min: 0,
        store: asIs,
      },
    ],
  },
  {
    title: "Поиск очагов",
    columns: 3,
    note: "Наклонный луч — когда лазер смотрел вбок и упёрся в землю дальше этого расстояния от дрона (считается по дальности и высоте). Газ тогда не под дроном: такие значения не идут на тепловую карту, а место источника ищется пересечением лучей с разных точек.",
    fields: [
      { section: "hotspots", key: "join_distance_m", allowEmpty: false, min: 1, store: asIs },
      {
        section: "hotspots",
        key: "min_points",
        allowEmpty: false,
        min: 1,
        store: (v) => Math.max(1, Math.round(v ?? 0)),
      },
      {
        section: "hotspots",
        key: "spike_ratio",
        hint: "0 — не искать выбросы",
        allowEmpty: false,
        min: 0,
        step: 0.5,
        store: asIs,
      },
      {
        section: "hotspots",
        key: "slant_offset_m",
        hint: "0 — считать все лучи отвесными",
        allowEmpty: false,
        min: 0,
        store: asIs,
      },
    ],
  },
];

const gridColumns: Record<number, string> = { 2: "grid-cols-2", 3: "grid-cols-3" };

// The form of one `AnalysisSettings`; every edit reports the whole record with that key changed.
// A value the settings cannot take is named under its field; the owner refuses to apply it.
export function SurveySettingsForm({ value, onChange }: { value: AnalysisSettings; onChange: (v: AnalysisSettings) => void }) {
  const problems = settingsProblems(value);
  const read = (f: FieldSpec) => (value[f.section] as unknown as Record<string, number | null>)[f.key] ?? null;
  const write = (f: FieldSpec, v: number | null) =>
    onChange({ ...value, [f.section]: { ...value[f.section], [f.key]: f.store(v) } } as AnalysisSettings);

  return (
    <div className="flex flex-col gap-5">
      {sections.map((s) => (
        <section key={s.title}>
          <h3 className="mb-2 text-[14px] font-semibold text-ink">{s.title}</h3>
          <div className={`grid gap-3 ${gridColumns[s.columns]}`}>
            {s.fields.map((f) => {
              const problem = problems[f.key as SettingsField];
              return (
                <Field key={f.key} label={SettingLabels[f.key]} hint={f.hint}>
                  <NumberInput
                    value={read(f)}
                    min={f.min}
                    step={f.step}
                    allowEmpty={f.allowEmpty}
                    aria-invalid={problem !== undefined}
                    onChange={(v) => write(f, v)}
                  />
                  {problem ? <span className="text-[12px] text-danger">{problem}</span> : null}
                </Field>
              );
            })}
          </div>
          <p className="mt-2 text-[11px] leading-snug text-ink-muted">{s.note}</p>
        </section>
      ))}
    </div>
  );
}
