import { defineConfig } from "vitest/config";
import { programVersion } from "./version.config.ts";

// Unit tables for the page's pure logic (src/**/*.test.ts) and the browser tests against the
// built bundle (tests/browser/*.test.ts), which drive Debian's chromium through playwright-core.
export default defineConfig({
  define: { __APP_VERSION__: JSON.stringify(programVersion()) },
  test: {
    projects: [
      {
        extends: true,
        test: { name: "unit", include: ["src/**/*.test.ts", "src/**/*.test.tsx"], environment: "node", sequence: { groupOrder: 0 } },
      },
      {
        extends: true,
        test: {
          name: "browser",
          include: ["tests/browser/**/*.test.ts"],
          environment: "node",
          testTimeout: 60_000,
          hookTimeout: 60_000,
          fileParallelism: true,
          maxWorkers: 3,
          sequence: { groupOrder: 1 },
        },
      },
    ],
  },
});
