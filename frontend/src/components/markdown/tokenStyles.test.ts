/// <reference types="react-syntax-highlighter" />
import type { CSSProperties } from "react";
import oneDark from "react-syntax-highlighter/dist/esm/styles/prism/one-dark";
import { createStyleObject } from "react-syntax-highlighter/dist/esm/create-element";
// The highlighter's own engine: its grammars name every class list a token can have.
import { refractor } from "refractor/all";
import { describe, expect, it } from "vitest";
import { codeTheme } from "./codeTheme";
import { tokenClassNames, tokenDeclarations, tokenStylesheet } from "./tokenStyles";

type Grammar = Record<string, unknown>;

/**
 * Every class list the grammars give a token, nested up to `depth` tokens deep: the highlighter
 * gives each piece of text the classes of the tokens it is in, outermost first, each once.
 */
function grammarClassLists(depth = 5): string[][] {
  const lists = new Map<string, string[]>();
  const walk = (grammar: Grammar | undefined, outer: string[], path: Grammar[]) => {
    if (!grammar || path.includes(grammar) || path.length > depth) return;
    for (const [type, value] of Object.entries(grammar)) {
      if (type === "rest") {
        walk(value as Grammar, outer, path);
        continue;
      }
      for (const pattern of [value].flat() as { alias?: string | string[]; inside?: Grammar }[]) {
        const list = [...new Set([...outer, "token", type, ...[pattern?.alias ?? []].flat()])];
        lists.set(list.join(" "), list);
        if (pattern && !(pattern instanceof RegExp)) walk(pattern.inside, list, [...path, grammar]);
      }
    }
  };
  for (const grammar of Object.values(refractor.languages)) walk(grammar as Grammar, [], []);
  return [...lists.values()];
}

/** What the stylesheet's text gives an element of class attribute `className`, by the cascade. */
function cascade(sheet: string, className: string | undefined): Record<string, string> {
  const classes = new Set(className?.split(" "));
  const style: Record<string, string> = {};
  for (const line of sheet.trimEnd().split("\n")) {
    const [, names, body] = /^((?:\.[\w-]+)+) \{ (.*) \}$/.exec(line)!;
    if (!names!.slice(1).split(".").every((name) => classes.has(name))) continue;
    for (const declaration of body!.split(/;\s*/).filter(Boolean)) {
      const [property, value] = declaration.split(/:\s*(.*)/s) as [string, string];
      style[property] = value;
    }
  }
  return style;
}

describe("code token styles", () => {
  const lists = grammarClassLists();

  it.each([
    ["One Dark with readable comments", codeTheme],
    ["One Dark", oneDark as Record<string, CSSProperties>],
  ])("draws every token of every grammar as the inline style did, with %s", (_, theme) => {
    expect(lists.length).toBeGreaterThan(2000);
    const sheet = tokenStylesheet(theme);
    const classNamesOf = tokenClassNames(theme);
    const wrong = lists.filter((list) => {
      const inline = Object.fromEntries(tokenDeclarations(createStyleObject(list, {}, theme)));
      return !sameStyle(cascade(sheet, classNamesOf(list)), inline);
    });
    expect(wrong.map((list) => list.join(" "))).toEqual([]);
  });

  it("keeps the classes the theme does not style and leaves off the ones a later class outdoes", () => {
    const classNamesOf = tokenClassNames(codeTheme);
    expect(classNamesOf(["token", "keyword"])).toBe("token keyword");
    // The inline style let the later class win; the stylesheet, whose builtin rule comes later,
    // would not.
    expect(classNamesOf(["token", "builtin", "class-name"])).toBe("token class-name");
    // `null` is styled only under `.language-json`, which never reached a token.
    expect(classNamesOf(["token", "null", "keyword"])).toBe("token keyword");
    expect(classNamesOf(["token", "parameter"])).toBe("token parameter");
    // Only the first four classes were styled: `function` (a regular expression's `$`) was not.
    expect(classNamesOf(["token", "regex", "regex-source", "language-regex", "anchor", "function"])).toBe(
      "token regex regex-source language-regex anchor",
    );
    expect(classNamesOf([])).toBeUndefined();
    const sheet = tokenStylesheet(codeTheme);
    expect(sheet).toContain(".token.comment { color: #959ba6; font-style: italic; }\n");
    expect(sheet).toContain(".token.bold { font-weight: bold; }\n");
    expect(sheet).not.toMatch(/opacity|language-|pre|selection/);
  });
});

const sameStyle = (a: Record<string, string>, b: Record<string, string>) =>
  JSON.stringify(Object.entries(a).sort()) === JSON.stringify(Object.entries(b).sort());
