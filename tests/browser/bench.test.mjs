// The bench page in a real browser: Debian's Chromium driven by playwright-core against a fresh
// `ehsi serve` on a free port, doing what a person does (clicks on the drawn gauge, the knobs, a
// non-ASCII identifier, a failure, a rebuilt module) and checking what the page then shows.
// Run by ./ehsi test: node bench.test.mjs --ehsi BINARY --module MODULE --out FOLDER; with
// --web DIR the server serves the page from that folder (serve/web) instead of its built-in copy.
import { copyFileSync, mkdirSync, mkdtempSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { chromium } from "playwright-core";

import { startServer as startEhsiServe } from "./ehsi_serve.mjs";

const { values: args } = parseArgs({
  options: {
    ehsi: { type: "string" }, module: { type: "string" }, out: { type: "string" }, web: { type: "string" },
  },
});
const WAIT_MS = 15000;
mkdirSync(args.out, { recursive: true });

// The module is served from a copy of its own, so that the test can rebuild it in place.
const folder = mkdtempSync(join(tmpdir(), "ehsi-browser-"));
const module = join(folder, "qvd_kx2207a.so");
copyFileSync(args.module, module);

function startServer(more = [], port = 0, file = module) {
  const web = args.web ? ["--web", args.web] : [];
  return startEhsiServe(args.ehsi, ["--port", String(port), "--module", file, ...web, ...more]);
}

const results = [];
async function test(name, body) {
  const started = Date.now();
  try {
    await body();
    results.push({ name, ok: true });
    console.log(`ok    ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    results.push({ name, ok: false });
    console.log(`FAIL  ${name}: ${e.message}`);
  }
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// Waits until the page's value satisfies a test; says what it last saw when it never does.
async function until(what, read, ok) {
  const deadline = Date.now() + WAIT_MS;
  let last;
  while (Date.now() < deadline) {
    last = await read();
    if (ok(last)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what}: still ${JSON.stringify(last)}`);
}

let { server, url } = await startServer();
// The server's facts, as the page reads them.
const info = await (await fetch(new URL("/api/info", url))).json();
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
const pageErrors = [];
const exceptions = [];
page.on("pageerror", (e) => pageErrors.push(String(e)));
page.on("pageerror", (e) => exceptions.push(String(e)));
page.on("console", (m) => { if (m.type() === "error") pageErrors.push(m.text()); });
// Every address the page asks for, by path: the state comes by the stream, never polled.
const asked = new Map();
page.on("request", (r) => {
  const path = new URL(r.url()).pathname;
  asked.set(path, (asked.get(path) || 0) + 1);
});

const readout = (name) => page.evaluate((n) => {
  const row = [...document.querySelectorAll("#readouts tr")].find((r) => r.cells[0].textContent === n);
  return row ? row.cells[1].textContent : null;
}, name);
const shot = (name) => page.screenshot({ path: join(args.out, `${name}.png`) });

// A click on a bezel control of the drawn gauge, at the middle of its box in design pixels.
// At the top of the page, where the header (which stays in view) covers none of the gauge.
async function clickGauge(x, y, button = "left") {
  await page.evaluate(() => window.scrollTo(0, 0));
  const box = await page.locator("#gauge").boundingBox();
  const scale = box.width / info.design_size;
  await page.mouse.click(box.x + x * scale, box.y + y * scale, { button });
}

// The share of lit pixels (the compass card's marks, pointers, texts) inside the bezel, in percent.
const faceBrightness = () => page.evaluate(() => {
  const canvas = document.getElementById("gauge");
  const side = canvas.width;
  const data = canvas.getContext("2d").getImageData(side * 0.2, side * 0.2, side * 0.6, side * 0.6).data;
  let lit = 0;
  for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] > 300) lit++;
  return lit / (data.length / 4) * 100;
});

await test("the page opens with every control filled at once", async () => {
  await page.goto(url);
  await until("the tick", async () => Number(await page.textContent("#tick")), (t) => t > 0);
  check(await page.locator("#variables tr").count() === info.variables.length, "every variable in the table");
  await until("NAV1 in its box", () => page.inputValue("#tune-nav1"), (v) => v === "IKVA");
  const favicon = await page.request.get(new URL("/favicon.svg", url).href);
  check(favicon.ok(), "the favicon is served");
  await shot("01-opened");
});

