// The project menus arrive in a chunk of their own after the list is drawn; the rows are drawn
// anew inside them. Nothing a user does on a row meanwhile may be lost.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { chatStore } from "../stores/chatStore";
import { fakeBackend, settle } from "../test/fakeBackend";
import { project } from "../test/fixtures";
import { projectMenuChunk } from "../lazy/chunks";
import { Sidebar } from "./Sidebar";

const projectButton = () =>
  within(screen.getByRole("navigation", { name: "Projects" })).getByRole("button", { name: "Alpha" });

describe("the project menus arriving", () => {
  it("wait for a press on a project to end, so its click opens the project", async () => {
    const backend = fakeBackend({
      ListProjects: () => [project("a", "Alpha")],
      GetMessages: () => [],
      GetProject: () => project("a", "Alpha"),
    });
    chatStore.getState().setProjects([project("a", "Alpha")]);
    render(<Sidebar />);
    await act(settle);
    const pressed = projectButton();
    fireEvent.pointerDown(pressed);
    await act(() => projectMenuChunk.load());
    await act(() => new Promise((resolve) => setTimeout(resolve, 400)));
    // Still the row the press began on.
    expect(projectButton()).toBe(pressed);
    fireEvent.pointerUp(pressed);
    fireEvent.click(pressed);
    await act(settle);
    expect(backend.argsOf("GetMessages")).toEqual([["a"]]);
    // Once the press is over, the rows take the menus.
    await waitFor(() => expect((screen.getByRole("button", { name: "Project actions" }) as HTMLButtonElement).disabled).toBe(false));
    expect(projectButton()).not.toBe(pressed);
  });
});
