import {
  useEffect,
  useEffectEvent,
  useId,
  useRef,
  useState,
  type ButtonHTMLAttributes,
  type InputHTMLAttributes,
  type KeyboardEvent,
  type ReactNode,
} from "react";
import { createPortal } from "react-dom";

export function cx(...parts: (string | false | null | undefined)[]): string {
  return parts.filter(Boolean).join(" ");
}

export function Card({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <div className={cx("rounded-lg border border-ink-line/70 bg-white p-5 shadow-[0_1px_2px_rgba(12,66,90,0.08)]", className)}>
      {children}
    </div>
  );
}

export type ButtonKind = "primary" | "secondary" | "danger" | "ghost";

const buttonKinds: Record<ButtonKind, string> = {
  primary: "bg-brand text-white font-semibold border border-brand hover:enabled:bg-brand-accent hover:enabled:border-brand-accent",
  secondary: "bg-white text-ink border border-ink-line hover:enabled:border-ink-muted",
  danger: "bg-white text-danger border border-danger/70 hover:enabled:bg-danger/5",
  ghost: "bg-transparent text-brand-accent border border-transparent hover:enabled:bg-brand-tint/50",
};

export function Button({
  kind = "secondary",
  className,
  type = "button",
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & { kind?: ButtonKind }) {
  return (
    <button
      type={type}
      className={cx(
        "inline-flex items-center justify-center gap-1.5 whitespace-nowrap rounded-md px-3 py-1.5 text-[13px] leading-5 transition-colors",
        "disabled:cursor-not-allowed disabled:opacity-40",
        buttonKinds[kind],
        className,
      )}
      {...rest}
    />
  );
}

export function Field({
  label,
  hint,
  children,
  className,
}: {
  label: ReactNode;
  hint?: ReactNode;
  children: ReactNode;
  className?: string;
}) {
  return (
    <label className={cx("flex min-w-0 flex-col gap-1", className)}>
      <span className="text-[12px] font-medium text-ink">{label}</span>
      {children}
      {hint ? <span className="text-[11px] leading-snug text-ink-muted">{hint}</span> : null}
    </label>
  );
}

export const inputStyle =
  "w-full min-w-0 rounded-md border border-ink-line bg-white px-2.5 py-1.5 text-[13px] text-ink outline-none placeholder:text-ink-muted/80 focus:border-brand-accent focus:ring-2 focus:ring-brand-accent/30 aria-invalid:border-danger aria-invalid:focus:ring-danger/30";

export function TextInput({ className, ...rest }: InputHTMLAttributes<HTMLInputElement>) {
  return <input type="text" className={cx(inputStyle, className)} {...rest} />;
}

// Reads a typed number: the first comma counts as the decimal point. Undefined means the
// text is no number (the change is ignored); null means an empty field.
export function parseNumberText(text: string, allowEmpty: boolean): number | null | undefined {
  const t = text.replace(",", ".");
  if (t.trim() === "") return allowEmpty ? null : 0;
  const n = Number(t);
  return Number.isFinite(n) ? n : undefined;
}

const shown = (v: number | null | undefined) => (v === null || v === undefined ? "" : String(v));

// What a number field shows and reports. While it has focus it shows what was typed, even
// when the owner stores something else for it (an emptied "at least 1" field stores 1, yet the
// next key typed must not land after that 1); on leaving it shows the stored value, unless the
// owner marks the field invalid, when the refused text stays under its note.
export interface NumberField {
  text: string;
  focused: boolean;
}

export type NumberFieldEvent =
  | { kind: "focus" }
  | { kind: "type"; text: string }
  | { kind: "value"; value: number | null | undefined }
  | { kind: "leave"; value: number | null | undefined; invalid: boolean };

// The field after one event, and the number to report (undefined: nothing to report).
export function numberFieldStep(f: NumberField, e: NumberFieldEvent, allowEmpty: boolean): [NumberField, number | null | undefined] {
  switch (e.kind) {
    case "focus":
      return [{ ...f, focused: true }, undefined];
    case "type":
      return [{ ...f, text: e.text }, parseNumberText(e.text, allowEmpty)];
    case "value":
      return [f.focused ? f : { ...f, text: shown(e.value) }, undefined];
    case "leave":
      return [{ focused: false, text: e.invalid ? f.text : shown(e.value) }, undefined];
  }
}

// A number field that keeps its own text, so half-typed values such as "1," or "-" survive
// until they become a number. The arrow keys step by `step`, not below `min`.
export function NumberInput({
  value,
  onChange,
  min,
  step,
  allowEmpty = false,
  className,
  onFocus,
  onBlur,
  ...rest
}: Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "min" | "step" | "type"> & {
  value: number | null | undefined;
  onChange: (v: number | null) => void;
  min?: number;
  step?: number;
  allowEmpty?: boolean;
}) {
  const [text, setText] = useState(shown(value));
  // Events come faster than renders: the field's state lives in a reference, the text in React.
  const field = useRef<NumberField>({ text, focused: false });
  const apply = (e: NumberFieldEvent) => {
    const [next, n] = numberFieldStep(field.current, e, allowEmpty);
    field.current = next;
    setText(next.text);
    if (n !== undefined) onChange(n);
  };
  // Only a new stored value concerns the field.
  const showValue = useEffectEvent(() => apply({ kind: "value", value }));
  useEffect(() => showValue(), [value]);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "ArrowUp" && e.key !== "ArrowDown") return;
    e.preventDefault();
    const current = parseNumberText(field.current.text, true) ?? 0;
    const by = step ?? 1;
    let next = e.key === "ArrowUp" ? current + by : current - by;
    if (min !== undefined && next < min) next = min;
    apply({ kind: "type", text: String(Math.round(next * 1e9) / 1e9) });
  };

  const invalid = rest["aria-invalid"] === true || rest["aria-invalid"] === "true";
  return (
    <input
      type="text"
      inputMode="decimal"
      role="spinbutton"
      aria-valuemin={min}
      className={cx(inputStyle, "tabular-nums", className)}
      value={text}
      onChange={(e) => apply({ kind: "type", text: e.target.value })}
      onKeyDown={onKeyDown}
      onFocus={(e) => {
        apply({ kind: "focus" });
        onFocus?.(e);
      }}
      onBlur={(e) => {
        apply({ kind: "leave", value, invalid });
        onBlur?.(e);
      }}
      {...rest}
    />
  );
}

