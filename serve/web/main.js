// The bench page's start: fetches the server's facts, opens the stream of the bench's state, holds
// the store, renders it once an animation frame when it has changed, asks for the frames the state
// names and runs the page's actions (requests whose effect comes back on the stream).
import { fetchFrame, getJson, openStream, post } from "./api.js";
import { createFrameAsker } from "./frames.js";
import * as S from "./store.js";
import { createView } from "./view.js";

// How often the frames-a-second figure is brought up to date when nothing else changes.
const CLOCK_MS = 500;
const RETRY_MS = 1000;

let store = S.initial();
let pending = false;

// A new frame is drawn at once rather than at the next animation frame: the browser shows it at its
// next paint either way, and a click's effect comes up to a paint sooner.
function update(next, { now = false } = {}) {
  if (next === store) return;
  store = next;
  frames.want(store.bench && store.bench.frame, S.frameSize(store));
  if (now) {
    view.render(store);
    return;
  }
  if (!pending) {
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      view.render(store);
    });
  }
}

const frames = createFrameAsker({
  fetchFrame,
  decode: (blob) => createImageBitmap(blob),
  show: (image, size) => update(S.frameArrived(store, { image, size }, performance.now()), { now: true }),
});

// A request that changes the bench; a refusal is shown. True when it was done.
async function request(path, body) {
  const { reply, error } = await post(path, body);
  if (error) update(S.message(store, error));
  return reply || null;
}

const view = createView(document, {
  async click(body) {
    const result = await request("/api/click", body);
    if (result) update(S.clicked(store, result, body.button));
  },
  fly: (body) => request("/api/fly", body),
  set: async (name, value, hold) => !!(await request("/api/set", { name, value, hold })),
  release: (body) => request("/api/release", body),
  pause: () => store.bench && request("/api/pause", { paused: !store.bench.paused }),
  step: (ticks) => request("/api/step", { ticks }),
  reset: () => request("/api/reset", {}),
  seek: (seconds) => request("/api/seek", { seconds }),
  failure: (key, active) => request("/api/failure", { key, active }),
  zoom: (closer) => update(S.zoom(store, closer)),
  resized: (css, ratio) => update(S.gaugeSized(store, css, ratio)),
  async reference() {
    if (!store.reference) {
      try {
        update(S.withReference(store, await getJson("/api/reference")));
      } catch (e) {
        update(S.message(store, "the bench server does not answer"));
        return;
      }
    }
    update(S.askedForReference(store));
  },
});

async function refreshInfo() {
  try {
    const info = await getJson("/api/info");
    if (JSON.stringify(info) !== JSON.stringify(store.info)) update(S.withInfo(store, info));
  } catch (e) {
    // The stream says when the server is gone.
  }
}

async function start() {
  try {
    update(S.withInfo(store, await getJson("/api/info")));
  } catch (e) {
    update(S.offline(store, true));
    setTimeout(start, RETRY_MS);
    return;
  }
  let connections = 0;
  openStream({
    state: (bench) => {
      update(S.stateEvent(store, bench));
      // The server may have been started again, or have a module again, since the facts came.
      if (++connections > 1) refreshInfo();
    },
    change: (change) => update(S.changeEvent(store, change)),
    refused: (reply) => update(S.refusedEvent(store, reply)),
    down: () => update(S.offline(store, true)),
  });
  setInterval(() => update(S.clock(store, performance.now())), CLOCK_MS);
}

start();
