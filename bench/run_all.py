#!/usr/bin/env python3
"""Runs every benchmark of a release build and prints one table: each figure with its floor or
peer measured in the same run, the ratio, and the goal. Nothing is asserted. Run it inside a
display session (scripts/bench.sh does):  run_all.py BUILD_DIR [RUNS]

Desktop figures launch the real `calyra` and the bare WebKitGTK program (bare_webview) with the
drawn_mark preload library, each in a private HOME, and sum PSS over the process tree. Provider
traffic of the application's start-up is sent to a closed loopback port.

The working day (part "day") drives the real `calyra` through bench/webkit_day.js: 200 turns of
about 5 KB answers across 20 projects, from an added provider pointed at the fake service on
loopback, with PSS by process after the first turn and every ten. Knobs: CALYRA_BENCH_DAY_RUNS
(default min(RUNS, 3)), CALYRA_BENCH_DAY_TURNS, CALYRA_BENCH_DAY_HOSTS=window,dev (dev: the page
from calyra-dev in the bare window, with the backend a process of its own), CALYRA_BENCH_DAY_KEEP
(keep each run's HOME and its window's log), CALYRA_BENCH_DAY_IDLE (the idle seconds sampled after
the last turn, default 10,30,60), CALYRA_BENCH_DAY_MAPS (a folder for the web process's smaps at
each sample)."""
import glob
import json, os, re, shutil, signal, statistics, subprocess, sys, tempfile, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/release"))
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
STORED = 2000
rows = []  # (figure, ours[list], peer[list] or number or None, unit, goal)


def log(*a):
    print(*a, file=sys.stderr, flush=True)


def stats(values):
    values = sorted(values)
    return values[0], statistics.median(values), values[-1]


# ---- Google Benchmark programs ---------------------------------------------------------------

def gbench(name, *extra, counter=None):
    """Each run's real time in ms, by benchmark name; with `counter`, that user counter instead."""
    out = tempfile.mktemp(suffix=".json")
    log(f"bench: {name}")
    subprocess.run([os.path.join(BUILD, "bench", name), f"--benchmark_out={out}",
                    "--benchmark_out_format=json", *extra], check=True, stdout=subprocess.DEVNULL)
    with open(out) as f:
        data = json.load(f)
    os.unlink(out)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        if counter is None:
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
            value = b["real_time"] * scale
        elif counter in b:
            value = b[counter]
        else:
            continue
        runs.setdefault(re.sub(r"/repeats:\d+", "", b["run_name"]), []).append(value)
    return runs


def backend_figures():
    bridge = gbench("bridge_bench")
    row("bridge: trivial call round trip", [v * 1000 for v in bridge["RoundTripApp/real_time"]],
                 None, "us", "-")
    row("bridge: 10,000 events in order", bridge["TenThousandEventsBeforeResult/real_time"],
                 None, "ms", "-")
    stream = gbench("stream_bench", "--benchmark_repetitions=5")
    curl = stream.get("BM_CurlOnly/real_time", [])
    for key, label in (("BM_ClientAndEvents/real_time", "stream: 20,000 pieces, client+events"),
                       ("BM_Relay/real_time", "stream: 20,000 pieces, whole relay")):
        if key in stream:
            row(label, stream[key], curl, "ms", "<= 2x curl")
    scale = gbench("history_scale_bench")
    row("history: ListProjects, 10,000 projects", scale["BridgeListProjects/real_time"],
                 scale["SqliteListProjects/real_time"], "ms", "<= 2x SQLite")
    row("history: GetMessages, 50,000 messages", scale["BridgeGetMessages/real_time"],
                 scale["SqliteGetMessages/real_time"], "ms", "<= 2x SQLite")
    drafts = gbench("draft_bench", counter="db_writes_per_s")
    for key, values in sorted(drafts.items()):
        size = key.split("/")[1] if "/" in key else "?"
        row(f"history: db writes/s, 200 pieces/s of {size} B", values, None, "/s", "a handful")
    scan = gbench("scanner_bench", "--benchmark_repetitions=5")
    row("path analysis: 10,000 entries", scan["BM_AnalyzeDirectory10000Entries"], None, "ms", "< 50 ms")
    small, big = scan.get("BM_AnalyzeSparseFile/1"), scan.get("BM_AnalyzeSparseFile/1024")
    if small and big:
        row("path analysis: 1 GiB file (vs 1 MiB)", big, small, "ms", "independent of size")
    return curl


# ---- the desktop window ----------------------------------------------------------------------

def tree(root):
    parent = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                s = open(f"/proc/{d}/stat").read()
                parent[int(d)] = int(s[s.rfind(")") + 2:].split()[1])
            except OSError:
                pass

    def under(p):
        while p > 1 and p != root:
            p = parent.get(p, 0)
        return p == root
    return [p for p in parent if under(p)]


