import { useState } from "react";
import { Button, Modal } from "../../components/controls";
import type { AnalysisSettings } from "../../lib/types";
import { SurveySettingsForm } from "../settings/SurveySettingsForm";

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
          <Button onClick={onClose}>Отмена</Button>
          <Button kind="primary" onClick={() => onApply(value, forNew)}>
            Применить
          </Button>
        </div>
      }
    >
      <SurveySettingsForm value={value} onChange={setValue} />
    </Modal>
  );
}
