import { readFileSync } from "node:fs";

// The program's version lives in one place, the top CMakeLists.txt, so the page, the core and
// the agreement acceptance can never disagree.
export function programVersion(): string {
  const text = readFileSync(new URL("../CMakeLists.txt", import.meta.url), "utf8");
  const m = /project\(\s*calvetrum_gas\s+VERSION\s+(\d+\.\d+\.\d+)/.exec(text);
  if (!m) throw new Error("CMakeLists.txt: no project(calvetrum_gas VERSION x.y.z) line");
  return m[1] as string;
}
