import { expect, it } from "vitest";
import { Pictures } from "./pictures";

const pic = (v: number) => ({ width: 1, height: 1, data: Uint8ClampedArray.of(v, v, v, v) });

it("kept pictures: found by window, the oldest given back cleared, the whole flight's last", () => {
  const kept = new Pictures<ReturnType<typeof pic>>(2);
  expect(kept.use(["flight", 800])).toBe(true);
  expect(kept.use(["flight", 800])).toBe(false);
  const whole = pic(1),
    a = pic(2);
  kept.put(0, 100, whole);
  expect(kept.recycle(0, 100)).toBeNull();
  kept.put(0, 50, a);
  expect(kept.get(0, 50)).toBe(a);
  expect(kept.get(0, 25)).toBeNull();
  // Full: the oldest other than the whole flight goes, even though the whole flight is older.
  const b = kept.recycle(0, 100)!;
  expect(b).toBe(a);
  expect([...b.data]).toEqual([0, 0, 0, 0]);
  kept.put(25, 75, b);
  expect(kept.get(0, 100)).toBe(whole);
  expect(kept.use(["flight", 640])).toBe(true);
  expect(kept.get(0, 100)).toBeNull();
});
