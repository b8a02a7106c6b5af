import { describe, expect, it } from "vitest";
import type { HistoryMessage, Project } from "../api/records";
import { chatStore } from "../stores/chatStore";
import { deferred, fakeBackend, settle } from "../test/fakeBackend";
import { message, project } from "../test/fixtures";
import { exportFileName } from "./exportConversation";
import { askForFirstProjectList } from "./firstProjectList";
import { createProject, LAST_PROJECT_KEY, loadProjects, loadProjectsAndReopen, openProject, rememberModel } from "./projects";

const state = () => chatStore.getState();

describe("loadProjects", () => {
  it("takes null as an empty list", async () => {
    state().setProjects([project("old")]);
    fakeBackend({ ListProjects: () => null });
    await loadProjects();
    expect(state().projects).toEqual([]);
  });

  it("keeps the newest list when an older answer arrives last", async () => {
    const answers = [deferred<Project[]>(), deferred<Project[]>()];
    let n = 0;
    fakeBackend({ ListProjects: () => answers[n++]!.promise });
    const first = loadProjects();
    const second = loadProjects();
    answers[1]!.resolve([project("new"), project("old")]);
    await second;
    answers[0]!.resolve([project("old")]);
    await first;
    expect(state().projects.map((p) => p.id)).toEqual(["new", "old"]);
  });
});

describe("openProject", () => {
  it("loads the conversation (null as empty) and takes a stored name and tagline", async () => {
    state().setProjects([project("a"), project("b", "Beta")]);
    state().addMessage(message("x", "a", "user", "from before"));
    const backend = fakeBackend({
      GetMessages: () => null,
      GetProject: (id: string) => ({ ...project(id, "Alpha"), tagline: "first" }),
    });
    await openProject("a");
    expect(state()).toMatchObject({ activeProjectId: "a", messages: [] });
    expect(state().projects.map((p) => [p.name, p.tagline])).toEqual([["Alpha", "first"], ["Beta", ""]]);
    expect(backend.calls.map((c) => c.name)).toEqual(["GetMessages", "GetMessageDetails", "GetProject"]);
  });

  it("leaves an empty stored name alone", async () => {
    state().setProjects([project("a", "Shown")]);
    fakeBackend({ GetMessages: () => [], GetProject: (id: string) => ({ ...project(id, ""), tagline: "t" }) });
    await openProject("a");
    expect(state().projects[0]).toMatchObject({ name: "Shown", tagline: "" });
  });

  it("reloads the active project when opened again, emptying the view first", async () => {
    const stored = [message("m1", "a", "user", "hi"), message("m2", "a", "assistant", "hello")];
    const backend = fakeBackend({ GetMessages: () => stored, GetProject: (id: string) => project(id) });
    await openProject("a");
    const second = openProject("a");
    expect(state().messages).toEqual([]);
    await second;
    expect(state().messages).toEqual(stored);
    expect(backend.argsOf("GetMessages")).toEqual([["a"], ["a"]]);
  });

  it("drops the answers of a project opened earlier", async () => {
    state().setProjects([project("a"), project("b")]);
    const slowMessagesOfA = deferred<HistoryMessage[]>();
    const backend = fakeBackend({
      GetMessages: (id: string) => (id === "a" ? slowMessagesOfA.promise : [message("b1", "b", "user", "b's")]),
      GetProject: (id: string) => project(id, id.toUpperCase()),
    });
    const openingA = openProject("a");
    await openProject("b");
    slowMessagesOfA.resolve([message("a1", "a", "user", "a's")]);
    await openingA;

    expect(state().activeProjectId).toBe("b");
    expect(state().messages.map((m) => m.content)).toEqual(["b's"]);
    expect(state().projects.map((p) => p.name)).toEqual(["", "B"]);
    expect(backend.argsOf("GetProject")).toEqual([["b"]]);
  });

  it("drops a late GetProject answer of a project opened earlier", async () => {
    state().setProjects([project("a"), project("b")]);
    const slowProjectA = deferred<Project>();
    fakeBackend({
      GetMessages: () => [],
      GetProject: (id: string) => (id === "a" ? slowProjectA.promise : project("b", "B")),
    });
    const openingA = openProject("a");
    await settle();
    await openProject("b");
    slowProjectA.resolve(project("a", "A"));
    await openingA;
    expect(state().projects.map((p) => p.name)).toEqual(["", "B"]);
  });

  it("stops quietly on a rejected GetMessages or GetProject", async () => {
    state().setProjects([project("a", "Kept")]);
    let backend = fakeBackend({ GetMessages: () => Promise.reject("history: boom"), GetProject: () => project("a", "X") });
    await openProject("a");
    expect(state()).toMatchObject({ activeProjectId: "a", messages: [] });
    expect(backend.argsOf("GetProject")).toEqual([]);

    const loaded = [message("m1", "a", "user", "hi")];
    backend = fakeBackend({ GetMessages: () => loaded, GetProject: () => Promise.reject("history: gone") });
    await openProject("a");
    expect(state().messages).toEqual(loaded);
    expect(state().projects[0]!.name).toBe("Kept");
  });
});