await test("NAV on the drawn gauge changes the annunciator and the ident", async () => {
  await until("ILS1", () => page.textContent("#ann-source"), (t) => t === "ILS1");
  // The page asks for no state: the click's effect comes by the stream. Timed in the page, from
  // the click to the annunciator's new text.
  await page.evaluate(() => {
    const ann = document.getElementById("ann-source");
    window.clickShown = new Promise((resolve) => {
      let clicked = 0;
      document.getElementById("gauge").addEventListener("click", () => { clicked = performance.now(); },
        { capture: true, once: true });
      const watch = new MutationObserver(() => {
        if (clicked && ann.textContent === "VOR2") {
          watch.disconnect();
          resolve(performance.now() - clicked);
        }
      });
      watch.observe(ann, { childList: true, characterData: true, subtree: true });
    });
  });
  await clickGauge(6, 76);
  await until("the annunciator", () => page.textContent("#ann-source"), (t) => t === "VOR2");
  console.log(`      click to the annunciator shown: ${Math.round(await page.evaluate(() => window.clickShown))} ms`);
  await until("the ident readout", () => readout("CdiIdentReadout"), (t) => t && t.startsWith("OTT"));
  await shot("02-nav2");
});

await test("a right click on the course knob raises the course readout by one", async () => {
  // The readout follows a change of source at its next rebuild: let the NAV press of the last test
  // reach it before taking the course it shows.
  const tick = Number(await page.textContent("#tick"));
  await until("the clock", async () => Number(await page.textContent("#tick")), (t) => t > tick + 12);
  const before = Number(await readout("CourseReadout"));
  await clickGauge(25, 280, "right");
  await until("the course readout", async () => Number(await readout("CourseReadout")),
    (c) => c === (before + 1) % 360);
});

// The flight boxes hold the server's limits; a box left with no number is refused by the server,
// which says what it takes.
await test("a flight box takes its limits from the server and shows its refusal", async () => {
  const speed = info.flight_bounds.speed;
  check(await page.getAttribute("#fly-speed", "max") === String(speed.highest), "the speed box's limit");
  const logged = pageErrors.length;
  // Emptied and left, as a person does: the box's change goes when it loses the focus.
  await page.fill("#fly-speed", "");
  await page.locator("#fly-speed").blur();
  await until("the refusal", () => page.textContent("#toast"), (t) => t.includes(`from ${speed.lowest} to ${speed.highest}`));
  check(await page.isVisible("#toast"), "the refusal is shown");
  // The browser logs the refused request; that is all it logs.
  await page.waitForTimeout(500);
  const refused = pageErrors.splice(logged);
  check(refused.length === 1, `one refused request (${refused.length})`);
  check(refused.every((e) => e.includes("400 (Bad Request)")), refused.join("; "));
});

await test("with HDG bug on, the heading knob turns the aircraft", async () => {
  await page.click("[data-command=bug]");
  await until("HDG bug", () => page.getAttribute("[data-command=bug]", "class"), (c) => c.includes("on"));
  const before = Number(await readout("HeadingReadout"));
  for (let i = 0; i < 15; i++) await clickGauge(297, 277, "right");
  await until("the heading readout", async () => Number(await readout("HeadingReadout")),
    (h) => ((h - before + 360) % 360) >= 10 && ((h - before + 360) % 360) < 180);
  await shot("03-turned");
});

await test("a non-ASCII identifier keeps the page working", async () => {
  const input = page.locator("tr[data-name=Nav1Ident] input");
  await input.fill("ÄÖÜ✈");
  await input.press("Enter");
  await until("the held ident", () => page.textContent("tr[data-name=Nav1Ident] .value"), (t) => t === "ÄÖÜ✈");
  await clickGauge(6, 76);  // NAV2 -> GPS
  await clickGauge(6, 76);  // GPS -> NAV1
  await until("the escaped bytes", () => readout("CdiIdentReadout"), (t) => t && t.startsWith("\\xC3\\x84"));
  const tick = Number(await page.textContent("#tick"));
  await until("the clock", async () => Number(await page.textContent("#tick")), (t) => t > tick + 18);
  check(await page.textContent("#run-state") === "RUN", "the page still runs");
  await shot("04-non-ascii");
});

