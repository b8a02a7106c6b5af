// End-to-end harness: the real page in Debian's Chromium against the real backend in
// calyra-dev, with every provider pointed at the fake model service. Each session has its own
// HOME (settings, history), its own browser profile, and a record of everything the page
// should never do: log an error, throw, fail a load, or send a request off the app's origin.
//
//   const s = await launchCalyra();          // fake provider + calyra-dev + Chromium + page
//   await s.page.getByRole("button", { name: "New Project" }).click();
//   await s.app.menu("menu-export");          // a File-menu command, as the shell emits it
//   await s.call("ListProjects");             // a bound operation, through the page's bridge
//   await s.restart();                        // same HOME, fresh calyra-dev, page reopened
//   s.assertClean();                          // no console error, no off-origin request
//   await s.close();
//
// Needs CALYRA_DEV and CALYRA_FAKE_PROVIDER (paths of the executables) and a D-Bus session
// with an unlocked Secret Service (tests/support/session.sh gives both).
import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

export const PROVIDERS = ["opencode-go", "opencode-zen", "claude", "deepseek"];

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the path of the executable under test)`);
  return value;
}

// Processes still running when the test process ends (a test that never reached its clean-up)
// are stopped with it rather than left behind.
const running = new Set();
process.on("exit", () => {
  for (const child of running) child.kill("SIGKILL");
});

/**
 * Starts `command` and resolves once a line of its standard output matches `ready`, with the
 * match. Its output is kept (not printed) for the error text when it fails to start.
 */
function startProcess(command, args, { env, ready, timeoutMs = 30_000 }) {
  const child = spawn(command, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  running.add(child);
  let output = "";
  const exited = new Promise((resolve) =>
    child.once("exit", (code, signal) => {
      running.delete(child);
      resolve({ code, signal });
    }),
  );
  const started = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${command}: not ready after ${timeoutMs} ms\n${output}`)), timeoutMs);
    let pending = "";
    child.stdout.setEncoding("utf8").on("data", (data) => {
      output += data;
      pending += data;
      const lines = pending.split("\n");
      pending = lines.pop();
      for (const line of lines) {
        const match = line.match(ready);
        if (match) {
          clearTimeout(timer);
          resolve(match);
        }
      }
    });
    child.stderr.setEncoding("utf8").on("data", (data) => (output += data));
    child.once("error", (error) => {
      clearTimeout(timer);
      reject(error);
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`${command}: exited (${code ?? signal}) before it was ready\n${output}`));
    });
  });
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.kill("SIGTERM");
    const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
    await exited;
    clearTimeout(timer);
  };
  return started.then(
    (match) => ({ child, match, stop, output: () => output }),
    async (error) => {
      await stop();
      throw error;
    },
  );
}

/** Asks `condition` every 50 ms until it answers true; throws after `timeoutMs`. */
export async function until(condition, timeoutMs = 10_000) {
  const end = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > end) throw new Error("condition not met in time");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** The fake model service (calyra-fake-provider) and its control API. */
export async function startFakeProvider() {
  const { match, stop } = await startProcess(requiredEnv("CALYRA_FAKE_PROVIDER"), [], {
    env: process.env,
    ready: /^fake-provider: listening (http:\/\/127\.0\.0\.1:\d+)$/,
  });
  const url = match[1];
  const control = async (method, path, body) => {
    const response = await fetch(url + path, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`fake provider ${method} ${path}: HTTP ${response.status}`);
    return response.json();
  };
  return {
    url,
    /** The endpoint to give calyra-dev for `provider`: a path of its own on the fake service. */
    endpointFor: (provider) => (provider === "claude" ? `${url}/claude/v1/messages` : `${url}/${provider}/v1`),
    /** How later requests are answered: {pieces, delay_ms, status, body, reject_keys, models}. */
    script: (script) => control("POST", "/__script", script),
    hold: () => control("POST", "/__hold"),
    release: () => control("POST", "/__release"),
    reset: () => control("POST", "/__reset"),
    /** The provider requests received so far: [{method, path, headers, body}]. */
    requests: () => control("GET", "/__requests"),
    stop,
  };
}

/** Removes every stored provider key, so a session starts as on a fresh machine. */
async function clearStoredKeys() {
  for (const provider of PROVIDERS) {
    await new Promise((resolve) => {
      const child = spawn("secret-tool", ["clear", "service", "com.calyra.app", "account", provider], { stdio: "ignore" });
      child.once("exit", resolve);
      child.once("error", resolve);
    });
  }
}