def pss_mib(root):
    total = 0
    for pid in tree(root):
        try:
            for line in open(f"/proc/{pid}/smaps_rollup"):
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def end_tree(proc):
    """Ends `proc` (SIGTERM, then SIGKILL after 10 s) and every process below it."""
    children = tree(proc.pid)
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    for pid in children:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def wait_mark(proc, err_path, word, timeout):
    """The rest of the line of the program's first "calyra-bench: WORD" mark in its error log,
    once it is there; fails when the program ends first or the time runs out."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        m = re.search(rf"^calyra-bench: {word}(.*)$", open(err_path).read(), re.M)
        if m:
            return m.group(1)
        if proc.poll() is not None:
            break
        time.sleep(0.01)
    tail = "".join(open(err_path).read().splitlines(True)[-15:])
    raise RuntimeError(f"{os.path.basename(proc.args[0])}: no '{word.strip()}' mark\n{tail}")


def forget_last_project(home):
    """The page remembers the project open last and reopens it at start; forgetting it keeps
    every launch at the project list, so start-up, rest and open measure what they name."""
    for store in glob.glob(os.path.join(home, ".local", "share", "*", "localstorage")):
        shutil.rmtree(store, ignore_errors=True)


def launch(program, home, env_extra, want_open):
    """One launch: start-up ms, PSS at rest, and (want_open) open ms and PSS."""
    err_path = os.path.join(home, "stderr.log")
    if os.path.exists(err_path):
        os.unlink(err_path)
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=f"{home}/.cache", XDG_CONFIG_HOME=f"{home}/.config",
               XDG_DATA_HOME=f"{home}/.local/share", LD_PRELOAD=os.path.join(BUILD, "bench", "libdrawn_mark.so"),
               **{k: "http://127.0.0.1:9" for k in ("http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY")})
    env.pop("no_proxy", None)
    env.pop("NO_PROXY", None)
    env.update(env_extra)
    result = {}
    with open(err_path, "w") as err:
        t0 = time.monotonic_ns()
        proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        def wait_line(word, timeout=60):
            return wait_mark(proc, err_path, word + " ", timeout).split()
        ready = wait_line("ready")
        result["startup"] = (int(ready[-1]) - t0) / 1e6
        fields = dict(f.split("=", 1) for f in ready[:-1] if "=" in f)
        result["page"] = float(fields.get("page", "nan"))
        time.sleep(3)
        result["rest"] = pss_mib(proc.pid)
        if want_open:
            opened = wait_line("opened")
            result["open"] = float(opened[0])
            time.sleep(3)
            result["open_pss"] = pss_mib(proc.pid)
    finally:
        end_tree(proc)
    return result


def desktop_figures():
    # One HOME per program, kept across its launches: the first launch fills the caches that
    # GTK, WebKit and Mesa keep there, as any start after the first finds them, and is not counted.
    bare_home = tempfile.mkdtemp(prefix="calyra-bench-bare.")
    as_app_home = tempfile.mkdtemp(prefix="calyra-bench-bare.")
    home = tempfile.mkdtemp(prefix="calyra-bench-home.")
    subprocess.run([os.path.join(BUILD, "bench", "history_seed"), home, "20", str(STORED)],
                   check=True, stdout=subprocess.DEVNULL)
    calyra_env = {"CALYRA_BENCH_READY": 'nav[aria-label="Projects"] button',
                  "CALYRA_BENCH_CLICK": 'nav[aria-label="Projects"] button',
                  "CALYRA_BENCH_ROWS": '[data-slot="message-bubble"]',
                  "CALYRA_BENCH_TEXT": f"Answer {STORED - 1} ends here.",
                  "CALYRA_BENCH_WAIT": "5000"}
    # The second floor draws as the application's window does (no compositing without a GPU),
    # so the start-up figure can also be read against a bare window set up the same way.
    bare, as_app, ours = [], [], []
    for i in range(RUNS + 1):
        log(f"desktop: run {i}/{RUNS}" if i else "desktop: warm-up")
        b = launch(os.path.join(BUILD, "bench", "bare_webview"), bare_home, {}, False)
        a = launch(os.path.join(BUILD, "bench", "bare_webview"), as_app_home, {"CALYRA_BENCH_DRAW_AS_APP": "1"}, False)
        forget_last_project(home)
        o = launch(os.path.join(BUILD, "calyra"), home, calyra_env, True)
        if i:
            bare.append(b)
            as_app.append(a)
            ours.append(o)
        time.sleep(1)
    for path in (bare_home, as_app_home, home):
        shutil.rmtree(path, ignore_errors=True)
    pick = lambda runs, k: [r[k] for r in runs]
    row("start-up to project list drawn", pick(ours, "startup"), pick(bare, "startup"), "ms", "<= 1.15x bare")
    row("start-up: of which page load to drawn", pick(ours, "page"), pick(bare, "page"), "ms", "-")
    row("start-up, bare window drawn as ours", pick(ours, "startup"), pick(as_app, "startup"), "ms", "-")
    row("memory (PSS tree) at rest", pick(ours, "rest"), pick(bare, "rest"), "MiB", "<= bare + 60")
    row(f"memory with {STORED:,} messages open", pick(ours, "open_pss"), pick(bare, "rest"), "MiB",
                 "<= bare + 150")
    row(f"desktop: open {STORED:,}-message project", pick(ours, "open"), None, "ms", "<= 300 ms")


# ---- streaming in the window's engine (bench/webkit_stream.js) --------------------------------

STREAM_DELAY_MS = 7  # the fake service's wait before each piece: about 143 pieces a second
STREAM_PIECES = 4300  # about 30 s


def stream_answer():
    """Markdown as a model writes a long answer: 20 sections, each a paragraph, a list and a
    table, then a code block of 300 lines."""
    parts = []
    for i in range(20):
        parts.append(f"## Section {i + 1}\n\nThe **service {i}** reads `settings.toml` once, keeps one "
                     f"connection open and answers in order; see [the notes](https://example.com/{i}).\n\n"
                     f"- parse the arguments\n- check the input of step {i}\n- write `out/{i}.json`\n\n"
                     f"| field | type | default |\n|---|---|---|\n| name | text | \"s{i}\" |\n"
                     f"| retries | number | {i % 5} |\n| timeout | seconds | {10 + i} |\n\n")
    code = "\n".join(f"    result_{n} = compute(step={n}, values=data[{n}:{n + 8}])  # line {n}" for n in range(300))
    parts.append(f"```python\ndef plan(data):\n{code}\n    return result_299\n```\n")
    return "".join(parts)


def pieces_of(text, count):
    size = max(1, len(text) // count)
    return [text[i:i + size] for i in range(0, len(text), size)]


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / os.sysconf("SC_CLK_TCK")


def window_pids(pids):
    """The UI and web processes among `pids`: what the application's own window runs (the
    network process and a development host serve only the page's HTTP variant)."""
    def comm(pid):
        try:
            return open(f"/proc/{pid}/comm").read().strip()
        except OSError:
            return ""
    return [p for p in pids if not comm(p).startswith("WebKitNetwork") and comm(p) != "calyra-dev"]


