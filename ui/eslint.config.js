// The front end's lint: the recommended JavaScript and TypeScript rules and the React hooks
// rules over the page's source, its tests and the build configs; and the direction of imports
// between the source folders.
import { js, reactHooks, tseslint } from "calvetrum-gas-ui-lint";

// The folders a folder's modules may not import from. The map and the chart draw what a
// screen hands them and know no screen, nor each other; the shared modules know none of them.
const forbidden = {
  "src/map/**": ["app", "screens", "chart"],
  "src/chart/**": ["app", "screens", "map"],
  "src/lib/**": ["app", "screens", "map", "chart"],
  "src/store/**": ["app", "screens", "map", "chart"],
  "src/bridge/**": ["app", "screens", "map", "chart", "store"],
  "src/components/**": ["screens", "map", "chart"],
};

const importRules = Object.entries(forbidden).map(([files, folders]) => ({
  files: [files],
  rules: {
    "no-restricted-imports": [
      "error",
      {
        patterns: folders.map((f) => ({
          group: [`**/${f}/**`],
          message: `${files.split("/")[1]}/ does not import from ${f}/: hand it in from the screen, or move what both need to a shared module.`,
        })),
      },
    ],
  },
}));

export default tseslint.config(
  { ignores: ["dist/", "dist-maptest/", "public/", "tools/", "node_modules/"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  reactHooks.configs.flat.recommended,
  {
    rules: {
      "react-hooks/exhaustive-deps": "error",
      // `const { [key]: _, ...rest } = o` is how a key is left out of a copy.
      "@typescript-eslint/no-unused-vars": ["error", { ignoreRestSiblings: true }],
    },
  },
  ...importRules,
);
