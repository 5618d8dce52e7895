import { describe, expect, it } from "vitest";

import { numberFieldStep, type NumberField, type NumberFieldEvent } from "./controls";

// Events of one field, from its stored value: what it shows after each and what it reports.
function run(value: number | null, events: NumberFieldEvent[], allowEmpty = false, store = (v: number | null) => v) {
  let field: NumberField = { text: String(value ?? ""), focused: false };
  const shown: string[] = [];
  const reported: (number | null)[] = [];
  for (const e of events) {
    const [next, n] = numberFieldStep(field, e, allowEmpty);
    field = next;
    if (n !== undefined) {
      reported.push(n);
      // The owner stores the number its own way and hands the stored value back.
      [field] = numberFieldStep(field, { kind: "value", value: store(n) }, allowEmpty);
    }
    shown.push(field.text);
  }
  return { shown, reported };
}

const atLeastOne = (v: number | null) => Math.max(1, Math.round(v ?? 0));
const focus: NumberFieldEvent = { kind: "focus" };
const type = (text: string): NumberFieldEvent => ({ kind: "type", text });
const leave = (value: number | null, invalid = false): NumberFieldEvent => ({ kind: "leave", value, invalid });

describe("number field", () => {
  it.each([
    // select, Backspace, 4 in a field that stores an emptied value as 1
    ["emptied then typed", 2, [focus, type(""), type("4"), leave(4)], atLeastOne, ["2", "", "4", "4"], [0, 4]],
    // the rounding shows once the field is left
    ["rounded on leaving", 2, [focus, type("2,6"), leave(3)], atLeastOne, ["2", "2,6", "3"], [2.6]],
    ["emptied and left", 2, [focus, type(""), leave(1)], atLeastOne, ["2", "", "1"], [0]],
    // half-typed text stays while it is no number
    ["half typed", 5, [focus, type("1,"), type("1,5"), leave(1.5)], (v: number | null) => v, ["5", "1,", "1,5", "1.5"], [1, 1.5]],
    ["no number, left", 5, [focus, type("abc"), leave(5)], (v: number | null) => v, ["5", "abc", "5"], []],
  ])("%s", (_, value, events, store, shown, reported) => {
    expect(run(value, events as NumberFieldEvent[], false, store)).toEqual({ shown, reported });
  });

  it("follows a stored value that changes while it has no focus, not while it has", () => {
    const [idle] = numberFieldStep({ text: "2", focused: false }, { kind: "value", value: 7 }, false);
    expect(idle.text).toBe("7");
    const [busy] = numberFieldStep({ text: "", focused: true }, { kind: "value", value: 1 }, false);
    expect(busy.text).toBe("");
  });

  it("keeps a refused text on leaving when the owner marks it invalid", () => {
    expect(run(3.25, [focus, type("30"), leave(3.25, true)], false, () => 3.25).shown).toEqual(["3.25", "30", "30"]);
  });

  it("an emptied field that may be empty reports null and stays empty", () => {
    expect(run(12, [focus, type(""), leave(null)], true)).toEqual({ shown: ["12", "", ""], reported: [null] });
  });
});
