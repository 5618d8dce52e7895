import { defineConfig } from "vitest/config";

// Measured figures, not tests: `npm run perf` prints them; nothing here fails on a number.
export default defineConfig({
  test: { include: ["tests/perf/*.perf.ts"], environment: "node", testTimeout: 300_000, fileParallelism: false },
});
