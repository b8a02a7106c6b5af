// The palette's own logic against a fake backend: an answer to an older query that arrives late
// is dropped, hits are grouped by project and walked with the arrow keys, and snippets are drawn
// as text with the matched words marked from the ranges.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { SearchHit } from "../../api/search";
import { fakeBackend } from "../../test/fakeBackend";
import { HighlightedText } from "./HighlightedText";
import { SearchPalette } from "./SearchPalette";

const hit = (project: string, id: string, snippet: string, ranges: [number, number][]): SearchHit => ({
  project_id: project,
  project_name: project.toUpperCase(),
  message_id: id,
  role: "user",
  created_at: "2024-01-01 00:00:00",
  snippet,
  ranges,
});

describe("SearchPalette", () => {
  it("shows only the newest query's answer, grouped by project, walked with the arrows", async () => {
    const pending = new Map<string, (hits: SearchHit[] | null) => void>();
    fakeBackend({
      SearchMessages: (query: string) => new Promise((resolve) => pending.set(query, resolve)),
    });
    render(<SearchPalette open scope={null} onClose={() => {}} />);
    const field = await screen.findByRole("combobox");
    fireEvent.change(field, { target: { value: "ol" } });
    await waitFor(() => expect(pending.has("ol")).toBe(true));
    fireEvent.change(field, { target: { value: "old" } });
    await waitFor(() => expect(pending.has("old")).toBe(true));
    await act(async () => pending.get("old")!([hit("a", "1", "old one", [[0, 3]]), hit("b", "2", "old two", [[0, 3]]), hit("a", "3", "old three", [[0, 3]])]));
    // The slower answer to "ol" comes last and is dropped.
    await act(async () => pending.get("ol")!([hit("z", "9", "stale", [])]));

    const groups = screen.getAllByRole("group");
    expect(groups.map((g) => g.getAttribute("aria-label"))).toEqual(["A", "B"]);
    const options = () => screen.getAllByRole("option");
    const snippets = options().map((o) => o.querySelector('[data-slot="search-snippet"]')?.textContent);
    expect(snippets).toEqual(["old one", "old three", "old two"]);
    expect(screen.queryByText("stale")).toBeNull();
    expect(options()[0].getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(field, { key: "ArrowDown" });
    fireEvent.keyDown(field, { key: "ArrowDown" });
    expect(options()[2].getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(field, { key: "ArrowDown" });
    expect(options()[0].getAttribute("aria-selected")).toBe("true");
  });

  it("draws a screenful of a long answer first and the rest a frame later; a row the keys choose at once", async () => {
    const answer = (word: string) =>
      Array.from({ length: 40 }, (_, n) => hit(n < 20 ? "a" : "b", `${word}${n}`, `${word} ${n}`, [[0, word.length]]));
    fakeBackend({ SearchMessages: async (query: string) => answer(query) });
    render(<SearchPalette open scope={null} onClose={() => {}} />);
    const field = await screen.findByRole("combobox");
    const snippets = () => screen.queryAllByRole("option").map((o) => o.textContent?.split("You")[0]);

    fireEvent.change(field, { target: { value: "one" } });
    await waitFor(() => expect(snippets().length).toBeGreaterThan(0));
    const first = snippets().length;
    expect(first).toBeLessThan(40);
    await waitFor(() => expect(snippets()).toEqual(answer("one").map((h) => h.snippet)));
    expect(screen.getAllByRole("group").map((g) => g.getAttribute("aria-label"))).toEqual(["A", "B"]);

    // Wrapping up from the first hit of a new answer, before its rest is drawn.
    fireEvent.change(field, { target: { value: "two" } });
    await waitFor(() => expect(snippets()[0]).toBe("two 0"));
    fireEvent.keyDown(field, { key: "ArrowUp" });
    const last = document.getElementById(field.getAttribute("aria-activedescendant")!);
    expect(last?.textContent).toContain("two 39");
    expect(last?.getAttribute("aria-selected")).toBe("true");
    await waitFor(() => expect(snippets()).toEqual(answer("two").map((h) => h.snippet)));
  });
});

describe("HighlightedText", () => {
  it("marks the ranges with text nodes only, tolerating bad ranges", () => {
    const { container } = render(
      <p>
        <HighlightedText text={'🎉 <b onclick="x">bold</b> end'} ranges={[[22, 26], [3, 5], [4, 5], [30, 40], [9, 2]]} />
      </p>,
    );
    expect(container.querySelector("b")).toBeNull();
    expect([...container.querySelectorAll("mark")].map((m) => m.textContent)).toEqual(["<b", "</b>"]);
    expect(container.textContent).toBe('🎉 <b onclick="x">bold</b> end');
  });
});
