// The bench page measured as a person meets it: the release `ehsi serve` on a free port, its page
// in Debian's Chromium (npm's playwright-core, as the browser tests install it), and one table of
// figures, each beside its target: frames a second shown at 1x and 2x against the passes the
// server runs, click to the first frame that shows it, the state's traffic in steady flight, and
// /api/state's answers and the server's memory while gone clients flood it with frame requests.
// Run by `./ehsi bench --page`: node bench/page/page_bench.mjs --ehsi build/release/ehsi
import http from "node:http";
import { createRequire } from "node:module";
import net from "node:net";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { residentMb, startServer } from "../../tests/browser/ehsi_serve.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
// playwright-core is installed once, for the browser tests.
const { chromium } = createRequire(join(root, "tests", "browser", "package.json"))("playwright-core");

const { values: args } = parseArgs({
  options: {
    ehsi: { type: "string", default: join(root, "build", "release", "ehsi") },
    chromium: { type: "string", default: "/usr/bin/chromium" },
    seconds: { type: "string", default: "10" },  // each frame rate's measure
    clicks: { type: "string", default: "20" },
    flood: { type: "string", default: "500" },
  },
});
const SECONDS = Number(args.seconds);
const WARM_UP_MS = 4000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// One request on a connection of its own, as a new client makes it: its status, body and time.
function request(port, method, path, body) {
  return new Promise((resolve) => {
    const started = performance.now();
    const req = http.request({ host: "127.0.0.1", port, method, path, agent: false, timeout: 30000,
      headers: body ? { "Content-Type": "application/json" } : {} }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString(),
        ms: performance.now() - started }));
    });
    req.on("error", () => resolve({ status: 0, body: "", ms: performance.now() - started }));
    req.on("timeout", () => req.destroy());
    req.end(body ? JSON.stringify(body) : undefined);
  });
}
const getJson = async (port, path) => JSON.parse((await request(port, "GET", path)).body);

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
};

// The page's own frames a second (#fps), averaged over the measure after a warm-up, and the
// passes a second the server ran meanwhile.
async function frameRate(browser, url, port, width, height, scale) {
  const page = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: scale });
  try {
    await page.goto(url);
    await sleep(WARM_UP_MS);
    const before = await getJson(port, "/api/state");
    const started = performance.now();
    const readings = [];
    for (let s = 0; s < SECONDS; s++) {
      await sleep(1000);
      readings.push(Number(await page.textContent("#fps")));
    }
    const after = await getJson(port, "/api/state");
    const seconds = (performance.now() - started) / 1000;
    const size = await page.evaluate(() => document.getElementById("gauge").width);
    return {
      fps: readings.reduce((a, b) => a + b, 0) / readings.length,
      passes: (after.passes - before.passes) / seconds,
      size,
    };
  } finally {
    await page.close();
  }
}

// What the page receives besides its frames and its own files, in bytes, over the measure: every
// answer's encoded length (headers included), polled or pushed alike, as it crossed the wire (a
// gzipped stream's compressed bytes); the events' own text beside it, for the record.
async function stateTraffic(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Network.enable");
  const requests = new Map();  // by request id: its path and what arrived for it while measuring
  let measuring = false;
  const entry = (id) => {
    if (!requests.has(id)) requests.set(id, { path: "", data: 0, events: 0, finished: 0 });
    return requests.get(id);
  };
  cdp.on("Network.requestWillBeSent", (e) => { entry(e.requestId).path = new URL(e.request.url).pathname; });
  cdp.on("Network.dataReceived", (e) => { if (measuring) entry(e.requestId).data += e.encodedDataLength; });
  cdp.on("Network.eventSourceMessageReceived", (e) => {
    // "event: NAME\ndata: DATA\n\n" as it came over the wire (an id line, when there is one, too).
    if (measuring) entry(e.requestId).events += e.eventName.length + e.data.length + 16 + (e.eventId ? e.eventId.length + 4 : 0);
  });
  cdp.on("Network.loadingFinished", (e) => { if (measuring) entry(e.requestId).finished = e.encodedDataLength; });
  const pageFile = (path) => path === "/" || /\.(js|mjs|css|html|svg|png|ico)$/.test(path);
  try {
    await page.goto(url);
    await sleep(WARM_UP_MS);
    measuring = true;
    const started = performance.now();
    await sleep(2 * SECONDS * 1000);
    measuring = false;
    const seconds = (performance.now() - started) / 1000;
    let bytes = 0;
    let text = 0;
    const paths = new Set();
    for (const r of requests.values()) {
      if (pageFile(r.path)) continue;
      const wire = Math.max(r.data, r.finished);
      const got = wire > 0 ? wire : r.events;
      if (got > 0) paths.add(r.path);
      bytes += got;
      text += Math.max(got, r.events);
    }
    return { kbs: bytes / 1024 / seconds, textKbs: text / 1024 / seconds, paths: [...paths].sort().join(", ") };
  } finally {
    await page.close();
  }
}

