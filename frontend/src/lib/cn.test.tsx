// cn() takes the first screen's class lists ready-merged: they must be twMerge's answers, and
// drawing the first screen must need no other.
import { act, render } from "@testing-library/react";
import { twMerge } from "tailwind-merge";
import { describe, expect, it, vi } from "vitest";
import { MainWindow } from "../components/MainWindow";
import { chatStore } from "../stores/chatStore";
import { fakeBackend, settle } from "../test/fakeBackend";
import { project } from "../test/fixtures";
import { cn } from "./cn";
import { MERGED_AHEAD } from "./mergedAhead";

const merged = vi.hoisted(() => [] as string[]);
vi.mock("tailwind-merge", async (actual) => {
  const real = await actual<typeof import("tailwind-merge")>();
  return {
    ...real,
    twMerge: (...lists: Parameters<typeof real.twMerge>) => {
      const answer = real.twMerge(...lists);
      merged.push(`${lists.join(" ")}\n  => ${answer}`);
      return answer;
    },
  };
});

describe("class lists merged ahead", () => {
  it("are twMerge's answers", () => {
    for (const [list, ahead] of MERGED_AHEAD) expect(ahead, list).toBe(twMerge(list));
  });

  it("still merges any other list", () => {
    expect(cn("p-2", "p-3", false && "hidden")).toBe("p-3");
  });

  it.each([
    ["without a key", false],
    ["with a key", true],
  ])("the first screen, %s, merges nothing itself", async (_, hasKey) => {
    const projects = Array.from({ length: 20 }, (_, i) => project(`p${i}`, `Project ${i}`));
    fakeBackend({
      ListProjects: () => projects,
      HasAPIKey: () => hasKey,
      GetCachedModels: () => null,
      GetMessages: () => [],
      GetProject: (id: string) => project(id),
      GetSettings: () => ({ providers: {}, default_provider: "", appearance: "dark", default_license: "", default_project_dir: "", font: "" }),
    });
    chatStore.getState().setProjects(projects);
    merged.length = 0;
    render(<MainWindow />);
    // A list missing from MERGED_AHEAD shows here with its merged form, to be added there.
    expect(merged).toEqual([]);
    await act(settle);
  });
});
