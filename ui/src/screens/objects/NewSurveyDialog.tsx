import { useState } from "react";

import { call } from "../../bridge/shell";
import { Button, Field, Modal, TextInput } from "../../components/controls";
import type { SiteObject, Survey } from "../../lib/types";
import { localToday } from "./localToday";

export function NewSurveyDialog({ site, onClose, onCreated }: { site: SiteObject; onClose: () => void; onCreated: (s: Survey) => void }) {
  const [date, setDate] = useState(localToday());
  const [title, setTitle] = useState("");
  const [error, setError] = useState<string | null>(null);

  const create = async () => {
    const r = await call("survey_create", { objectId: site.id, date, title });
    if (r.ok) onCreated(r.value);
    else setError(r.error);
  };

  return (
    <Modal
      title={`Новое обследование — ${site.name}`}
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Отмена</Button>
          <Button kind="primary" disabled={date === ""} onClick={() => void create()}>
            Создать и загрузить данные
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <Field label="Дата обследования">
          <TextInput type="date" value={date} onChange={(e) => setDate(e.target.value)} className="w-44" />
        </Field>
        <Field label="Название" hint="Необязательно: «плановое», «повторное после ремонта».">
          <TextInput value={title} onChange={(e) => setTitle(e.target.value)} />
        </Field>
        {error ? <div className="whitespace-pre-wrap text-[13px] text-danger">{error}</div> : null}
      </div>
    </Modal>
  );
}