export function CloseButton({ onClick, className }: { onClick: () => void; className?: string }) {
  return (
    <button
      type="button"
      aria-label="Закрыть"
      title="Закрыть"
      onClick={onClick}
      className={cx(
        "inline-flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-[18px] leading-none opacity-70 hover:bg-black/5 hover:opacity-100",
        className,
      )}
    >
      ×
    </button>
  );
}

// The open dialogs, innermost last: Escape closes only the one on top.
const modalStack: string[] = [];

export function useTopmostEscape(onEscape: (() => void) | null) {
  const id = useId();
  const escape = useEffectEvent((e: globalThis.KeyboardEvent) => {
    if (!onEscape) return;
    e.preventDefault();
    onEscape();
  });
  useEffect(() => {
    modalStack.push(id);
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== "Escape" || modalStack[modalStack.length - 1] !== id) return;
      escape(e);
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      const i = modalStack.lastIndexOf(id);
      if (i >= 0) modalStack.splice(i, 1);
    };
  }, [id]);
}

export function Overlay({ onPressOutside, children, className }: { onPressOutside: () => void; children: ReactNode; className?: string }) {
  return createPortal(
    <div
      className={cx("fixed inset-0 z-50 flex items-center justify-center bg-ink/40 p-4", className)}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onPressOutside();
      }}
    >
      {children}
    </div>,
    document.body,
  );
}