/** calyra-dev with HOME set to `home` and every provider on the fake service. */
export async function startDevHost({ home, fakeProvider }) {
  const endpoints = PROVIDERS.flatMap((p) => ["--endpoint", `${p}=${fakeProvider.endpointFor(p)}`]);
  const env = {
    ...process.env,
    HOME: home,
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
  };
  const { child, match, stop, output } = await startProcess(requiredEnv("CALYRA_DEV"), ["--port", "0", ...endpoints], {
    env,
    ready: /^calyra-dev: serving (http:\/\/127\.0\.0\.1:\d+)\/\?token=(\S+)$/,
  });
  const [, origin, token] = match;
  return {
    origin,
    token,
    url: `${origin}/?token=${token}`,
    /** Emits a File-menu event ("menu-new-project", "menu-export", "menu-settings") to the page. */
    menu: async (event) => {
      const response = await fetch(`${origin}/__menu/${event}`, { method: "POST", headers: { "X-Calyra-Token": token } });
      if (!response.ok) throw new Error(`calyra-dev /__menu/${event}: HTTP ${response.status}`);
    },
    stop,
    /** Ends calyra-dev with SIGKILL, as a crash would, and resolves once it is gone. */
    kill: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        child.once("exit", () => resolve());
        child.kill("SIGKILL");
      }),
    output,
  };
}

/** Opens the app in a page and records its faults. */
async function openApp(context, app, problems) {
  const page = await context.newPage();
  page.on("console", (m) => m.type() === "error" && problems.push(`console error: ${m.text()}`));
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  page.on("requestfailed", (r) => {
    // Aborted is what a reload does to the event stream and a download to the page's request.
    const error = r.failure()?.errorText;
    if (error !== "net::ERR_ABORTED") problems.push(`request failed: ${r.url()} ${error}`);
  });
  page.on("response", (r) => r.status() >= 400 && problems.push(`HTTP ${r.status()}: ${r.url()}`));
  await page.goto(app.url);
  // The document draws the window's frame before the views load: wait for the views, which
  // handle keys and clicks.
  await page.locator('[data-slot="main-window"]').waitFor();
  await page.getByText("Calyra", { exact: true }).waitFor();
  return page;
}

/** Fake provider, calyra-dev in a fresh HOME, Chromium with a fresh profile, and the page. */
export async function launchCalyra({ viewport = { width: 1024, height: 700 } } = {}) {
  const dir = await mkdtemp(join(tmpdir(), "calyra-e2e-"));
  const home = join(dir, "home");
  const problems = [];
  const cleanups = [() => rm(dir, { recursive: true, force: true })];
  const session = { home, problems };
  try {
    await clearStoredKeys();
    session.fake = await startFakeProvider();
    cleanups.unshift(() => session.fake.stop());
    session.app = await startDevHost({ home, fakeProvider: session.fake });
    cleanups.unshift(() => session.app.stop());
    // A persistent context is how playwright takes a fresh profile directory.
    session.context = await chromium.launchPersistentContext(join(dir, "profile"), {
      executablePath: "/usr/bin/chromium",
      args: CHROMIUM_ARGS,
      viewport,
      acceptDownloads: true,
    });
    cleanups.unshift(() => session.context.close());
    watchOrigins(session.context, () => session.app.origin, problems);
    for (const stray of session.context.pages()) await stray.close();
    session.page = await openApp(session.context, session.app, problems);
  } catch (error) {
    for (const cleanup of cleanups) await cleanup().catch(() => {});
    throw error;
  }

  /** Stops calyra-dev and starts it again on the same HOME; the page is reopened on it. */
  session.restart = async () => {
    await session.page.close();
    await session.app.stop();
    session.app = await startDevHost({ home, fakeProvider: session.fake });
    session.page = await openApp(session.context, session.app, problems);
  };
  /** Reopens the app in a new page (same profile and backend). */
  session.reopen = async () => {
    await session.page.close();
    session.page = await openApp(session.context, session.app, problems);
  };
  /**
   * Calls a bound operation through the page's own bridge (window.calyra), e.g. to put records
   * in place the way the page would; resolves with the result, rejects with the error text.
   */
  session.call = (name, ...args) =>
    session.page.evaluate(({ name, args }) => window.calyra.call(name, ...args), { name, args });
  /**
   * A project's stored messages once the last turn's answer is among them. The page stores an
   * answer without waiting for it, and the backend runs calls side by side, so a read made just
   * after the turn may be served before that write; waits up to 10 s, then answers as stored.
   */
  session.storedAfterTurn = async (projectId) => {
    const end = Date.now() + 10_000;
    for (;;) {
      const stored = (await session.call("GetMessages", projectId)) ?? [];
      if (stored.at(-1)?.role === "assistant" || Date.now() > end) return stored;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  };
  /** A screenshot once the page has drawn its latest change. */
  session.screenshot = async (path) => {
    await session.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await session.page.screenshot({ path });
  };
  /** Throws with every recorded fault; call at the end of a test. */
  session.assertClean = () => {
    if (problems.length) throw new Error(`the page misbehaved:\n${problems.join("\n")}`);
  };
  session.close = async () => {
    for (const cleanup of cleanups) await cleanup().catch(() => {});
  };
  return session;
}

// Requests of every page and worker of the browser: nothing may leave the app's origin, apart
// from data: and blob: addresses, which stay inside the browser.
function watchOrigins(context, origin, problems) {
  context.on("request", (r) => {
    const url = r.url();
    if (!url.startsWith(`${origin()}/`) && !url.startsWith("data:") && !url.startsWith("blob:") && url !== "about:blank") {
      problems.push(`browser request off the app's origin: ${url}`);
    }
  });
}