def watch_stream(program, args, env, extra_pids=(), burst=False):
    """Runs `program` under the drawn-mark library with the stream driver until its answer ends:
    CPU of its processes (and `extra_pids`) while the answer streams, of the UI and web
    processes alone, and the frame figures. With `burst`, the driver's burst figures instead."""
    err_path = tempfile.mktemp(suffix=".log")
    # Drawn as the application's window draws: on a machine without a GPU, without compositing
    # (through software GL, every frame would cost several times more, floors included).
    env = dict(env, LD_PRELOAD=os.path.join(BUILD, "bench", "libdrawn_mark.so"),
               CALYRA_BENCH_SCRIPT=os.path.join(ROOT, "bench", "webkit_stream.js"), CALYRA_BENCH_DRAW_AS_APP="1")
    with open(err_path, "w") as err:
        proc = subprocess.Popen([program, *args], env=env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        def wait_line(word, timeout):
            return wait_mark(proc, err_path, word, timeout)
        if burst:
            end = wait_line("burst-end", 300)
            return {k: float(v) for k, v in (f.split("=", 1) for f in end.split() if "=" in f)}
        wait_line("stream-start", 180)
        pids = tree(proc.pid) + list(extra_pids)
        window = window_pids(pids)
        cpu0, window0, t0 = cpu_seconds(pids), cpu_seconds(window), time.monotonic()
        end = wait_line("stream-end", 300)
        cpu1, window1, t1 = cpu_seconds(pids), cpu_seconds(window), time.monotonic()
        fields = dict(f.split("=", 1) for f in end.split() if "=" in f)
        result = {k: float(v) for k, v in fields.items()}
        result["cpu"] = 100 * (cpu1 - cpu0) / (t1 - t0)
        result["window_cpu"] = 100 * (window1 - window0) / (t1 - t0)
        result["seconds"] = t1 - t0
        return result
    finally:
        end_tree(proc)
        os.unlink(err_path)


def start_line_process(args, env, pattern, timeout=60):
    proc = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        line = proc.stdout.readline()
        if not line:
            break
        m = re.search(pattern, line)
        if m:
            return proc, m
    proc.kill()
    raise RuntimeError(f"{os.path.basename(args[0])}: did not start")


def write_floor_page(path, pieces, rate, hz):
    """The floor: a bare page that appends the pieces to a <pre>, at every piece (hz 60, as the
    screen refreshes) or gathered `hz` times a second."""
    data = json.dumps(pieces).replace("</", "<\\/")
    with open(path, "w") as f:
        f.write("<!doctype html><html><head><meta charset='utf-8'><style>pre{white-space:pre-wrap;"
                "font:13px monospace;margin:16px}</style></head><body>"
                f"<pre id='floor' data-rate='{rate}' data-hz='{0 if hz == 60 else hz}'></pre>"
                f"<script id='pieces' type='application/json'>{data}</script></body></html>")


def app_stream(pieces, delay_ms, watch):
    """Serves `pieces` from the fake provider, one every `delay_ms`, to calyra-dev in a home with
    a stored conversation of STORED messages, and gives what `watch(url, env, dev)` measures."""
    home = tempfile.mkdtemp(prefix="calyra-bench-stream.")
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=f"{home}/.cache", XDG_CONFIG_HOME=f"{home}/.config",
               XDG_DATA_HOME=f"{home}/.local/share")
    subprocess.run([os.path.join(BUILD, "bench", "history_seed"), home, "1", str(STORED)], check=True,
                   stdout=subprocess.DEVNULL)
    # As the application stores a key: its schema's name is one of the attributes looked up.
    subprocess.run(["secret-tool", "store", "--label=calyra bench", "xdg:schema", "com.calyra.app.ApiKey",
                    "service", "com.calyra.app", "account", "opencode-go"], input="bench-key", text=True,
                   check=True)
    fake, m = start_line_process([os.path.join(BUILD, "tests", "fakeprovider", "calyra-fake-provider")], env,
                                 r"listening (http://127\.0\.0\.1:\d+)")
    dev = None
    try:
        url = m.group(1)
        import urllib.request
        urllib.request.urlopen(urllib.request.Request(
            url + "/__script", data=json.dumps({"pieces": pieces, "delay_ms": delay_ms}).encode(),
            headers={"content-type": "application/json"}, method="POST")).read()
        endpoints = []
        for p in ("opencode-go", "opencode-zen", "claude", "deepseek"):
            endpoints += ["--endpoint", f"{p}={url}/claude/v1/messages" if p == "claude" else f"{p}={url}/{p}/v1"]
        dev, m = start_line_process([os.path.join(BUILD, "calyra-dev"), "--port", "0", *endpoints], env,
                                    r"serving (http://127\.0\.0\.1:\d+/\?token=\S+)")
        return watch(m.group(1), env, dev)
    finally:
        for p in (dev, fake):
            if p:
                p.kill()
                p.wait()
        subprocess.run(["secret-tool", "clear", "service", "com.calyra.app", "account", "opencode-go"])
        shutil.rmtree(home, ignore_errors=True)


BURST = os.environ.get("CALYRA_BENCH_WINDOW_BURST", "1") != "0"
BURST_PIECES = 20_000


def burst_answer(size=100_000):
    """The Markdown of the page's burst benchmark (bench/page_stream.mjs): sections of a heading,
    a paragraph, a list and a code block, cut at `size` bytes."""
    sections, length, i = [], 0, 0
    while length < size:
        section = (f"## Step {i + 1}: module {i}\n\n"
                   f"The **module {i}** reads its settings with `load_config()` and keeps *one* connection open. "
                   f"It answers each request in order and reports failures to the caller, see "
                   f"[the notes](https://example.com/{i}).\n\n"
                   f"- parse the arguments of step {i}\n- validate the input\n- write the result to `out/{i}.json`\n\n"
                   "```ts\n"
                   f"export async function step{i}(input: string): Promise<number> {{\n"
                   "  const parts = input.split(\",\").map((part) => part.trim());\n"
                   f"  if (parts.length === 0) throw new Error(\"empty input for step {i}\");\n"
                   f"  return parts.reduce((sum, part) => sum + Number(part), {i});\n}}\n"
                   "```\n\n")
        sections.append(section)
        length += len(section)
        i += 1
    return "".join(sections)[:size]


