import { CloseButton } from "../components/controls";

export function ErrorBanner({ message, onClose }: { message: string; onClose: () => void }) {
  return (
    <div
      role="alert"
      className="mb-4 flex items-start gap-3 rounded-lg border border-ink-line/70 border-l-4 border-l-danger bg-white px-4 py-3 shadow-sm"
    >
      <span
        aria-hidden="true"
        className="mt-0.5 flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-danger text-[13px] font-bold text-white"
      >
        !
      </span>
      <div className="min-w-0 flex-1">
        <div className="font-semibold text-danger">Ошибка</div>
        <div className="mt-0.5 whitespace-pre-wrap break-words text-[13px]">{message}</div>
      </div>
      <CloseButton onClick={onClose} />
    </div>
  );
}
