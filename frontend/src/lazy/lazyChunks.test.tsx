import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { LazySettingsDialog } from "../components/LazySettingsDialog";
import { MessageBubble } from "../components/MessageBubble";
import { fakeBackend } from "../test/fakeBackend";
import { message } from "../test/fixtures";
import { markdownChunk, settingsChunk } from "./chunks";
import { lazyModule } from "./lazyModule";

// No chunk is loaded before these tests: they see what the page sees on its first screen.
describe("lazily loaded chunks", { timeout: 120_000 }, () => {
  it("shows an answer as plain text until the renderer has loaded, then as Markdown", async () => {
    expect(markdownChunk.loaded()).toBeNull();
    render(<MessageBubble message={message("a1", "p1", "assistant", "Use **care** and <b>this</b>")} />);
    const bubble = document.querySelector('[data-slot="markdown"]')!;
    expect(bubble.textContent).toBe("Use **care** and <b>this</b>");
    expect(bubble.querySelector("strong, b")).toBeNull();

    const strong = await screen.findByText("care", { selector: "strong" }, { timeout: 100_000 });
    // Raw HTML stays text once rendered, too.
    expect(strong.closest('[data-slot="markdown"]')!.textContent).toBe("Use care and <b>this</b>");
    expect(markdownChunk.loaded()).not.toBeNull();
  });

  it("loads the settings dialog only when it is first opened", async () => {
    fakeBackend({
      GetSettings: () => ({ providers: {}, default_provider: "", appearance: "dark", default_license: "", default_project_dir: "", font: "" }),
      HasAPIKey: () => false,
      GetCachedModels: () => null,
    });
    function Window() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button onClick={() => setOpen(true)}>Open settings</button>
          <LazySettingsDialog open={open} onClose={() => setOpen(false)} />
        </>
      );
    }
    render(<Window />);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(settingsChunk.loaded()).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Open settings" }));
    expect(await screen.findByRole("dialog", {}, { timeout: 100_000 })).toBeTruthy();
    expect(settingsChunk.loaded()).not.toBeNull();
  });

  it("tries a failed load again on the next need", async () => {
    let attempts = 0;
    const chunk = lazyModule(async () => {
      if (++attempts === 1) throw new Error("chunk not found");
      return { value: 7 };
    });
    await expect(chunk.load()).rejects.toThrow("chunk not found");
    expect(chunk.loaded()).toBeNull();
    await expect(chunk.load()).resolves.toEqual({ value: 7 });
    expect(chunk.loaded()).toEqual({ value: 7 });
    expect(attempts).toBe(2);
  });
});