describe("createProject", () => {
  it("stores an unnamed project, lists it and opens it", async () => {
    const stored: Project[] = [project("older")];
    const backend = fakeBackend({
      CreateProject: (p: Project) => void stored.unshift(p),
      ListProjects: () => [...stored],
      GetMessages: () => null,
      GetProject: (id: string) => stored.find((p) => p.id === id),
    });
    await createProject();

    const [created] = backend.argsOf("CreateProject")[0] as [Project];
    expect(created).toMatchObject({ name: "", tagline: "", path: "", provider: "", model: "" });
    expect(created.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(created.created_at).toBe(created.updated_at);
    expect(created.created_at).toMatch(/Z$/);
    expect(state().projects.map((p) => p.id)).toEqual([created.id, "older"]);
    expect(state().activeProjectId).toBe(created.id);
    expect(backend.calls.map((c) => c.name)).toEqual(["CreateProject", "ListProjects", "GetMessages", "GetMessageDetails", "GetProject"]);
  });

  it.each([
    { failing: "CreateProject", calls: ["CreateProject"] },
    { failing: "ListProjects", calls: ["CreateProject", "ListProjects"] },
  ])("stops after a rejected $failing", async ({ failing, calls }) => {
    const backend = fakeBackend({
      CreateProject: () => null,
      ListProjects: () => [],
      GetMessages: () => [],
      GetProject: () => project("x"),
      [failing]: () => Promise.reject("history: no"),
    });
    await createProject();
    expect(backend.calls.map((c) => c.name)).toEqual(calls);
    expect(state().activeProjectId).toBeNull();
  });
});

describe("reopening the last project", () => {
  it("opens the project open last when it is still listed, and nothing otherwise", async () => {
    const backend = fakeBackend({ ListProjects: () => [project("a"), project("b")], GetMessages: () => [], GetProject: (id: string) => project(id) });
    await openProject("b");
    expect(localStorage.getItem(LAST_PROJECT_KEY)).toBe("b");
    state().closeProject();
    await loadProjectsAndReopen();
    expect(state().activeProjectId).toBe("b");

    state().closeProject();
    localStorage.setItem(LAST_PROJECT_KEY, "gone");
    backend.calls.length = 0;
    await loadProjectsAndReopen();
    expect(state().activeProjectId).toBeNull();
    expect(backend.calls.map((c) => c.name)).toEqual(["ListProjects"]);
  });
});

describe("the list asked for at start", () => {
  it("is the first listing's answer, taken once: later listings ask again", async () => {
    const lists = [[project("early")], [project("later")]];
    const backend = fakeBackend({ ListProjects: () => lists.shift() ?? [] });
    askForFirstProjectList();
    await loadProjectsAndReopen();
    expect(state().projects.map((p) => p.id)).toEqual(["early"]);
    expect(backend.calls.map((c) => c.name)).toEqual(["ListProjects"]);

    await loadProjectsAndReopen();
    expect(state().projects.map((p) => p.id)).toEqual(["later"]);
    expect(backend.calls.map((c) => c.name)).toEqual(["ListProjects", "ListProjects"]);
  });
});

describe("rememberModel", () => {
  it("stores a changed choice with the project's other fields, and nothing when it is unchanged", async () => {
    const stored = { ...project("a", "Alpha"), provider: "claude", model: "m1" };
    state().setProjects([stored]);
    const backend = fakeBackend({ UpdateProject: () => null });
    await rememberModel("a", "claude", "m1");
    await rememberModel("a", "deepseek", "deepseek-chat");
    expect(backend.argsOf("UpdateProject")).toEqual([[{ ...stored, provider: "deepseek", model: "deepseek-chat" }]]);
    expect(state().projects[0]).toMatchObject({ provider: "deepseek", model: "deepseek-chat" });
  });
});

describe("exportFileName", () => {
  it.each([
    ["Trip plan", "Trip plan-2026-03-04.md"],
    ["", "Untitled-2026-03-04.md"],
    ["a/b\\c: d?*", "a-b-c- d--2026-03-04.md"],
    ["..hidden", "hidden-2026-03-04.md"],
    ["   ", "Untitled-2026-03-04.md"],
  ])("%j gives %j", (name, expected) => {
    expect(exportFileName(name, new Date(2026, 2, 4, 23, 59))).toBe(expected);
  });
});
