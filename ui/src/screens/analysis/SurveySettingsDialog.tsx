import { useState } from "react";
import { Button, Modal } from "../../components/controls";
import type { AnalysisSettings } from "../../lib/types";
import { SurveySettingsForm } from "../settings/SurveySettingsForm";
import { REFUSED_NOTE, settingsRefused } from "../settings/settingsLogic";

export function SurveySettingsDialog({
  initial,
  onClose,
  onApply,
}: {
  initial: AnalysisSettings;
  onClose: () => void;
  onApply: (settings: AnalysisSettings, forNew: boolean) => void;
}) {
  const [value, setValue] = useState<AnalysisSettings>(() => structuredClone(initial));
  const [forNew, setForNew] = useState(false);
  const refused = settingsRefused(value);
  return (
    <Modal
      title="Пороги и фильтр обследования"
      wide
      onClose={onClose}
      footer={
        <div className="flex w-full items-center gap-2">
          <label className="mr-auto inline-flex items-center gap-1.5 text-[13px]">
            <input type="checkbox" checked={forNew} onChange={(e) => setForNew(e.target.checked)} />
            использовать и для новых обследований
          </label>
          {refused ? <span className="text-[12px] text-danger">{REFUSED_NOTE}</span> : null}
          <Button onClick={onClose}>Отмена</Button>
          <Button kind="primary" disabled={refused} onClick={() => onApply(value, forNew)}>
            Применить
          </Button>
        </div>
      }
    >
      <SurveySettingsForm value={value} onChange={setValue} />
    </Modal>
  );
}
