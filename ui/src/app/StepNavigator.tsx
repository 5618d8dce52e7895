import { Fragment } from "react";

import { cx } from "../components/controls";
import type { View } from "../lib/types";

export const steps: [View, string][] = [
  ["objects", "Объект"],
  ["data", "Данные"],
  ["analysis", "Анализ"],
  ["report", "Акт"],
];

export function stepEnabled(step: View, surveyOpen: boolean, hasFlights: boolean): boolean {
  if (step === "objects") return true;
  if (step === "data") return surveyOpen;
  return surveyOpen && hasFlights;
}

export function StepNavigator({
  view,
  surveyOpen,
  hasFlights,
  onStep,
}: {
  view: View;
  surveyOpen: boolean;
  hasFlights: boolean;
  onStep: (v: View) => void;
}) {
  const current = steps.findIndex(([k]) => k === view);
  return (
    <nav className="flex items-center" aria-label="Шаги">
      {steps.map(([key, label], i) => {
        const done = i < current;
        const isCurrent = i === current;
        const enabled = stepEnabled(key, surveyOpen, hasFlights) && !isCurrent;
        return (
          <Fragment key={key}>
            {i > 0 ? <span className={cx("mx-1 h-px w-6", i <= current ? "bg-brand-accent" : "bg-white/25")} /> : null}
            <button
              type="button"
              disabled={!enabled}
              aria-current={isCurrent ? "step" : undefined}
              onClick={() => onStep(key)}
              className={cx(
                "flex items-center gap-2 rounded-full py-1 pl-1 pr-3 text-[13px] transition-colors",
                isCurrent && "bg-brand-accent text-white",
                !isCurrent && enabled && "text-white hover:bg-white/10",
                !isCurrent && !enabled && "cursor-default",
                !isCurrent && i > current && "opacity-45",
                !isCurrent && !enabled && i < current && "text-white/80",
              )}
            >
              <span
                className={cx(
                  "flex h-6 w-6 items-center justify-center rounded-full text-[12px] font-semibold",
                  isCurrent ? "bg-white text-brand-accent" : done ? "bg-brand-accent text-white" : "border border-white/50 text-white",
                )}
              >
                {done ? "✓" : i + 1}
              </span>
              <span className={cx(!isCurrent && "text-white")}>{label}</span>
            </button>
          </Fragment>
        );
      })}
    </nav>
  );
}