def webkit_figures():
    """The same answer streamed in the window's engine: the application's page (from calyra-dev,
    below a stored conversation of 2,000 messages) against a bare page appending the pieces to a
    <pre>, painting at every piece and at 15 Hz."""
    pieces = pieces_of(stream_answer(), STREAM_PIECES)
    rate = 1000 / STREAM_DELAY_MS
    bare = os.path.join(BUILD, "bench", "bare_webview")
    floors = {60: [], 15: []}
    ours, bursts = [], []
    for i in range(RUNS):
        log(f"webkit: run {i + 1}/{RUNS}")
        for hz in floors:
            home = tempfile.mkdtemp(prefix="calyra-bench-floor.")
            page = os.path.join(home, "floor.html")
            write_floor_page(page, pieces, rate, hz)
            floors[hz].append(watch_stream(bare, ["file://" + page], dict(os.environ, HOME=home)))
            shutil.rmtree(home, ignore_errors=True)
        ours.append(app_stream(pieces, STREAM_DELAY_MS, lambda url, env, dev: watch_stream(
            bare, [url], env, extra_pids=[dev.pid])))
        if BURST:
            bursts.append(app_stream(pieces_of(burst_answer(), BURST_PIECES), 0, lambda url, env, dev: watch_stream(
                bare, [url + "#burst"], env, burst=True)))
    pick = lambda runs, k: [r[k] for r in runs]
    for r in ours:
        log(f"webkit: ours {r}")
    row("window stream: CPU, UI + web + backend", pick(ours, "cpu"), pick(floors[15], "cpu"), "%",
        "<= 30% (15 Hz floor)")
    row("window stream: CPU, UI + web processes", pick(ours, "window_cpu"), pick(floors[15], "window_cpu"), "%",
        "<= 30% (15 Hz floor)")
    row("window stream: CPU of the 60 Hz floor", pick(floors[60], "cpu"), None, "%", "-")
    row("window stream: frame p95", pick(ours, "p95"), pick(floors[60], "p95"), "ms", "<= 20 ms")
    row("window stream: frames over 50 ms", pick(ours, "over50"), None, "", "0")
    row("window stream: longest frame", pick(ours, "max"), pick(floors[60], "max"), "ms", "<= 50 ms")
    for r in bursts:
        log(f"webkit: burst {r}")
    if bursts:
        row("window: 20,000-piece burst, its end drawn", pick(bursts, "end"), pick(bursts, "bare"), "ms",
            "<= 2x bare stream")
        row("window: same, drawn whole", pick(bursts, "drawn"), pick(bursts, "bare"), "ms", "-")
        row("window: same, whole turn", pick(bursts, "turn"), pick(bursts, "bare"), "ms", "-")
        row("window: longest frame during the burst", pick(bursts, "max"), None, "ms", "-")


# ---- memory over a working day (bench/webkit_day.js) ---------------------------------------

DAY_PROJECTS, DAY_EVERY = 20, 10
DAY_TURNS = int(os.environ.get("CALYRA_BENCH_DAY_TURNS", "200"))
DAY_DELAY_MS = 1  # the fake service's wait before each piece: an answer streams in about 0.3 s
DAY_PROVIDER = "custom:0123456789abcdef"


def day_answer():
    """About 5 KB of Markdown: sections with a paragraph, a list and a table, then a code block."""
    parts = []
    for i in range(9):
        parts.append(f"## Step {i + 1}\n\nThe **worker {i}** reads `jobs/{i}.toml`, checks each entry and "
                     f"writes the result beside it; see [the guide](https://example.com/{i}).\n\n"
                     f"- read the queue\n- retry step {i} twice\n- report to `log/{i}.txt`\n\n"
                     f"| setting | value |\n|---|---|\n| name | \"w{i}\" |\n| limit | {i + 3} |\n\n")
    code = "\n".join(f"    total += weigh(item_{n}, factor={n % 7})  # line {n}" for n in range(50))
    parts.append(f"```python\ndef plan(items):\n    total = 0\n{code}\n    return total\n```\n\n"
                 "That is the whole plan.\n")
    return "".join(parts)


def process_groups(root, extra=()):
    """PSS in MiB of the processes under `root` (and `extra`), by name: the window's own process,
    WebKit's web and network processes, and any other."""
    names = {"WebKitWebProces": "web", "WebKitNetworkPr": "network"}
    groups = {}
    for pid in tree(root) + list(extra):
        try:
            comm = open(f"/proc/{pid}/comm").read().strip()
            pss = next(int(l.split()[1]) for l in open(f"/proc/{pid}/smaps_rollup") if l.startswith("Pss:"))
        except (OSError, StopIteration):
            continue
        group = names.get(comm, "backend" if comm == "calyra-dev" else "ui" if pid == root else "other")
        groups[group] = groups.get(group, 0) + pss / 1024
    return groups


def pss_kinds(pid):
    """PSS in MiB of one process's mappings by kind: the malloc heap, other anonymous memory
    (the JavaScript heap among it), shared memory files (drawn surfaces) and mapped files."""
    kinds, kind = {}, None
    try:
        for line in open(f"/proc/{pid}/smaps"):
            first = line.split(maxsplit=6)
            if "-" in first[0] and len(first) >= 5 and ":" in first[3]:
                name = first[5].strip() if len(first) > 5 else ""
                kind = ("heap" if name == "[heap]" else "anon" if name == "" or name.startswith("[") else
                        "shm" if name.startswith(("memfd:", "/memfd:", "/dev/shm", "/dev/dri")) else "file")
            elif line.startswith("Pss:") and kind:
                kinds[kind] = kinds.get(kind, 0) + int(line.split()[1]) / 1024
    except OSError:
        pass
    return kinds


