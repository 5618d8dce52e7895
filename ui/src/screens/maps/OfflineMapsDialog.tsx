import { Overlay, useTopmostEscape } from "../../components/controls";

// The offline maps dialog; the regions list and downloads come in their own module. It sits
// above every other dialog, and Escape does not close it.
export function OfflineMapsDialog({ onClose }: { onClose: () => void }) {
  useTopmostEscape(null);
  return (
    <Overlay onPressOutside={onClose} className="z-[60]">
      <div role="dialog" aria-modal="true" className="w-full max-w-[672px] rounded-lg bg-white p-5 shadow-xl">
        <h2 className="text-[15px] font-semibold text-brand">Офлайн-карты</h2>
        <p className="mt-2 text-[13px] text-ink-muted">Карты регионов в этой сборке не подключены.</p>
      </div>
    </Overlay>
  );
}
