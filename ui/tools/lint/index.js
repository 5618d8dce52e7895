// The lint plugins, resolved from here so that typescript-eslint finds the classic compiler
// installed beside it rather than the native one the page is built with.
export { default as js } from "@eslint/js";
export { default as reactHooks } from "eslint-plugin-react-hooks";
export { default as tseslint } from "typescript-eslint";