def web_pids(root):
    def named(pid):
        try:
            return open(f"/proc/{pid}/comm").read().strip()
        except OSError:
            return ""
    return [p for p in tree(root) if named(p) == "WebKitWebProces"]


def day_run(host):
    """One working day in `host` ("window": the real calyra, its backend in the UI process;
    "dev": calyra-dev and the bare WebKitGTK window): {turns: {group: MiB}}, the same by idle
    seconds after the last turn, and the ms the turns took."""
    home = tempfile.mkdtemp(prefix="calyra-bench-day.")
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=f"{home}/.cache", XDG_CONFIG_HOME=f"{home}/.config",
               XDG_DATA_HOME=f"{home}/.local/share", NO_PROXY="127.0.0.1", no_proxy="127.0.0.1",
               **{k: "http://127.0.0.1:9" for k in ("http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY")})
    fake, m = start_line_process([os.path.join(BUILD, "tests", "fakeprovider", "calyra-fake-provider")], env,
                                 r"listening (http://127\.0\.0\.1:\d+)")
    dev = proc = None
    err_path = os.path.join(home, "stderr.log")
    try:
        url = m.group(1)
        import urllib.request
        urllib.request.urlopen(urllib.request.Request(
            url + "/__script", data=json.dumps({"pieces": pieces_of(day_answer(), 256), "delay_ms": DAY_DELAY_MS}).encode(),
            headers={"content-type": "application/json"}, method="POST")).read()
        os.makedirs(os.path.join(home, ".calyra"), mode=0o700)
        with open(os.path.join(home, ".calyra", "providers.json"), "w") as f:
            json.dump({"providers": [{"id": DAY_PROVIDER, "label": "Bench box", "kind": "chat-completions",
                                      "base_url": f"{url}/local/v1", "allow_plain_http": True}]}, f)
        options = {"projects": DAY_PROJECTS, "turns": DAY_TURNS, "every": DAY_EVERY,
                   "idle": [int(s) for s in os.environ.get("CALYRA_BENCH_DAY_IDLE", "10,30,60").split(",") if s]}
        driver = os.path.join(home, "day.js")
        with open(driver, "w") as f:
            f.write(f"window.calyraDay = {json.dumps(options)};\n" + open(os.path.join(ROOT, "bench", "webkit_day.js")).read())
        extra = []
        if host == "dev":
            dev, m = start_line_process([os.path.join(BUILD, "calyra-dev"), "--port", "0"], env,
                                        r"serving (http://127\.0\.0\.1:\d+/\?token=\S+)")
            args, extra = [os.path.join(BUILD, "bench", "bare_webview"), m.group(1)], [dev.pid]
            # Drawn as the application's window is: the software GL compositor of the default
            # mode has crashed the web process inside the GL driver during a long day.
            env["CALYRA_BENCH_DRAW_AS_APP"] = "1"
        else:
            args = [os.path.join(BUILD, "calyra")]
        env.update(LD_PRELOAD=os.path.join(BUILD, "bench", "libdrawn_mark.so"), CALYRA_BENCH_SCRIPT=driver)
        with open(err_path, "w") as err:
            proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=err)
        curve, idle, seen, end = {}, {}, 0, time.monotonic() + 900
        # The web process's mappings at each sample, for reading which of them grow.
        keep_maps = os.environ.get("CALYRA_BENCH_DAY_MAPS")
        if keep_maps:
            os.makedirs(keep_maps, exist_ok=True)
        while time.monotonic() < end:
            text = open(err_path).read()
            for line in text[seen:].splitlines(True):
                if not line.endswith("\n"):
                    break
                seen += len(line)
                if (mark := re.match(r"calyra-bench: day-sample (\d+)(.*)", line)):
                    curve[int(mark.group(1))] = process_groups(proc.pid, extra)
                    for pid in web_pids(proc.pid):
                        log(f"day: turn {mark.group(1)}: web process by kind " +
                            ", ".join(f"{k} {v:.1f}" for k, v in sorted(pss_kinds(pid).items())) +
                            mark.group(2).rstrip())
                        if keep_maps:
                            shutil.copyfile(f"/proc/{pid}/smaps", os.path.join(keep_maps, f"turn-{mark.group(1)}.smaps"))
                elif (mark := re.match(r"calyra-bench: day-idle (\d+)", line)):
                    idle[int(mark.group(1))] = process_groups(proc.pid, extra)
                elif (mark := re.match(r"calyra-bench: day-end turns=\d+ ms=(\d+)", line)):
                    return curve, idle, float(mark.group(1))
                elif (mark := re.match(r"calyra-bench: day-failed (.*)", line)):
                    log(f"day: PSS so far {curve}")
                    raise RuntimeError(f"day: {mark.group(1)} (after {max(curve, default=0)} turns)")
            if proc.poll() is not None:
                raise RuntimeError("day: the window ended\n" + "".join(text.splitlines(True)[-15:]))
            time.sleep(0.01)
        raise RuntimeError("day: did not end in time")
    finally:
        if proc:
            end_tree(proc)
        for p in (dev, fake):
            if p:
                p.kill()
                p.wait()
        if os.environ.get("CALYRA_BENCH_DAY_KEEP"):
            log(f"day: kept {home}")
        else:
            shutil.rmtree(home, ignore_errors=True)


