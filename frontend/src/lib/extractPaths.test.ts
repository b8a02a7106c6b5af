import { describe, expect, it } from "vitest";
import { extractPaths } from "./extractPaths";

describe("extractPaths", () => {
  it.each([
    { name: "none", text: "plain words, ./rel, ../up, /opt/x, C:\\Users\\me", paths: [] },
    { name: "bare prefixes", text: "~/ and /Users/ and /home/ and /tmp/ alone", paths: [] },
    { name: "duplicates once, in first-seen order", text: "/tmp/b ~/a /tmp/b ~/a", paths: ["/tmp/b", "~/a"] },
    { name: "a comma belongs to the path", text: "~/a, then ~/a too", paths: ["~/a,", "~/a"] },
    { name: "case-sensitive roots and texts", text: "/users/x /Users/x /Users/X /TMP/y", paths: ["/Users/x", "/Users/X"] },
    { name: "a root inside a word", text: "see:/home/me/x and foo~/bar", paths: ["/home/me/x", "~/bar"] },
    { name: "parentheses and full stop kept", text: "Look at it (~/proj/README.md).", paths: ["~/proj/README.md)."] },
    { name: "a root after a root", text: "/tmp//home/x", paths: ["/tmp//home/x"] },
    {
      name: "every kind of ECMAScript whitespace ends a path",
      text: "~/a\u00a0~/b\u2003~/c\u3000~/d\ufeff~/e\u2028~/f\u2029~/g\u000b~/h\u000c~/i\t~/j\r\n~/k\u1680~/l\u202f~/m",
      paths: ["~/a", "~/b", "~/c", "~/d", "~/e", "~/f", "~/g", "~/h", "~/i", "~/j", "~/k", "~/l", "~/m"],
    },
    { name: "non-whitespace Unicode stays inside", text: "/home/zoë/naïve\u200b.txt", paths: ["/home/zoë/naïve\u200b.txt"] },
  ])("$name", ({ text, paths }) => expect(extractPaths(text)).toEqual(paths));

  it("finds paths anew on every call (the global pattern keeps no position)", () => {
    expect(extractPaths("~/x")).toEqual(["~/x"]);
    expect(extractPaths("~/x")).toEqual(["~/x"]);
  });
});
