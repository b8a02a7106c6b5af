import { describe, expect, it } from "vitest";
import type { HitRange } from "../api/search";
import { readableSnippet } from "./readableSnippet";

/** The snippet with its matches in [brackets], as it would show. */
function shown(text: string, ranges: HitRange[]): string {
  const out = readableSnippet(text, ranges);
  let at = 0;
  let marked = "";
  for (const [start, end] of out.ranges) {
    marked += `${out.text.slice(at, start)}[${out.text.slice(start, end)}]`;
    at = end;
  }
  return marked + out.text.slice(at);
}

/** The ranges of every whole `word` in `text`. */
function rangesOf(text: string, word: string): HitRange[] {
  const ranges: HitRange[] = [];
  for (let i = text.indexOf(word); i >= 0; i = text.indexOf(word, i + word.length)) ranges.push([i, i + word.length]);
  return ranges;
}

describe("an answer's snippet without its Markdown marks", () => {
  it.each([
    ["## Plan The **service** reads `settings.toml` once", "service", "Plan The [service] reads settings.toml once"],
    ["see [the notes](https://example.com/a). - parse the arguments", "notes", "see the [notes]. - parse the arguments"],
    ["see [the notes](https://example.com/a) now", "example", "see [the notes](https://[example].com/a) now"],
    ["| field | type | |---|:--:| | name | text |", "name", "| field | type | | [name] | text |"],
    ["```python def plan(data): return data ``` Done.", "plan", "def [plan](data): return data Done."],
    ["an *important* step, 2 * 3 = 6", "step", "an important [step], 2 * 3 = 6"],
    ["call `__init__` and snake_case_name", "snake_case_name", "call __init__ and [snake_case_name]"],
    ["…the C# code ## Next", "code", "…the C# [code] Next"],
    ["![diagram](img.png) of the **flow**", "flow", "diagram of the [flow]"],
    ["nothing to drop here", "drop", "nothing to [drop] here"],
  ])("%j reads as %j", (text, word, expected) => {
    expect(shown(text, rangesOf(text, word))).toBe(expected);
  });

  it("keeps a mark whose dropped part holds a match, and ranges on characters beyond the basic plane", () => {
    const text = "the **bold 🎉** word and `x` bold";
    expect(shown(text, [[2, 6]])).toBe("th[e **]bold 🎉** word and x bold");
    expect(shown(text, rangesOf(text, "bold"))).toBe("the [bold] 🎉 word and x [bold]");
  });
});