// Click to the first frame that shows it: the gauge held still (no speed, no wind), NAV pressed
// from the page, then the time until the page's canvas shows other pixels.
async function clickToFrame(browser, url, port, clicks) {
  await request(port, "POST", "/api/fly", { speed: 0, wind: { from: 0, knots: 0 } });
  const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
  try {
    await page.goto(url);
    await sleep(WARM_UP_MS);
    return await page.evaluate(async (n) => {
      const canvas = document.getElementById("gauge");
      const ctx = canvas.getContext("2d");
      const pixels = () => ctx.getImageData(0, 0, canvas.width, canvas.height).data;
      const same = (a, b) => {
        if (a.length !== b.length) return false;
        for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
        return true;
      };
      const nextPaint = () => new Promise((r) => requestAnimationFrame(r));
      const times = [];
      for (let k = 0; k < n; k++) {
        await new Promise((r) => setTimeout(r, 300));
        const before = pixels();
        const started = performance.now();
        await fetch("/api/click", { method: "POST", headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ control: "NAV" }) });
        while (same(before, pixels()) && performance.now() - started < 5000) await nextPaint();
        times.push(performance.now() - started);
      }
      return times;
    }, clicks);
  } finally {
    await page.close();
  }
}

// A client that asks for the largest frame and gives up: it closes at its first byte, or after
// five seconds without one.
function goneClient(port, size) {
  return new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1", () => {
      socket.write(`GET /frame.png?size=${size} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`);
    });
    const end = () => { socket.destroy(); resolve(); };
    socket.setTimeout(5000, end);
    socket.on("data", end);
    socket.on("error", end);
    socket.on("close", end);
  });
}

// /api/state asked every 50 ms on new connections while the gone clients flood the server and for
// ten seconds after; the server's memory before, as the flood ends and ten seconds later.
async function flood(port, pid, clients) {
  const info = await getJson(port, "/api/info");
  const size = info.largest_frame;
  const before = residentMb(pid);
  const times = [];
  let polling = true;
  const poller = (async () => {
    while (polling) {
      const answer = await request(port, "GET", "/api/state");
      times.push(answer.status === 200 ? answer.ms : Infinity);
      await sleep(50);
    }
  })();
  const started = performance.now();
  await Promise.all(Array.from({ length: clients }, () => goneClient(port, size)));
  const floodSeconds = (performance.now() - started) / 1000;
  const right = residentMb(pid);
  await sleep(10000);
  const later = residentMb(pid);
  polling = false;
  await poller;
  return { size, floodSeconds, before, right, later, p50: percentile(times, 0.5), p99: percentile(times, 0.99),
    asked: times.length, failed: times.filter((t) => !Number.isFinite(t)).length };
}

const { server, url, port } = await startServer(args.ehsi, ["--port", "0"]);
const browser = await chromium.launch({ executablePath: args.chromium, args: ["--no-sandbox"] });
const rows = [];
const row = (what, figure, target, met) => rows.push([what, figure, target, met === undefined ? "" : met ? "met" : "missed"]);
try {
  const passRate = (await getJson(port, "/api/info")).ticks_per_second ?? 18;
  for (const [width, height, scale] of [[1024, 768, 1], [1280, 800, 2]]) {
    const rate = await frameRate(browser, url, port, width, height, scale);
    row(`frames a second shown, ${width}x${height} ${scale}x (${rate.size} px frames); passes a second`,
      `${rate.fps.toFixed(1)}; ${rate.passes.toFixed(1)}`, `${passRate}`, rate.fps >= passRate - 0.5);
  }
  const traffic = await stateTraffic(browser, url);
  row(`state traffic in steady flight (${traffic.paths || "nothing"}; its text ${traffic.textKbs.toFixed(1)} KB/s)`,
    `${traffic.kbs.toFixed(1)} KB/s`,
    "at most 10 KB/s", traffic.kbs <= 10);
  const clicks = await clickToFrame(browser, url, port, Number(args.clicks));
  row(`click to the first frame showing it, p50 (p90), ${clicks.length} clicks`,
    `${percentile(clicks, 0.5).toFixed(0)} ms (${percentile(clicks, 0.9).toFixed(0)} ms)`, "p50 at most 100 ms",
    percentile(clicks, 0.5) <= 100);
  const flooded = await flood(port, server.pid, Number(args.flood));
  row(`/api/state while ${args.flood} gone clients ask for ${flooded.size} px frames, p50 / p99 ` +
    `(${flooded.asked} asked, ${flooded.failed} failed)`,
    `${flooded.p50.toFixed(1)} / ${flooded.p99.toFixed(1)} ms`, "p99 at most 1 s", flooded.p99 <= 1000);
  row(`resident memory: before the flood / as it ends (${flooded.floodSeconds.toFixed(1)} s) / 10 s after`,
    `${flooded.before.toFixed(0)} / ${flooded.right.toFixed(0)} / ${flooded.later.toFixed(0)} MB`,
    "under 100 MB within 10 s", flooded.later < 100);
} finally {
  await browser.close();
  server.kill("SIGTERM");
}

const widths = [0, 1, 2, 3].map((i) => Math.max(...rows.map((r) => r[i].length), ["what", "figure", "target", ""][i].length));
const line = (cells) => `| ${cells.map((c, i) => c.padEnd(widths[i])).join(" | ")} |`;
console.log(line(["what", "figure", "target", ""]));
console.log(line(widths.map((w) => "-".repeat(w))));
for (const r of rows) console.log(line(r));
