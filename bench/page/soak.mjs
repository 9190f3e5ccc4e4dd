// The soak: the release `ehsi serve` run for minutes with eight clients, each reading the state (the
// event stream when the server has one, otherwise /api/state every 150 ms) and asking for a 650 px
// frame every pass, while the served module's file is rebuilt in place every 5 s: copied over itself
// through a temporary file and a rename, as a linker does, and every other time written in place in
// pieces, which the server must refuse until it is whole. Every 30 s and at the end it prints the
// errors, whether the tick ever went back, the reloads taken and refused, and the server's memory.
// Run by `./ehsi bench --soak MINUTES`: node bench/page/soak.mjs --ehsi build/release/ehsi
//   --module build/release/qvd_kx2207a.so --minutes 10
import { closeSync, copyFileSync, mkdtempSync, openSync, readFileSync, renameSync, rmSync, writeSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

import { residentMb, startServer } from "../../tests/browser/ehsi_serve.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const { values: args } = parseArgs({
  options: {
    ehsi: { type: "string", default: join(root, "build", "release", "ehsi") },
    module: { type: "string", default: join(root, "build", "release", "qvd_kx2207a.so") },
    minutes: { type: "string", default: "10" },
  },
});
const MINUTES = Number(args.minutes);
if (!(MINUTES > 0)) {
  console.error("soak: --minutes takes a number above 0");
  process.exit(2);
}
const CLIENTS = 8;
const FRAME_SIZE = 650;
const PASS_MS = 1000 / 18;
const POLL_MS = 150;
const REBUILD_MS = 5000;
const REPORT_MS = 30000;
const PIECE_BYTES = 8192;  // a write in place, a piece every 100 ms
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The module is served from a folder of the soak's own, so that it can be rewritten.
const folder = mkdtempSync(join(tmpdir(), "ehsi-soak-"));
const module = join(folder, "qvd_kx2207a.so");
copyFileSync(args.module, module);
const moduleBytes = readFileSync(args.module);

const { server, port } = await startServer(args.ehsi, ["--port", "0", "--module", module]);
let serverEnded = null;
server.on("exit", (code, signal) => { serverEnded = `ehsi serve ended (${code ?? signal})`; });

const counts = { requests: 0, frames: 0, busy: 0, events: 0, errors: 0, ticksBack: 0, taken: 0, refused: 0 };
const errorSamples = [];
function error(what) {
  counts.errors++;
  if (errorSamples.length < 10) errorSamples.push(what);
}

// One request on the client's kept-alive connection: status, headers and body.
function request(agent, path, headers = {}) {
  return new Promise((resolve) => {
    const req = http.request({ host: "127.0.0.1", port, path, agent, headers, timeout: 10000 }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      res.on("error", (e) => resolve({ status: 0, error: e.message }));
    });
    req.on("error", (e) => resolve({ status: 0, error: e.message }));
    req.on("timeout", () => req.destroy(new Error("no answer in 10 s")));
    req.end();
  });
}

let running = true;

// The tick a client has seen; going back is counted.
function sawTick(client, tick) {
  if (typeof tick !== "number") return;
  if (tick < client.tick) counts.ticksBack++;
  client.tick = tick;
}

// The state as the page reads it: the event stream, or polling when the server has none.
async function readStream(client) {
  while (running) {
    const ended = await new Promise((resolve) => {
      const req = http.get({ host: "127.0.0.1", port, path: "/api/events", agent: false }, (res) => {
        if (res.statusCode !== 200) {
          res.resume();
          resolve(`the event stream answered ${res.statusCode}`);
          return;
        }
        client.stream = req;
        let buffer = "";
        res.setEncoding("utf8");
        res.on("data", (text) => {
          buffer += text;
          for (let end; (end = buffer.indexOf("\n\n")) >= 0;) {
            const block = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            const event = /^event: (.*)$/m.exec(block)?.[1];
            const data = /^data: (.*)$/m.exec(block)?.[1];
            if (!event || data === undefined) continue;  // a comment that keeps the stream alive
            counts.events++;
            if (event === "state" || event === "change") {
              try {
                sawTick(client, JSON.parse(data).tick);
              } catch {
                error(`an event that is not JSON: ${data.slice(0, 80)}`);
              }
            } else {
              error(`event ${event}: ${data.slice(0, 120)}`);
            }
          }
        });
        res.on("end", () => resolve("the event stream ended"));
        res.on("error", (e) => resolve(`the event stream broke: ${e.message}`));
      });
      req.on("error", (e) => resolve(`the event stream broke: ${e.message}`));
    });
    if (running) {
      error(ended);
      await sleep(1000);  // as a browser comes back after the stream's retry time
    }
  }
}

async function pollState(client) {
  while (running) {
    const answer = await request(client.agent, "/api/state");
    counts.requests++;
    if (answer.status === 200) {
      sawTick(client, JSON.parse(answer.body).tick);
    } else if (running) {
      error(`/api/state: ${answer.status || answer.error}`);
    }
    await sleep(POLL_MS);
  }
}

