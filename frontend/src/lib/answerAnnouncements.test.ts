import { describe, expect, it } from "vitest";
import { createAnswerReader, speakableText } from "./answerAnnouncements";

// Each case: the answer, and what is said of it in order, each with the text after which it is
// due (null: only when the answer has ended).
const CASES: { name: string; answer: string; said: [string, string | null][] }[] = [
  {
    name: "paragraphs, each once the next one begins",
    answer: "First paragraph.\n\nSecond **bold** one\non two lines.",
    said: [
      ["First paragraph.", "First paragraph.\n\nS"],
      ["Second bold one on two lines.", null],
    ],
  },
  {
    name: "a heading, a list that stays whole across its items, a table",
    answer: "## Plan\n\n- one\n- two\n\n  still two\n- three\n\n| a | b |\n|---|:-:|\n| 1 | `2` |\n\nDone.\n",
    said: [
      ["Plan", "## Plan\n\n-"],
      ["one two still two three", "- three\n\n|"],
      ["a, b 1, 2", "| 1 | `2` |\n\nD"],
      ["Done.", null],
    ],
  },
  {
    name: "a code block once its fence closes, with the text after it next",
    answer: "Run:\n```sh\nmake\n\nmake test\n```\nThen look.",
    said: [
      ["Run: Code, sh: make make test", "make test\n```\n"],
      ["Then look.", null],
    ],
  },
  {
    name: "a block that follows a closed fence is told without the fence again",
    answer: "```\nx = 1\n```\nmore\n\nlast",
    said: [
      ["Code: x = 1", "x = 1\n```\n"],
      ["more", "more\n\nl"],
      ["last", null],
    ],
  },
  {
    name: "a fence that never closes, at the end",
    answer: "Here:\n\n~~~python\nprint(1)\n",
    said: [
      ["Here:", "Here:\n\n~"],
      ["Code, python: print(1)", null],
    ],
  },
  {
    name: "links, images, quotes and rules read as their words",
    answer: "> See [the docs](https://example.com) and ![a chart](c.png).\n\n---\n\n*done*",
    said: [
      ["See the docs and a chart.", "c.png).\n\n-"],
      ["done", null],
    ],
  },
  { name: "an empty answer says nothing", answer: "", said: [] },
];

/** What the reader says of `answer` grown by one character at a time, and after which prefix. */
function readGrowing(answer: string): [string, string | null][] {
  const reader = createAnswerReader();
  const said: [string, string | null][] = [];
  for (let end = 1; end <= answer.length; end++) {
    for (const text of reader.grow(answer.slice(0, end))) said.push([text, answer.slice(0, end)]);
  }
  for (const text of reader.end(answer)) said.push([text, null]);
  return said;
}

describe("reading a streamed answer aloud", () => {
  it.each(CASES)("$name: each block once, when it is finished", ({ answer, said }) => {
    const expected = said.map(([text, due]) => [text, due === null ? null : answer.slice(0, answer.indexOf(due) + due.length)]);
    expect(readGrowing(answer)).toEqual(expected);
  });

  it.each(CASES)("$name: the same words whatever the pieces", ({ answer, said }) => {
    const words = said.map(([text]) => text);
    // Whole at once, and in pieces of every size up to 7.
    const whole = createAnswerReader();
    expect(whole.end(answer)).toEqual(words);
    for (let size = 2; size <= 7; size++) {
      const reader = createAnswerReader();
      const out: string[] = [];
      for (let end = size; end < answer.length; end += size) out.push(...reader.grow(answer.slice(0, end)));
      out.push(...reader.end(answer));
      expect(out, `pieces of ${size}`).toEqual(words);
    }
  });
});

describe("speakableText", () => {
  it.each([
    ["### Title ###", "Title"],
    ["1. first\n2. second", "1. first 2. second"],
    ["snake_case and 2 * 3 * 4 stay", "snake_case and 2 * 3 * 4 stay"],
    ["~~old~~ __new__ `a|b`", "old new a|b"],
    ["```js\nconst a = `x`;\n```", "Code, js: const a = `x`;"],
    ["---", ""],
  ])("%j reads as %j", (block, spoken) => {
    expect(speakableText(block)).toBe(spoken);
  });
});