export function Modal({
  title,
  onClose,
  children,
  footer,
  wide = false,
  closeOnEscape = true,
  bodyClassName,
}: {
  title: ReactNode;
  onClose: () => void;
  children: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
  closeOnEscape?: boolean;
  bodyClassName?: string;
}) {
  useTopmostEscape(closeOnEscape ? onClose : null);
  const titleId = useId();
  return (
    <Overlay onPressOutside={onClose}>
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className={cx(
          "flex max-h-[min(88vh,760px)] w-full flex-col overflow-hidden rounded-lg bg-white shadow-xl",
          wide ? "max-w-[56rem]" : "max-w-[32rem]",
        )}
      >
        <div className="flex items-center gap-3 border-b border-ink-line/50 px-5 py-3">
          <h2 id={titleId} className="min-w-0 flex-1 truncate text-[15px] font-semibold text-brand">
            {title}
          </h2>
          <CloseButton onClick={onClose} />
        </div>
        <div className={cx("min-h-0 flex-1 overflow-auto px-5 py-4", bodyClassName)}>{children}</div>
        {footer ? (
          <div className="flex flex-wrap items-center justify-end gap-2 border-t border-ink-line/50 px-5 py-3">{footer}</div>
        ) : null}
      </div>
    </Overlay>
  );
}

export function Stat({ label, value, tone }: { label: ReactNode; value: ReactNode; tone?: string }) {
  return (
    <div className="flex flex-col">
      <span className="text-[11px] text-ink-muted">{label}</span>
      <span className="text-[15px] font-semibold" style={tone ? { color: tone } : undefined}>
        {value}
      </span>
    </div>
  );
}

export type NoticeTone = "accent" | "calm" | "warn";

const noticeTones: Record<NoticeTone, string> = {
  accent: "bg-brand-accent text-white",
  calm: "bg-brand-tint text-brand",
  warn: "bg-amber-100 text-amber-900",
};

export function NoticeStrip({ tone, children, onDismiss }: { tone: NoticeTone; children: ReactNode; onDismiss?: () => void }) {
  return (
    <div role="status" className={cx("w-full text-[12px]", noticeTones[tone])}>
      <div className="mx-auto flex min-h-9 max-w-[64rem] items-center gap-3 px-6 py-1.5">
        <div className="min-w-0 flex-1">{children}</div>
        {onDismiss ? <CloseButton onClick={onDismiss} className="h-6 w-6 text-[16px]" /> : null}
      </div>
    </div>
  );
}

// Text from the core or from the user's files, shown exactly, line breaks kept.
export function PlainText({ text, className }: { text: string; className?: string }) {
  return <div className={cx("whitespace-pre-wrap break-words", className)}>{text}</div>;
}

export function Spinner({ className }: { className?: string }) {
  return (
    <span
      aria-hidden="true"
      className={cx("inline-block h-3 w-3 animate-spin rounded-full border-2 border-current border-r-transparent", className)}
    />
  );
}

export function TabBar<K extends string>({
  tabs,
  current,
  onChoose,
  className,
}: {
  tabs: [K, string][];
  current: K;
  onChoose: (k: K) => void;
  className?: string;
}) {
  return (
    <div role="tablist" className={cx("flex gap-5 border-b border-ink-line/50", className)}>
      {tabs.map(([key, label]) => (
        <button
          key={key}
          type="button"
          role="tab"
          aria-selected={current === key}
          onClick={() => onChoose(key)}
          className={cx(
            "-mb-px border-b-2 py-2 text-[13px]",
            current === key ? "border-brand-accent font-semibold text-brand" : "border-transparent text-ink-muted hover:text-ink",
          )}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

// The brand strip at the top of the window: the logo, a divider and two lines of title.
export function BrandHeader({ title, line, children }: { title: string; line: string; children?: ReactNode }) {
  return (
    <header className="flex shrink-0 items-center gap-4 bg-brand px-6 py-2.5 text-white">
      <img src="/logo.svg" alt="Calvetrum" className="h-8" />
      <span className="h-7 w-px bg-white/30" />
      <div className="flex flex-col leading-tight">
        <span className="text-[16px] font-semibold">{title}</span>
        <span className="text-[11px] text-brand-tint">{line}</span>
      </div>
      {children}
    </header>
  );
}