async function askFrames(client) {
  let tag = "";
  while (running) {
    const started = performance.now();
    const answer = await request(client.agent, `/frame.png?size=${FRAME_SIZE}`, tag ? { "If-None-Match": tag } : {});
    counts.requests++;
    if (answer.status === 200) {
      counts.frames++;
      tag = answer.headers.etag || "";
    } else if (answer.status === 503) {
      counts.busy++;  // drawing four frames already: asked again at the next pass
    } else if (answer.status !== 304 && running) {
      error(`/frame.png: ${answer.status || answer.error}`);
    }
    await sleep(Math.max(0, PASS_MS - (performance.now() - started)));
  }
}

// Whether the server pushes the state: its event stream answers.
const pushed = await new Promise((resolve) => {
  const req = http.get({ host: "127.0.0.1", port, path: "/api/events", agent: false }, (res) => {
    resolve(res.statusCode === 200);
    req.destroy();
  });
  req.on("error", () => resolve(false));
});

const clients = Array.from({ length: CLIENTS }, () => ({
  agent: new http.Agent({ keepAlive: true, maxSockets: 1 }), tick: -1, stream: null,
}));
const work = clients.flatMap((client) => [pushed ? readStream(client) : pollState(client), askFrames(client)]);

// The module rebuilt every 5 s, one way and then the other.
let rebuilds = 0;
async function rebuild() {
  if (rebuilds++ % 2 === 0) {
    copyFileSync(args.module, `${module}.tmp`);
    renameSync(`${module}.tmp`, module);
    return;
  }
  const file = openSync(module, "w");
  try {
    for (let at = 0; at < moduleBytes.length; at += PIECE_BYTES) {
      writeSync(file, moduleBytes, at, Math.min(PIECE_BYTES, moduleBytes.length - at), at);
      await sleep(100);
    }
  } finally {
    closeSync(file);
  }
}

// Reloads taken and refused, as the server reports its module: each new refusal shows as a status
// that says the changed module was not loaded.
const watcher = { status: "" };
async function watchModule() {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  while (running) {
    const state = await request(agent, "/api/state");
    if (state.status === 200) {
      const module = JSON.parse(state.body).module;
      counts.taken = module.reloads;
      if (module.failed && module.status !== watcher.status) counts.refused++;
      watcher.status = module.status;
    } else if (running) {
      error(`the watcher's /api/state: ${state.status || state.error}`);
    }
    await sleep(100);
  }
  agent.destroy();
}
const watching = watchModule();

const started = performance.now();
const memory = [];  // [seconds, MB] every second
const minutes = (ms) => (ms / 60000).toFixed(1);
function report(final) {
  const seconds = (performance.now() - started) / 1000;
  const first = memory.filter(([s]) => s <= 60).map(([, mb]) => mb);
  const last = memory.filter(([s]) => s >= seconds - 60).map(([, mb]) => mb);
  const peak = (values) => (values.length ? Math.max(...values) : 0);
  console.log(`${final ? "end" : minutes(performance.now() - started).padStart(4) + " min"}: ` +
    `${counts.errors} errors, the tick ${counts.ticksBack ? `went back ${counts.ticksBack} times` : "never went back"}, ` +
    `${counts.taken} reloads taken and ${counts.refused} refused (${rebuilds} rebuilds), ` +
    `${counts.requests} requests (${counts.frames} frames received, ${counts.busy} busy), ${counts.events} events; ` +
    `memory ${residentMb(server.pid).toFixed(1)} MB, first minute's peak ${peak(first).toFixed(1)} MB, ` +
    `last minute's peak ${peak(last).toFixed(1)} MB`);
  if (final && errorSamples.length) console.log(`errors: ${errorSamples.join("; ")}`);
}

console.log(`soak: ${CLIENTS} clients for ${MINUTES} min, the state ${pushed ? "pushed over /api/events" : "polled every 150 ms"}, ` +
  `${FRAME_SIZE} px frames every pass, the module rebuilt every 5 s`);
let nextRebuild = REBUILD_MS;
let nextReport = REPORT_MS;
while (performance.now() - started < MINUTES * 60000 && !serverEnded) {
  await sleep(1000);
  const elapsed = performance.now() - started;
  memory.push([elapsed / 1000, residentMb(server.pid)]);
  if (elapsed >= nextRebuild) {
    nextRebuild += REBUILD_MS;
    await rebuild();
  }
  if (elapsed >= nextReport) {
    nextReport += REPORT_MS;
    report(false);
  }
}
if (serverEnded) error(serverEnded);
report(true);
running = false;
for (const client of clients) {
  client.stream?.destroy();
  client.agent.destroy();
}
await Promise.allSettled([...work, watching]);
server.kill("SIGTERM");
rmSync(folder, { recursive: true, force: true });
const first = Math.max(...memory.filter(([s]) => s <= 60).map(([, mb]) => mb));
const last = Math.max(...memory.filter(([s]) => s >= memory.at(-1)[0] - 60).map(([, mb]) => mb));
const flat = last - first <= 5;
console.log(`verdict: ${counts.errors === 0 && counts.ticksBack === 0 && flat ? "passed" : "failed"} ` +
  `(errors ${counts.errors}, ticks back ${counts.ticksBack}, memory ${flat ? "flat" : "grew"}: ` +
  `${first.toFixed(1)} MB at the first minute's peak, ${last.toFixed(1)} MB at the last's)`);
process.exit(counts.errors === 0 && counts.ticksBack === 0 && flat ? 0 : 1);
