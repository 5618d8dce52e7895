// Fetches one tile from the tile scheme, as the map renderer's worker does.
self.onmessage = async (e) => {
  try {
    const r = await fetch(e.data);
    const body = await r.arrayBuffer();
    self.postMessage({ ok: true, status: r.status, bytes: body.byteLength });
  } catch (err) {
    self.postMessage({ ok: false, error: String(err) });
  }
};
