// Reading a large JSON answer without building what the page does not keep: the text is taken
// piece by piece, the values of chosen members are passed over (or handed to a reader of their
// own) as they stream by, and only the rest is parsed. A route's answer of hundreds of
// megabytes is thus never held whole, nor as millions of little arrays.
import type { AnswerReader } from "../bridge/shell";

const QUOTE = 34,
  BACKSLASH = 92,
  COLON = 58,
  COMMA = 44;
const OPEN_OBJECT = 123,
  CLOSE_OBJECT = 125,
  OPEN_ARRAY = 91,
  CLOSE_ARRAY = 93;
const isSpace = (c: number) => c === 32 || c === 10 || c === 13 || c === 9;

// What a passed-over member becomes: null, or the value of a reader of its text, which the
// parsed text holds as that member's ordinal (0 for the first such member, 1 for the next).
export type Member = null | (() => AnswerReader<unknown>);

export interface Skimmed<T = unknown> {
  value: T;
  // Per key with a reader, the readers' values in the order of the members.
  taken: Record<string, unknown[]>;
}

// The JSON text with the value of each member named in `members`, of every object that lies
// `depth` containers deep (1: the outermost value itself), passed over. Keys are matched as
// written, escapes and all. Fails (in `end`) as JSON.parse does on a text that is not JSON.
export function skimReader<T = unknown>(members: Record<string, Member>, depth: number): AnswerReader<Skimmed<T>> {
  const out: string[] = [];
  const taken: Record<string, unknown[]> = {};
  const wanted = new Map(Object.entries(members));
  const longestKey = Math.max(0, ...[...wanted.keys()].map((k) => k.length));
  const objects: boolean[] = []; // per open container: an object, or an array
  let inString = false;
  let escaped = false;
  let keyStart = -1; // where a string that may be a key began in this piece, or -1
  let keyHead = ""; // its part from earlier pieces
  let pending: string | null = null; // a string just ended that a colon may make a key
  // Passing over a member's value.
  let skipping = false;
  let skipDepth = 0;
  let skipString = false;
  let skipEscaped = false;
  let skipStarted = false;
  let sink: AnswerReader<unknown> | null = null;
  let sinkKey = "";

  const endSkip = () => {
    skipping = false;
    if (sink) {
      (taken[sinkKey] ??= []).push(sink.end());
      sink = null;
    }
  };

  return {
    piece(text: string) {
      const n = text.length;
      let keep = 0; // start of the text of this piece not yet kept
      let i = 0;
      let sinkFrom = 0;
      while (i < n) {
        if (skipping) {
          let end = -1; // the value ends before this index
          for (; i < n; i++) {
            const c = text.charCodeAt(i);
            // Digits, signs and points first: most of a route is numbers.
            if (c >= 45 && c <= 57 && !skipString) {
              skipStarted = true;
              continue;
            }
            if (skipString) {
              if (skipEscaped) skipEscaped = false;
              else if (c === BACKSLASH) skipEscaped = true;
              else if (c === QUOTE) {
                skipString = false;
                if (skipDepth === 0) {
                  end = i + 1;
                  break;
                }
              }
            } else if (c === COMMA) {
              if (skipDepth === 0) {
                end = i;
                break;
              }
            } else if (c === OPEN_ARRAY || c === OPEN_OBJECT) {
              skipDepth++;
              skipStarted = true;
            } else if (c === CLOSE_ARRAY || c === CLOSE_OBJECT) {
              if (skipDepth === 0) {
                end = i;
                break;
              }
              if (--skipDepth === 0) {
                end = i + 1;
                break;
              }
            } else if (c === QUOTE) {
              skipString = true;
              skipStarted = true;
            } else if (!isSpace(c)) {
              skipStarted = true;
            }
          }
          if (end < 0) {
            sink?.piece(text.slice(sinkFrom));
            break;
          }
          if (!skipStarted) throw new SyntaxError("a member without a value");
          if (sink && end > sinkFrom) sink.piece(text.slice(sinkFrom, end));
          endSkip();
          keep = end;
          i = end;
          continue;
        }
        const c = text.charCodeAt(i);
        if (inString) {
          if (escaped) escaped = false;
          else if (c === BACKSLASH) escaped = true;
          else if (c === QUOTE) {
            inString = false;
            if (keyStart >= 0) {
              pending = keyHead + text.slice(keyStart, i);
              keyStart = -1;
              keyHead = "";
            }
          } else if (keyStart >= 0 && i - keyStart + keyHead.length > longestKey) {
            keyStart = -1; // longer than any key looked for
            keyHead = "";
          }
          i++;
          continue;
        }
        if (c === QUOTE) {
          inString = true;
          pending = null;
          if (objects.length === depth && objects[depth - 1]) keyStart = i + 1;
        } else if (c === COLON) {
          const member = pending === null ? undefined : wanted.get(pending);
          if (pending !== null && member !== undefined) {
            out.push(text.slice(keep, i + 1));
            if (member) {
              sinkKey = pending;
              sink = member();
              out.push(String(taken[pending]?.length ?? 0));
            } else {
              out.push("null");
            }
            skipping = true;
            skipDepth = 0;
            skipString = false;
            skipEscaped = false;
            skipStarted = false;
            pending = null;
            sinkFrom = i + 1;
            keep = i + 1;
            i++;
            continue;
          }
          pending = null;
        } else if (c === OPEN_OBJECT || c === OPEN_ARRAY) {
          objects.push(c === OPEN_OBJECT);
          pending = null;
        } else if (c === CLOSE_OBJECT || c === CLOSE_ARRAY) {
          objects.pop();
          pending = null;
        } else if (!isSpace(c)) {
          pending = null;
        }
        i++;
      }
      if (!skipping && keep < n) out.push(keep === 0 ? text : text.slice(keep));
      if (keyStart >= 0) {
        keyHead += text.slice(keyStart);
        keyStart = 0;
      }
    },
    end() {
      if (skipping || inString) throw new SyntaxError("the text ends inside a value");
      return { value: JSON.parse(out.join("")) as T, taken };
    },
  };
}