await test("a failure darkens the screen", async () => {
  const lit = await faceBrightness();
  await page.click("label:has(#failure-20)");
  await until("the dark face", faceBrightness, (b) => b < lit * 0.5);
  await shot("05-failure");
  await page.click("label:has(#failure-20)");
  await until("the lit face", faceBrightness, (b) => b > lit * 0.8);
});

await test("a rebuilt module is reloaded and the page says so", async () => {
  const next = join(folder, "next.so");
  copyFileSync(args.module, next);
  renameSync(next, module);  // as a build puts a new file in place
  await until("the module chip", () => page.textContent("#module-state"), (t) => t.includes("reloaded"));
  await until("the banner", () => page.textContent("#banner"), (t) => t.includes("module reloaded"));
  check(await page.textContent("tr[data-name=Nav1Ident] .value") === "ÄÖÜ✈", "the held ident carried over");
  await shot("06-reloaded");
});

await test("a scenario's latest note stands beside its time", async () => {
  const file = join(folder, "noted.toml");
  writeFileSync(file, 'title = "noted"\nduration = 60\n[[events]]\nat = 0.5\nset = { Heading = 90.0 }\n' +
    'note = "turned east"\n');
  const played = await startServer(["--scenario", file]);
  const other = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  try {
    await other.goto(played.url);
    await until("the note", () => other.textContent("#scenario-note"), (t) => t === "turned east");
    check(await other.isVisible("#scenario-note"), "the note is shown");
    await until("the note in the notes", () => other.textContent("#notes"), (t) => t.includes("note: turned east"));
    await other.screenshot({ path: join(args.out, "07-scenario-note.png") });
  } finally {
    await other.close();
    played.server.kill("SIGTERM");
  }
});

// A reset when the module's file is no module leaves the bench without one: the stream says so,
// the page says NO MODULE and keeps the reason in view until a reset with a module brings the
// state back.
await test("with no module the page says so until there is one again", async () => {
  const own = join(folder, "own.so");
  copyFileSync(args.module, own);
  const bare = await startServer(["--no-reload"], 0, own);
  const other = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const reset = () => other.evaluate(() => fetch("/api/reset", { method: "POST", body: "{}",
    headers: { "Content-Type": "application/json" } }).then((r) => r.status));
  try {
    await other.goto(bare.url);
    await until("RUN", () => other.textContent("#run-state"), (t) => t === "RUN");
    writeFileSync(own, "not a module");
    await reset();
    await until("NO MODULE", () => other.textContent("#run-state"), (t) => t === "NO MODULE");
    await until("the reason", () => other.textContent("#banner"), (t) => t.includes("no module loaded"));
    await other.waitForTimeout(1000);
    check(await other.isVisible("#banner"), "the reason stays in view");
    await other.screenshot({ path: join(args.out, "09-no-module.png") });
    copyFileSync(args.module, own);
    check(await reset() === 200, "a reset with a module is answered");
    await until("RUN", () => other.textContent("#run-state"), (t) => t === "RUN");
    check(!(await other.isVisible("#banner")), "the reason goes with the refusal");
  } finally {
    await other.close();
    bare.server.kill("SIGTERM");
  }
});

// Frames that take 200 ms to arrive (a large frame on a busy machine) still come ten a second, less
// the decoding: the page keeps two requests under way. One at a time it could show at most five.
await test("a slow frame does not hold up the next", async () => {
  const other = await browser.newPage({ viewport: { width: 1024, height: 768 } });
  let body = null;
  let served = 0;
  await other.route("**/frame.png*", async (route) => {
    if (!body) body = await (await route.fetch()).body();
    await new Promise((r) => setTimeout(r, 200));
    served += 1;
    await route.fulfill({
      status: 200, contentType: "image/png", body,
      headers: { ETag: `"slow-${served}"`, "Cache-Control": "no-store" },
    });
  });
  try {
    await other.goto(url);
    await until("frames a second", async () => Number(await other.textContent("#fps")), (f) => f >= 7);
  } finally {
    await other.close();
  }
});

