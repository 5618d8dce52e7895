import type { ReactNode } from "react";

import { Button, Field, Modal, NumberInput, TextInput, cx, inputStyle } from "../../components/controls";
import type { DatumName, TrackOptions } from "../../lib/types";
import { crsOptions, crsReady, type CrsForm, type CrsKind } from "./routeFiles";

export function CrsDialog({
  path,
  message,
  error,
  busy,
  form,
  onForm,
  onClose,
  onApply,
}: {
  form: CrsForm;
  onForm: (f: CrsForm) => void;
  path: string;
  message: string;
  error: string | null;
  busy: boolean;
  onClose: () => void;
  onApply: (o: TrackOptions) => void;
}) {
  const put = (p: Partial<CrsForm>) => onForm({ ...form, ...p });

  const choice = (kind: CrsKind, label: string, body?: ReactNode) => (
    <div className={cx("rounded-md border px-3 py-2", form.kind === kind ? "border-brand-accent bg-brand-tint/25" : "border-ink-line/60")}>
      <label className="flex cursor-pointer items-center gap-2 text-[13px]">
        <input type="radio" name="crs-kind" checked={form.kind === kind} onChange={() => put({ kind })} />
        {label}
      </label>
      {form.kind === kind && body ? <div className="mt-2 pl-6">{body}</div> : null}
    </div>
  );

  return (
    <Modal
      title="Система координат схемы"
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Отмена</Button>
          <Button kind="primary" disabled={!crsReady(form) || busy} onClick={() => onApply(crsOptions(form))}>
            Загрузить
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <p className="whitespace-pre-wrap text-[13px]">{message}</p>
        <div className="truncate font-mono text-[11px] text-ink-muted" title={path}>
          {path}
        </div>
        {choice(
          "gauss_kruger",
          "Зона Гаусса — Крюгера",
          <div className="grid grid-cols-2 gap-3">
            <Field label="Система">
              <select className={inputStyle} value={form.datum} onChange={(e) => put({ datum: e.target.value as DatumName })}>
                <option value="sk42">СК-42</option>
                <option value="sk95">СК-95</option>
                <option value="gsk2011">ГСК-2011</option>
              </select>
            </Field>
            <Field label="Зона" hint="Пусто — по координатам">
              <NumberInput value={form.zone} min={1} allowEmpty onChange={(zone) => put({ zone })} />
            </Field>
          </div>,
        )}
        {choice(
          "proj",
          "Местная система (МСК) — строка PROJ",
          <TextInput
            className="font-mono text-[12px]"
            value={form.definition}
            placeholder="+proj=tmerc +lat_0=0 +lon_0=38.48333 +k=1 +x_0=2250000 +y_0=-5712900.566 +ellps=krass +towgs84=23.57,-140.95,-79.8,0,0.35,0.79,-0.22"
            onChange={(e) => put({ definition: e.target.value })}
          />,
        )}
        {choice("wgs84", "Широта и долгота WGS-84")}
        <label className="flex cursor-pointer items-center gap-2 text-[13px]">
          <input type="checkbox" checked={form.swapAxes} onChange={(e) => put({ swapAxes: e.target.checked })} />X в файле — северная
          координата (поменять оси местами)
        </label>
        {error ? <div className="whitespace-pre-wrap text-[13px] text-danger">{error}</div> : null}
      </div>
    </Modal>
  );
}
