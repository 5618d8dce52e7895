import { useEffect } from "react";
import { Button, Modal } from "../../components/controls";
import { formatCoord, formatTime } from "../../lib/format";
import type { PlacedPhoto } from "../../lib/types";

export function PhotoViewer({
  photos,
  index,
  url,
  tz,
  onIndex,
  onClose,
}: {
  photos: readonly PlacedPhoto[];
  index: number;
  url: (p: PlacedPhoto) => string;
  tz: number;
  onIndex: (i: number) => void;
  onClose: () => void;
}) {
  const p = photos[index];
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "ArrowLeft" && index > 0) onIndex(index - 1);
      if (e.key === "ArrowRight" && index < photos.length - 1) onIndex(index + 1);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [index, photos.length, onIndex]);
  if (!p) return null;
  return (
    <Modal title={`${p.file_name} · ${formatTime(p.time, tz)}`} wide onClose={onClose}>
      <img src={url(p)} alt={p.file_name} className="max-h-[70vh] w-full rounded bg-ink-bg object-contain" />
      <div className="mt-3 flex items-center gap-3 text-[13px]">
        <Button disabled={index === 0} onClick={() => onIndex(index - 1)}>
          ← Предыдущий
        </Button>
        <span className="flex-1 text-center text-ink-muted">
          {formatCoord(p.lat)}, {formatCoord(p.lon)} · {index + 1} из {photos.length}
        </span>
        <Button disabled={index === photos.length - 1} onClick={() => onIndex(index + 1)}>
          Следующий →
        </Button>
      </div>
    </Modal>
  );
}