await test("no errors on the page", async () => {
  check(pageErrors.length === 0, pageErrors.join("; "));
});

await test("the state comes by the stream, never asked for", async () => {
  check(!asked.has("/api/state"), `the page asked /api/state ${asked.get("/api/state")} times`);
  check(asked.get("/api/events") >= 1, "the page opened the stream");
});

// What the stream sends in steady flight, for the record: the bytes the browser received on it
// over five seconds.
await test("the stream's traffic in steady flight is printed", async () => {
  const cdp = await page.context().newCDPSession(page);
  const streams = new Set();
  let bytes = 0;
  cdp.on("Network.requestWillBeSent", (e) => { if (e.request.url.endsWith("/api/events")) streams.add(e.requestId); });
  cdp.on("Network.dataReceived", (e) => { if (streams.has(e.requestId)) bytes += e.encodedDataLength || e.dataLength; });
  await cdp.send("Network.enable");
  // A fresh stream, seen from its start: the page is loaded again.
  await page.reload();
  await until("the tick", async () => Number(await page.textContent("#tick")), (t) => t > 0);
  await page.waitForTimeout(1000);
  const from = bytes;
  const started = Date.now();
  await page.waitForTimeout(5000);
  const rate = (bytes - from) / ((Date.now() - started) / 1000);
  await cdp.detach();
  check(streams.size >= 1, "the stream was seen");
  console.log(`      state stream in steady flight: ${(rate / 1024).toFixed(1)} KB/s`);
});

// The server stops: the page says OFFLINE; it starts again on the same port: the page follows it
// again by itself.
await test("the page shows OFFLINE while the server is gone and recovers when it is back", async () => {
  const port = new URL(url).port;
  server.kill("SIGTERM");
  await new Promise((r) => server.once("exit", r));
  await until("OFFLINE", () => page.textContent("#run-state"), (t) => t === "OFFLINE");
  check(await page.isVisible("#offline"), "the gauge says there is no connection");
  await shot("08-offline");
  ({ server, url } = await startServer([], port));
  await until("RUN", () => page.textContent("#run-state"), (t) => t === "RUN");
  const tick = Number(await page.textContent("#tick"));
  await until("the clock", async () => Number(await page.textContent("#tick")), (t) => t > tick + 18);
  check(!(await page.isVisible("#offline")), "the gauge is back");
  // The requests that failed while the server was down are logged by the browser; the page
  // itself throws nothing.
  check(exceptions.length === 0, exceptions.join("; "));
});


// Every width the page must fit, and a 2x screen drawn at its own pixels; the frames a second of
// each, on a page of its own, are printed for the record.
await page.close();
const rates = [];
for (const [width, height, scale] of [[1024, 768, 1], [1920, 1080, 1], [1280, 800, 2]]) {
  await test(`the page fits ${width} px at ${scale}x`, async () => {
    const other = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: scale });
    await other.goto(url);
    await other.waitForTimeout(6000);
    const fit = await other.evaluate(() => ({
      scroll: document.documentElement.scrollWidth,
      width: window.innerWidth,
      canvas: document.getElementById("gauge").width,
      css: document.getElementById("gauge").clientWidth,
      fps: document.getElementById("fps").textContent,
    }));
    await other.screenshot({ path: join(args.out, `fit-${width}-${scale}x.png`), fullPage: true });
    await other.close();
    check(fit.scroll <= fit.width, `no sideways scrolling (${fit.scroll} > ${fit.width})`);
    check(fit.css >= 300, `the gauge keeps its size (${fit.css} px)`);
    check(fit.canvas === Math.min(info.largest_frame, Math.round(fit.css * scale)), `drawn at device pixels (${fit.canvas} for ${fit.css})`);
    rates.push(`${fit.fps} at ${width} px ${scale}x`);
  });
}
console.log(`frames a second: ${rates.join(", ")}`);

await browser.close();
server.kill("SIGTERM");
rmSync(folder, { recursive: true, force: true });
const passed = results.filter((r) => r.ok).length;
console.log(`${passed} passed, ${results.length - passed} failed`);
process.exit(passed === results.length ? 0 : 1);
