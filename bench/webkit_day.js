// Driver of the working-day memory benchmark, run inside the application's window by the
// drawn-mark library (CALYRA_BENCH_SCRIPT). It picks the added provider "Bench box" (the fake
// service on loopback), makes the projects, then runs the turns, opening a different project
// for each one in an order fixed by its seed. It reports through the library's message handler:
//   "day-step TEXT"          what it is doing (for reading a failed run)
//   "day-sample N elements=E rows=R"  N turns are done and the page has settled: memory is read
//                            now; E elements are in the document, R of them message rows
//   "day-idle S"             the page has been idle S seconds since the last sample (for each S of idle)
//   "day-end turns=N ms=M"   every turn is done; M is the time the turns took, samples left out
//   "day-failed TEXT"        a step did not happen in time; the run stops there
// The runner may put `window.calyraDay = {projects, turns, every, settleMs, idle, seed}` before
// this file's text; what it leaves out takes the defaults below.
(() => {
  if (!document.getElementById("root")) return;
  const post = (message) => window.webkit.messageHandlers.calyraBench.postMessage(message);
  const options = Object.assign(
    { projects: 20, turns: 200, every: 10, settleMs: 1000, idle: [10, 30, 60], seed: 20 },
    window.calyraDay ?? {},
  );
  // Two frames, or a short while where frames do not come (the bare window draws through
  // compositing, whose frames can stall under a virtual display).
  const frames = () =>
    new Promise((resolve) => {
      setTimeout(resolve, 200);
      requestAnimationFrame(() => requestAnimationFrame(resolve));
    });
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const until = async (what, test, timeoutMs = 30000, every = 10) => {
    const end = performance.now() + timeoutMs;
    for (;;) {
      const value = test();
      if (value) return value;
      if (performance.now() > end) throw new Error(`timed out: ${typeof what === "function" ? what() : what}`);
      await sleep(every);
    }
  };

  const composer = () => document.querySelector('textarea[aria-label="Message"]');
  const projectButtons = () => [...document.querySelectorAll('nav[aria-label="Projects"] [data-project-id]')];
  const answers = () => document.querySelectorAll('[data-slot="message-bubble"][data-role="assistant"]');
  const lastAsked = () => [...document.querySelectorAll('[data-slot="message-bubble"][data-role="user"]')].at(-1);
  const newProjectButton = () =>
    [...document.querySelectorAll("aside footer button")].find((b) => b.textContent.includes("New Project"));

  // A small generator with a fixed seed, so every run switches projects in the same order.
  let state = options.seed >>> 0 || 1;
  const random = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 4294967296;
  };
  // Rounds in which every project takes one turn, shuffled, never the same project twice in a row.
  function order(count, turns) {
    const out = [];
    while (out.length < turns) {
      const round = [...Array(count).keys()];
      for (let i = round.length - 1; i > 0; i--) {
        const j = Math.floor(random() * (i + 1));
        [round[i], round[j]] = [round[j], round[i]];
      }
      if (out.length > 0 && round[0] === out.at(-1)) round.push(round.shift());
      out.push(...round);
    }
    return out.slice(0, turns);
  }

  function setNative(element, prototype, value, event) {
    Object.getOwnPropertyDescriptor(prototype, "value").set.call(element, value);
    element.dispatchEvent(new Event(event, { bubbles: true }));
  }

  async function chooseProvider() {
    const select = await until("the provider list", () => {
      const s = document.querySelector('select[aria-label="Provider"]');
      return s && [...s.options].some((o) => o.textContent === "Bench box") ? s : null;
    });
    const option = [...select.options].find((o) => o.textContent === "Bench box");
    setNative(select, HTMLSelectElement.prototype, option.value, "change");
    await until("the added provider's model", () => document.querySelector('[data-slot="custom-model"]')?.value);
  }

  async function makeProjects() {
    for (let i = 0; i < options.projects; i++) {
      const before = projectButtons().length;
      (await until("the New Project button", newProjectButton)).click();
      await until(`project ${i + 1} listed`, () => projectButtons().length > before);
      await until("the composer", () => composer() && !composer().disabled);
    }
    return projectButtons().map((b) => b.dataset.projectId);
  }

  async function sample(turns) {
    await sleep(options.settleMs);
    // The drawn page's size beside the memory: what the document itself holds at this point.
    const elements = document.getElementsByTagName("*").length;
    const rows = document.querySelectorAll('[data-slot="message-bubble"]').length;
    post(`day-sample ${turns} elements=${elements} rows=${rows}`);
    // The runner reads memory now; the page stays idle meanwhile.
    await sleep(300);
  }

  // The shown conversation is that of `id` once its button is marked current (the same render
  // empties the old one) and its last turn's messages are drawn (older rows may be left out).
  // A message sent before they are loaded would have no parent among them.
  function isOpen(button, last) {
    if (button.getAttribute("aria-current") !== "true") return false;
    const field = composer();
    if (!field || field.disabled) return false;
    const shown = answers();
    if (last === null) return shown.length === 0;
    const asked = lastAsked();
    return (
      shown.length > 0 &&
      asked?.textContent.includes(`Turn ${last}:`) &&
      shown[shown.length - 1].textContent.includes("That is the whole plan.")
    );
  }

  async function turn(id, last, index) {
    const button = await until("the project's button", () =>
      projectButtons().find((b) => b.dataset.projectId === id),
    );
    button.click();
    await until(`project of turn ${index} open (its last turn ${last})`, () => isOpen(button, last));
    await frames();
    const field = composer();
    setNative(field, HTMLTextAreaElement.prototype, `Turn ${index}: write the next part of the plan`, "input");
    (await until("the Send button", () => document.querySelector('button[aria-label="Send"]:not([disabled])'))).click();
    await until(
      `answer of turn ${index}`,
      () => {
        if (composer().disabled || document.querySelector("[data-streaming]")) return false;
        const asked = lastAsked();
        const answer = [...answers()].at(-1);
        return (
          asked?.textContent.includes(`Turn ${index}:`) &&
          answer?.textContent.includes("That is the whole plan.") &&
          asked.compareDocumentPosition(answer) & Node.DOCUMENT_POSITION_FOLLOWING
        );
      },
      60000,
    );
  }

  async function run() {
    post("day-step provider");
    await until("the page", () => newProjectButton());
    await chooseProvider();
    post("day-step projects");
    const ids = await makeProjects();
    if (ids.length < options.projects) throw new Error(`only ${ids.length} projects listed`);
    const last = new Map(ids.map((id) => [id, null]));
    await sample(0);
    post("day-step turns");
    let busy = 0;
    const plan = order(ids.length, options.turns);
    for (let i = 0; i < plan.length; i++) {
      const id = ids[plan[i]];
      const started = performance.now();
      await turn(id, last.get(id), i + 1);
      busy += performance.now() - started;
      last.set(id, i + 1);
      if (i === 0 || (i + 1) % options.every === 0) await sample(i + 1);
    }
    // The engine frees some memory only on timers of its own: what an idle while gives back.
    let idled = options.settleMs / 1000;
    for (const seconds of options.idle) {
      await sleep((seconds - idled) * 1000);
      idled = seconds;
      post(`day-idle ${seconds}`);
    }
    await sleep(300);
    post(`day-end turns=${plan.length} ms=${busy.toFixed(0)}`);
  }

  run().catch((error) => post(`day-failed ${error?.message ?? error}`));
})();
