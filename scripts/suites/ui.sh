#!/usr/bin/env bash
# The front end's tests, run from the repository top after the builds: the lint (ESLint, one
# check of the count), Vitest tables of the page's pure logic, then the browser tests in
# Debian's chromium against the BUILT bundle (ui/dist), with a fake core and, through
# build/debug/app/gas_devhost, the real one. Screenshots go to build/artifacts/ui/. Ends with
# "ui: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
report=build/ui-vitest.json
lint=build/ui-eslint.json
mkdir -p build
rm -f "$report" "$lint"
if [ ! -f ui/dist/index.html ]; then
  echo "ui/dist is not built (scripts/build-ui.sh)"
  echo "ui: 0 passed, 1 failed"
  exit 1
fi
(cd ui && npx eslint --max-warnings=0 --format json --output-file "../$lint" .)
lint_status=$?
(cd ui && npx vitest run --reporter=default --reporter=json --outputFile.json="../$report")
status=$?
if [ ! -f "$report" ]; then
  echo "ui: 0 passed, 1 failed"
  exit 1
fi
read -r passed failed < <(node -e '
  const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const failedSuites = r.testResults.filter((t) => t.status === "failed" && t.assertionResults.length === 0).length;
  console.log(r.numPassedTests, r.numFailedTests + failedSuites);' "$report")
# Each failed test by file and name, for the closing list of the whole run.
node -e '
  const path = require("path");
  const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  for (const t of r.testResults) {
    const file = path.relative("ui", t.name);
    if (t.status === "failed" && t.assertionResults.length === 0) console.log(`FAIL ${file}`);
    for (const a of t.assertionResults)
      if (a.status === "failed") console.log(`FAIL ${file} > ${a.fullName}`);
  }' "$report"
# A run that broke outside any test, or ran none, counts as a failure.
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
if [ "$passed" -eq 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
# The lint: one more check, its findings listed when it fails.
if [ "$lint_status" -eq 0 ]; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  if [ -f "$lint" ]; then
    node -e '
      const path = require("path");
      for (const f of JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")))
        for (const m of f.messages)
          console.log(`FAIL lint ${path.relative(".", f.filePath)}:${m.line}:${m.column} ${m.ruleId ?? ""} ${m.message.split("\n")[0]}`);' "$lint"
  else
    echo "FAIL lint (ESLint did not run)"
  fi
fi
js=$(find ui/dist/assets -name '*.js' -printf '%s\n' | awk '{s += $1} END {print s}')
echo "bundle JavaScript: ${js} bytes"
echo "ui: ${passed} passed, ${failed} failed"
[ "$status" -eq 0 ] && [ "$failed" -eq 0 ]
