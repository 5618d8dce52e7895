import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { programVersion } from "./version.config.ts";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: { __APP_VERSION__: JSON.stringify(programVersion()) },
  build: {
    target: "es2022",
    // Every asset stays a file of its own: the shell serves them by path.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2048,
  },
  server: { host: "127.0.0.1", port: 5183, strictPort: true },
});
