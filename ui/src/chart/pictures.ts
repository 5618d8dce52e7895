// The chart's pictures of the windows drawn last, for one flight, size and vertical scale:
// stepping back out, or back to the whole flight, puts a kept picture up again instead of
// drawing it anew. The whole flight's picture is the last to go.
export interface Picture {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}

export class Pictures<P extends Picture = ImageData> {
  private key: readonly unknown[] = [];
  private list: { t0: number; t1: number; img: P }[] = [];

  constructor(private readonly keep: number) {}

  // Forgets every picture when what they depend on changed; true when it did.
  use(key: readonly unknown[]): boolean {
    if (key.length === this.key.length && key.every((k, i) => Object.is(k, this.key[i]))) return false;
    this.key = key;
    this.list = [];
    return true;
  }

  get(t0: number, t1: number): P | null {
    const at = this.list.findIndex((p) => p.t0 === t0 && p.t1 === t1);
    if (at < 0) return null;
    const [hit] = this.list.splice(at, 1);
    this.list.push(hit!);
    return hit!.img;
  }

  // A picture to paint another window into, cleared: the oldest one kept once the cache is
  // full (the whole flight's, [T0, T1], only when nothing else is left), or null.
  recycle(T0: number, T1: number): P | null {
    if (this.list.length < this.keep) return null;
    let at = this.list.findIndex((p) => p.t0 !== T0 || p.t1 !== T1);
    if (at < 0) at = 0;
    const [old] = this.list.splice(at, 1);
    old!.img.data.fill(0);
    return old!.img;
  }

  put(t0: number, t1: number, img: P) {
    this.list.push({ t0, t1, img });
  }
}