def day_figures():
    """Memory over a working day: PSS after the first turn and every ten turns, by process group,
    in the real window (and, with CALYRA_BENCH_DAY_HOSTS=window,dev, in calyra-dev's bare
    WebKitGTK window, where the backend is a process of its own). The figure is the last sample;
    the same after the page has been idle a while (when the engine has collected its garbage on
    its own timers) is shown apart."""
    for host in os.environ.get("CALYRA_BENCH_DAY_HOSTS", "window").split(","):
        try:
            day_host(host)
        except Exception as e:  # the other host still runs
            log(f"day ({host}): failed: {e}")


def day_host(host):
    """The runs of one host, their curves shown as they come, and its rows."""
    label = "day (calyra)" if host == "window" else "day (calyra-dev + bare window)"
    firsts, lasts, growths, idles, spans = [], [], [], {}, []
    runs = int(os.environ.get("CALYRA_BENCH_DAY_RUNS", min(RUNS, 3)))
    for i in range(runs):
        log(f"{label}: run {i + 1}/{runs}")
        curve, idle, ms = day_run(host)
        groups = sorted({g for sample in curve.values() for g in sample})
        log(f"{label}: turn " + "".join(f"{g:>9}" for g in groups) + "    total  (PSS MiB)")
        for turn, sample in sorted(curve.items()) + [(f"+{s}s", idle[s]) for s in sorted(idle)]:
            log(f"{label}: {turn:>4} " + "".join(f"{sample.get(g, 0):9.1f}" for g in groups) +
                f"{sum(sample.values()):9.1f}")
        last = max(curve)
        first, end = sum(curve[1].values()), sum(curve[last].values())
        firsts.append(first)
        lasts.append(end)
        growths.append(end - first)
        for seconds, sample in idle.items():
            idles.setdefault(seconds, []).append(sum(sample.values()) - first)
        spans.append(ms / DAY_TURNS)
        log(f"{label}: growth by group " +
            ", ".join(f"{g} {curve[last].get(g, 0) - curve[1].get(g, 0):+.1f}" for g in groups))
    row(f"{label}: PSS after the first turn", firsts, None, "MiB", "-")
    row(f"{label}: PSS after {DAY_TURNS} turns", lasts, firsts, "MiB", "<= first + 40")
    row(f"{label}: growth over {DAY_TURNS} turns", growths, None, "MiB", "<= +40 MiB")
    for seconds in sorted(idles):
        row(f"{label}: growth, then {seconds} s idle", idles[seconds], None, "MiB", "(apart)")
    row(f"{label}: one turn, open to answered", spans, None, "ms", "-")


# ---- a long conversation in the window (bench/webkit_long.js) --------------------------------

LONG = 10000


def long_figures():
    """The application's window opening a project of 10,000 messages and scrolling it from its
    end to its start, 800 px a frame, beside the bare WebKitGTK window's memory at rest."""
    bare_home = tempfile.mkdtemp(prefix="calyra-bench-bare.")
    home = tempfile.mkdtemp(prefix="calyra-bench-long.")
    subprocess.run([os.path.join(BUILD, "bench", "history_seed"), home, "1", str(LONG)], check=True,
                   stdout=subprocess.DEVNULL)
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=f"{home}/.cache", XDG_CONFIG_HOME=f"{home}/.config",
               XDG_DATA_HOME=f"{home}/.local/share", CALYRA_BENCH_READY='nav[aria-label="Projects"] button',
               **{k: "http://127.0.0.1:9" for k in ("http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY")})
    floor_page = os.path.join(bare_home, "long.html")
    write_long_floor(floor_page)
    bare, ours, floors = [], [], []
    for i in range(RUNS + 1):
        log(f"long: run {i}/{RUNS}" if i else "long: warm-up")
        b = launch(os.path.join(BUILD, "bench", "bare_webview"), bare_home, {}, False)
        if i:
            floors.append(watch_long(dict(os.environ, HOME=bare_home), True, [os.path.join(BUILD, "bench", "bare_webview"),
                                                                              "file://" + floor_page]))
            log(f"long: floor {floors[-1]}")
        forget_last_project(home)
        o = watch_long(env, i > 0, [os.path.join(BUILD, "calyra")])  # the warm-up fills the caches and opens only
        log(f"long: ours {o}")
        if i:
            bare.append(b)
            ours.append(o)
        time.sleep(1)
    shutil.rmtree(bare_home, ignore_errors=True)
    shutil.rmtree(home, ignore_errors=True)
    pick = lambda runs, k: [r[k] for r in runs]
    row(f"window: open {LONG:,}-message project", pick(ours, "open"), None, "ms", "<= 300 ms")
    row(f"memory with {LONG:,} messages open", pick(ours, "pss"), pick(bare, "rest"), "MiB", "<= bare + 100")
    # The floor: the same messages as static markup in the bare window, scrolled the same way.
    row(f"window: scroll {LONG:,} to start, frame p50", pick(ours, "p50"), pick(floors, "p50"), "ms", "-")
    row(f"window: scroll {LONG:,} to start, frame p95", pick(ours, "p95"), pick(floors, "p95"), "ms", "<= 20 ms")
    row(f"window: scroll {LONG:,}, frames over 50 ms", pick(ours, "over50"), pick(floors, "over50"), "", "0")
    row(f"window: scroll {LONG:,}, longest task/frame", pick(ours, "longest"), pick(floors, "longest"), "ms",
        "<= 50 ms")
    row(f"window: scroll {LONG:,}, seconds to the start", pick(ours, "seconds"), pick(floors, "seconds"), "s",
        "(reached in all)")
    row(f"window: scroll {LONG:,}, frames waiting at the top", pick(ours, "waits"), pick(floors, "waits"), "", "-")
    row(f"window: scroll {LONG:,}, first message reached", pick(ours, "reached"), pick(floors, "reached"), "", "1")
    row(f"window: scroll {LONG:,}, CPU UI + web", pick(ours, "cpu"), pick(floors, "cpu"), "%", "-")


