import { useState } from "react";

import { call } from "../../bridge/shell";
import { Button, Field, Modal, TextInput, inputStyle } from "../../components/controls";
import type { SiteObject } from "../../lib/types";

export function ObjectDialog({ site, onClose, onSaved }: { site: SiteObject; onClose: () => void; onSaved: () => void }) {
  const [copy, setCopy] = useState<SiteObject>({ ...site });
  const [error, setError] = useState<string | null>(null);
  const edit = (key: "name" | "location" | "owner" | "notes", value: string) => setCopy((c) => ({ ...c, [key]: value }));

  const save = async () => {
    const r = await call("object_save", { object: copy });
    if (r.ok) onSaved();
    else setError(r.error);
  };

  return (
    <Modal
      title="Объект"
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Отмена</Button>
          <Button kind="primary" onClick={() => void save()}>
            Сохранить
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <Field label="Название">
          <TextInput value={copy.name} onChange={(e) => edit("name", e.target.value)} autoFocus />
        </Field>
        <Field label="Местоположение" hint="Адрес, район, километр трассы — попадёт в акт.">
          <TextInput value={copy.location} onChange={(e) => edit("location", e.target.value)} />
        </Field>
        <Field label="Владелец или эксплуатирующая организация">
          <TextInput value={copy.owner} onChange={(e) => edit("owner", e.target.value)} />
        </Field>
        <Field label="Заметки">
          <textarea className={`${inputStyle} min-h-[80px] resize-y`} value={copy.notes} onChange={(e) => edit("notes", e.target.value)} />
        </Field>
        {error ? <div className="whitespace-pre-wrap text-[13px] text-danger">{error}</div> : null}
      </div>
    </Modal>
  );
}
