// Writes to the user's history that fail (a full disk): the page says what was not kept and why.
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { deferred, fakeBackend, settle } from "../test/fakeBackend";
import { loadLazyChunksFirst } from "../test/chunks";
import { project } from "../test/fixtures";
import { storageNoticeStore } from "../stores/storageNoticeStore";
import { MainWindow } from "./MainWindow";

loadLazyChunksFirst();

const FULL = "database or disk is full";

describe("a full disk, as the page shows it", { timeout: 20_000 }, () => {
  it("a message the store refuses and a draft that cannot be written each say so; the failed turn says why", async () => {
    storageNoticeStore.getState().dismiss();
    const done = deferred<null>();
    const backend = fakeBackend({
      ListProjects: () => [project("p1")],
      HasAPIKey: () => true,
      GetCachedModels: () => null,
      GetMessages: () => null,
      GetProject: (id: string) => project(id),
      AddMessage: () => Promise.reject(FULL),
      SendTurnStream: () => done.promise,
    });
    const user = userEvent.setup();
    render(<MainWindow />);
    await act(settle);
    await user.click(within(screen.getByRole("navigation", { name: "Projects" })).getByRole("button", { name: "Untitled" }));
    await act(settle);

    await user.type(screen.getByRole("textbox", { name: "Message" }), "keep this{Enter}");
    await act(settle);
    const notice = () => document.querySelector('[data-slot="storage-notice"]')?.textContent;
    expect(notice()).toBe(`Your message could not be saved to history: ${FULL}`);

    await act(async () => backend.emit("history-write-failed", FULL));
    expect(notice()).toBe(`Could not write to history: ${FULL}`);
    await act(async () => backend.emit("export-failed", "No space left on device"));
    expect(notice()).toBe("The conversation could not be exported: No space left on device");

    await act(async () => backend.emit("stream-chunk", "the whole answer"));
    await act(async () => done.reject(`the answer was not saved: ${FULL}`));
    await act(settle);
    const turnError = document.querySelector('[data-slot="turn-error"]')!;
    expect(turnError.querySelector('[data-slot="turn-error-summary"]')!.textContent).toBe(
      "The answer arrived but could not be saved to history. The disk is full: free some space, then retry.",
    );
    expect(turnError.querySelector('[data-slot="turn-error-text"]')!.textContent).toBe(`the answer was not saved: ${FULL}`);

    await user.click(within(document.querySelector<HTMLElement>('[data-slot="storage-notice"]')!).getByRole("button", { name: "Dismiss" }));
    expect(notice()).toBeUndefined();
  });
});