def write_long_floor(path):
    """The floor of the scroll: the seeded messages as plain static markup (paragraphs, a list,
    a code block), in a bare page."""
    parts = []
    for n in range(LONG):
        if n % 2 == 0:
            parts.append(f"<div class='m'><p>Question {n}: how should module {n} handle its configuration?</p></div>")
        else:
            parts.append(f"<div class='m'><p>Module {n} reads <code>config.toml</code> once and <b>validates</b> it:</p>"
                         f"<ul><li>check the keys</li><li>fall back to defaults</li></ul><pre><code>def load_{n}(path):\n"
                         f"    with open(path) as f:\n        data = toml.load(f)\n    return Config(**data)</code></pre>"
                         f"<p>Answer {n} ends here.</p></div>")
    with open(path, "w") as f:
        f.write("<!doctype html><html><head><meta charset='utf-8'><style>body{font:14px sans-serif;margin:0 auto;"
                "max-width:760px}.m{padding:12px 16px}pre{background:#222;color:#ddd;padding:12px}</style></head>"
                f"<body><div id='long-floor'>{''.join(parts)}</div></body></html>")


def watch_long(env, scroll, args):
    err_path = tempfile.mktemp(suffix=".log")
    env = dict(env, LD_PRELOAD=os.path.join(BUILD, "bench", "libdrawn_mark.so"),
               CALYRA_BENCH_SCRIPT=os.path.join(ROOT, "bench", "webkit_long.js"), CALYRA_BENCH_DRAW_AS_APP="1")
    env.pop("no_proxy", None)
    env.pop("NO_PROXY", None)
    with open(err_path, "w") as err:
        proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        def wait_line(word, timeout):
            return wait_mark(proc, err_path, word, timeout)
        fields = lambda text: {k: float(v) for k, v in (f.split("=", 1) for f in text.split() if "=" in f)}
        result = {"open": fields(wait_line("long-opened", 120))["ms"]}
        wait_line("long-settled", 30)
        result["pss"] = pss_mib(proc.pid)
        if not scroll:
            return result
        wait_line("long-scroll-start", 30)
        pids = tree(proc.pid)
        cpu0, t0 = cpu_seconds(pids), time.monotonic()
        end = wait_line("long-scroll-end", 120)
        cpu1, t1 = cpu_seconds(pids), time.monotonic()
        result.update(fields(end))
        result["cpu"] = 100 * (cpu1 - cpu0) / (t1 - t0)
        return result
    finally:
        end_tree(proc)
        os.unlink(err_path)


# ---- the page in Chromium (bench/page_stream.mjs) ---------------------------------------------

def page_figures(curl):
    script = os.path.join(ROOT, "bench", "page_stream.mjs")
    dev, fake = os.path.join(BUILD, "calyra-dev"), os.path.join(BUILD, "tests", "fakeprovider", "calyra-fake-provider")
    if not (os.path.exists(script) and os.path.exists(dev) and os.path.exists(fake)):
        log("page: skipped (page_stream.mjs, calyra-dev or calyra-fake-provider missing)")
        return
    # One page run streams 20,000 pieces and stores 2,000 messages: minutes on a loaded machine.
    runs = int(os.environ.get("CALYRA_BENCH_PAGE_RUNS", "1"))
    bare, drawn, ends, longest, opens, scroll_longest = [], [], [], [], [], []
    reasoned, alone, first_paint, first_paint_alone = [], [], [], []
    for i in range(runs):
        log(f"page: run {i + 1}/{runs}")
        out = subprocess.run(["node", script], env=dict(os.environ, CALYRA_DEV=dev, CALYRA_FAKE_PROVIDER=fake),
                             capture_output=True, text=True, timeout=900)
        text = out.stdout
        log(text)

        def number(pattern):
            m = re.search(pattern, text)
            return float(m.group(1)) if m else None
        values = (number(r"bare stream \(no drawing\)\s+([\d.]+) ms"),
                  number(r"answer drawn to its end\s+([\d.]+) ms"),
                  number(r"long tasks \(>50 ms\)\s+\d+, longest ([\d.]+) ms"))
        if None in values:
            log(f"page: run failed\n{out.stderr[-2000:]}")
            continue
        bare.append(values[0])
        drawn.append(values[1])
        if (end := number(r"answer's end drawn\s+([\d.]+) ms")) is not None:
            ends.append(end)
        longest.append(values[2])
        if (opened := number(r"click to drawn\s+([\d.]+) ms")) is not None:
            opens.append(opened)
        if (scrolled := number(r"long tasks while scrolling\s+\d+, longest ([\d.]+) ms")) is not None:
            scroll_longest.append(scrolled)
        per_piece = (number(r"per piece, reasoning \+ answer\s+([\d.]+) us"),
                     number(r"per piece, answers alone\s+([\d.]+) us"))
        if None not in per_piece:
            reasoned.append(per_piece[0])
            alone.append(per_piece[1])
        painted = (number(r"first answer piece to painted\s+([\d.]+) ms"),
                   number(r"same, answers alone\s+([\d.]+) ms"))
        if None not in painted:
            first_paint.append(painted[0])
            first_paint_alone.append(painted[1])
    if drawn:
        row("stream: 20,000 pieces drawn (Chromium)", drawn, curl, "ms", "<= 2x curl")
        row("stream: same, page's bare stream as peer", drawn, bare, "ms", "-")
        row("stream: longest main-thread task", longest, None, "ms", "<= 50 ms")
    if ends:
        row("stream: 20,000 pieces, the end drawn (Chromium)", ends, bare, "ms", "<= 2x bare stream")
    if reasoned:
        row("stream: 20k reasoning + 20k answer, per piece", reasoned, alone, "us", "<= 1x answers alone")
    if first_paint:
        row("stream: first answer piece to paint, reasoned", first_paint, first_paint_alone, "ms",
            "<= 1x answers alone")
    if opens:
        row(f"page: open {STORED:,}-message project (Chromium)", opens, None, "ms", "<= 300 ms")
    if scroll_longest:
        row(f"page: longest task scrolling {STORED:,} messages", scroll_longest, None, "ms", "-")


