// Memory of a running calyra-dev, read from /proc: resident and proportional set sizes, and a
// sampler that keeps the highest figures seen while a test runs.
import { readdir, readFile, readlink } from "node:fs/promises";

const MiB = 1024 * 1024;

/**
 * The process id of the calyra-dev serving `origin` (http://127.0.0.1:PORT): the process whose
 * command line is `executable ... --port 0` and which holds the listening socket of that port.
 */
export async function devHostPid(executable, origin) {
  const port = Number(new URL(origin).port);
  const hexPort = port.toString(16).toUpperCase().padStart(4, "0");
  // Listening sockets (state 0A) on 127.0.0.1 (0100007F) and that port: their inodes.
  const table = await readFile("/proc/net/tcp", "utf8");
  const inodes = new Set(
    table
      .split("\n")
      .slice(1)
      .map((line) => line.trim().split(/\s+/))
      .filter((f) => f[1] === `0100007F:${hexPort}` && f[3] === "0A")
      .map((f) => `socket:[${f[9]}]`),
  );
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const argv0 = await readFile(`/proc/${entry}/cmdline`, "utf8").then((c) => c.split("\0")[0], () => "");
    if (argv0 !== executable) continue;
    const fds = await readdir(`/proc/${entry}/fd`).catch(() => []);
    for (const fd of fds) {
      const target = await readlink(`/proc/${entry}/fd/${fd}`).catch(() => "");
      if (inodes.has(target)) return Number(entry);
    }
  }
  throw new Error(`no calyra-dev process listens on ${origin}`);
}

/** {rss, pss} of process `pid` in MiB; throws when the process is gone. */
export async function memoryOf(pid) {
  const rollup = await readFile(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m"))[1]) / 1024;
  return { rss: field("Rss"), pss: field("Pss") };
}

/**
 * Samples the memory of `pid` every `everyMs` until stopped; `stop()` resolves with the highest
 * RSS and PSS seen (MiB). A sample that finds the process gone records `gone`.
 */
export function sampleMemory(pid, everyMs = 20) {
  const peak = { rss: 0, pss: 0, gone: false };
  let running = true;
  const loop = (async () => {
    while (running) {
      try {
        const now = await memoryOf(pid);
        peak.rss = Math.max(peak.rss, now.rss);
        peak.pss = Math.max(peak.pss, now.pss);
      } catch {
        peak.gone = true;
        return;
      }
      await new Promise((resolve) => setTimeout(resolve, everyMs));
    }
  })();
  return {
    stop: async () => {
      running = false;
      await loop;
      return peak;
    },
  };
}

export { MiB };