# ---- the search palette (bench/search_palette.mjs), in Chromium and in WebKitGTK -------------

def palette_figures():
    """A keystroke in the search palette to its hits drawn, over 50,000 messages, beside the
    bound call alone from the same page: typed into an emptied palette, and as the next key onto
    shown hits."""
    script = os.path.join(ROOT, "bench", "search_palette.mjs")
    env = dict(os.environ, CALYRA_DEV=os.path.join(BUILD, "calyra-dev"),
               CALYRA_FAKE_PROVIDER=os.path.join(BUILD, "tests", "fakeprovider", "calyra-fake-provider"),
               CALYRA_BARE_WEBVIEW=os.path.join(BUILD, "bench", "bare_webview"),
               CALYRA_DRAWN_MARK=os.path.join(BUILD, "bench", "libdrawn_mark.so"))
    figures = {}
    for i in range(RUNS):
        log(f"palette: run {i + 1}/{RUNS}")
        out = subprocess.run(["node", script], env=env, capture_output=True, text=True, timeout=900)
        found = re.findall(r"^(WebKitGTK: )?(.+?)   median ([\d.]+) ms", out.stdout, re.M)
        if not found:
            log(f"palette: run failed\n{out.stderr[-2000:]}")
        for engine, label, median in found:
            figures.setdefault((engine, label), []).append(float(median))
    for engine, name in (("", "Chromium"), ("WebKitGTK: ", "WebKitGTK")):
        call = figures.get((engine, "SearchMessages call from the page"))
        for label, short in (("keystroke to hits drawn", "key to hits drawn"),
                             ("typed onto shown hits: keystroke to hits drawn", "next key, hits drawn")):
            if (engine, label) in figures:
                row(f"palette: {short} ({name})", figures[(engine, label)], call, "ms", "<= 50 ms")


def search_figures():
    """Search over 50,000 messages: the bound call beside the FTS5 query alone, the index's size
    beside the text's, and adding a message with and without the index."""
    out = tempfile.mktemp(suffix=".json")
    log("bench: search_bench")
    # Repetitions in random order: a figure and its floor see the same spells of disk and CPU load.
    subprocess.run([os.path.join(BUILD, "bench", "search_bench"), f"--benchmark_out={out}",
                    "--benchmark_out_format=json", "--benchmark_enable_random_interleaving=true"],
                   check=True, stdout=subprocess.DEVNULL)
    with open(out) as f:
        data = [b for b in json.load(f)["benchmarks"] if b.get("run_type") == "iteration"]
    os.unlink(out)
    times, size, batch = {}, None, 1
    for b in data:
        name = re.sub(r"/repeats:\d+|/iterations:\d+|/real_time", "", b["run_name"])
        times.setdefault(name, []).append(b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]])
        if name == "IndexSize":
            size = b
        if name == "IndexQueued":
            batch = b["batch"]
    for i, label in enumerate(("a common word", "two mid words", "a rare word", "a 3-letter prefix")):
        row(f"search: 50,000 messages, {label}", times[f"BridgeSearch/{i}"], times[f"SqliteSearch/{i}"],
            "ms", "<= 10 ms")
    if size:
        row(f"search: index MB for {size['text_mb']:.1f} MB of text", [size["index_mb"]],
            [size["text_mb"]], "MB", "<= 1.5x text")
    row("search: add a message, index kept", times["AddMessage/1/0"], times["AddMessage/0/0"], "ms",
        "<= 1.2x no index")
    row("search: add a message after the last (as the page does), index kept",
        times["AddMessage/1/1"], times["AddMessage/0/1"], "ms", "<= 1.2x no index")
    if "IndexQueued" in times:
        row("search: queued message taken into the index (later, off the writer)",
            [t / batch for t in times["IndexQueued"]], None, "ms", "(not waited for)")


def row(figure, ours, peer, unit, goal):
    """Adds a row to the table and shows it at once, so a part that fails later loses nothing."""
    rows.append((figure, ours, peer, unit, goal))
    log(f"figure: {figure}: {fmt(ours)} {unit}" + (f" vs {fmt(peer)}" if peer else ""))


def fmt(values):
    lo, mid, hi = stats(values)
    return f"{mid:9.2f} [{lo:.2f}-{hi:.2f}]"


def main():
    only = os.environ.get("CALYRA_BENCH_ONLY", "backend,search,palette,desktop,webkit,long,day,page").split(",")
    curl = []
    for part, fn in (("backend", backend_figures), ("search", search_figures), ("palette", palette_figures),
                     ("desktop", desktop_figures), ("webkit", webkit_figures), ("long", long_figures),
                     ("day", day_figures)):
        if part in only:
            try:
                result = fn()
                if part == "backend":
                    curl = result
            except Exception as e:  # a failed part leaves its rows out; the others still run
                log(f"{part}: failed: {e}")
    if "page" in only:
        try:
            page_figures(curl or gbench("stream_bench", "--benchmark_filter=BM_CurlOnly",
                                        "--benchmark_repetitions=5").get("BM_CurlOnly/real_time", []))
        except Exception as e:
            log(f"page: failed: {e}")
    print(f"\n{'figure':44} {'unit':4} {'ours: median [min-max]':>28} {'peer/floor: median [min-max]':>30} {'ratio':>7}  goal")
    for figure, ours, peer, unit, goal in rows:
        peer_text, ratio = "-", "-"
        if peer:
            peer_text = fmt(peer)
            p = statistics.median(peer)
            ratio = f"{statistics.median(ours) / p:.2f}x" if p else "-"
            if unit == "MiB":
                ratio = f"+{statistics.median(ours) - p:.0f}"
        print(f"{figure:44} {unit:4} {fmt(ours):>28} {peer_text:>30} {ratio:>7}  {goal}")
    print(f"\n(median of the runs with min-max; machine shared, figures noisy)")


if __name__ == "__main__":
    main()
