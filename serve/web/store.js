// The page's state and every change to it, as pure functions: the server's facts (/api/info, the
// reference), the bench's state as the stream sends it (the whole first, then what changed), and
// the page's own (map zoom, the last click, a message, offline, the frame shown); no DOM and no
// server in here, so Node tests it as it is (tests/browser/store.test.mjs).

export const MAP_RADII_NM = [5, 10, 20, 40, 80];
// The span the frames-a-second figure counts over.
export const FPS_SPAN_MS = 2000;

export function initial() {
  return {
    info: null,        // /api/info: what never changes while the server runs
    reference: null,   // /api/reference, fetched when first shown
    bench: null,       // the bench's state, stations and the whole trail included
    refused: null,     // why the bench has no module, until the next whole state
    offline: false,    // the stream is down
    ui: {
      mapRadius: 2,    // index into MAP_RADII_NM
      lastClick: "",
      message: null,   // { text, serial }: a refusal or a failed request to show a while
      gauge: { css: 0, ratio: 1 },  // the gauge canvas's width in CSS pixels and the screen's ratio
      frame: null,     // { image, size, number }: the newest frame received
      frameTimes: [],  // when each frame arrived, over the last FPS_SPAN_MS
      now: 0,
      referenceOpen: 0,  // counts the times the reference was asked for
    },
  };
}

const isObject = (v) => v !== null && typeof v === "object" && !Array.isArray(v);

// The inverse of the server's change rule: a change holds only the members that changed; an
// object member what changed in it; an array of unchanged length an object keyed by index; an
// object as {"=": value} takes the place of what was held; any other value is whole. Returns a new
// value sharing what did not change, so that a view can skip what is the same object as before.
export function apply(held, change) {
  if (isObject(change) && Object.keys(change).length === 1 && "=" in change) return change["="];
  if (Array.isArray(held) && isObject(change)) {
    const next = held.slice();
    for (const [index, part] of Object.entries(change)) next[Number(index)] = apply(held[Number(index)], part);
    return next;
  }
  if (isObject(held) && isObject(change)) {
    const next = { ...held };
    for (const [key, part] of Object.entries(change)) next[key] = apply(held[key], part);
    return next;
  }
  return change;
}

// The trail the page holds after a change's new points: the held trail ends at point heldEnd
// (counted from the flight's start); the new points start at `start`. They follow on, or overlap
// its end, within one epoch; otherwise (a restarted flight, a gap) they are the whole trail. At
// most `length` points are kept.
export function joinTrail(held, heldEnd, heldEpoch, points, start, epoch, length) {
  const first = heldEnd - held.length;
  const joined = epoch === heldEpoch && start >= first && start <= heldEnd
    ? held.slice(0, start - first).concat(points)
    : points.slice();
  return joined.length > length ? joined.slice(joined.length - length) : joined;
}

// The bench's state after a change event. The stations come once, with the whole state, and stay;
// the trail's new points join those held.
export function applyChange(bench, change, trailLength) {
  const world = change.world;
  if (!isObject(world)) return apply(bench, change);
  const replaced = "=" in world && Object.keys(world).length === 1;
  const { trail, trail_start: start, ...rest } = replaced ? world["="] : world;
  const next = apply(bench, { ...change, world: replaced ? { "=": rest } : rest });
  const before = isObject(bench.world) ? bench.world : null;
  if (!isObject(next.world)) return next;
  const stations = next.world.stations ?? (before && before.stations) ?? [];
  let joined = next.world.trail ?? (before && before.trail) ?? [];
  if (trail !== undefined) {
    joined = before
      ? joinTrail(before.trail, before.trail_end, before.trail_epoch, trail, start, next.world.trail_epoch, trailLength)
      : trail.slice(-trailLength);
  }
  return { ...next, world: { ...next.world, stations, trail: joined } };
}

// ---------------------------------------------------------------- what the stream says

const trailLength = (store) => store.info?.trail_length ?? Infinity;

export function withInfo(store, info) {
  return { ...store, info };
}

export function withReference(store, reference) {
  return { ...store, reference };
}

// The whole state, on each connection.
export function stateEvent(store, bench) {
  const world = isObject(bench.world)
    ? { ...bench.world, trail: bench.world.trail.slice(-trailLength(store)) }
    : bench.world;
  const { trail_start: _, ...kept } = world ?? {};
  return { ...store, bench: { ...bench, world: world ? kept : world }, refused: null, offline: false };
}

export function changeEvent(store, change) {
  if (!store.bench) return store;
  return { ...store, bench: applyChange(store.bench, change, trailLength(store)), offline: false };
}

export function refusedEvent(store, reply) {
  return { ...store, refused: reply.error || "no module loaded", offline: false };
}

export function offline(store, down) {
  return store.offline === down ? store : { ...store, offline: down };
}

// ---------------------------------------------------------------- the page's own

const withUi = (store, ui) => ({ ...store, ui: { ...store.ui, ...ui } });

export function zoom(store, closer) {
  const radius = Math.min(MAP_RADII_NM.length - 1, Math.max(0, store.ui.mapRadius + (closer ? -1 : 1)));
  return withUi(store, { mapRadius: radius });
}

// What a click did, in a line: where, which button, and which area took it.
export function clicked(store, result, button) {
  const where = result.control || `${result.x},${result.y}`;
  const what = result.taken ? `taken by area ${result.area}` : result.on_gauge ? "no area takes it" : "off the gauge";
  return withUi(store, { lastClick: `${where} · ${button} → ${what}` });
}

export function message(store, text) {
  return withUi(store, { message: { text, serial: (store.ui.message?.serial ?? 0) + 1 } });
}

export function gaugeSized(store, css, ratio) {
  const g = store.ui.gauge;
  return g.css === css && g.ratio === ratio ? store : withUi(store, { gauge: { css, ratio } });
}

export function askedForReference(store) {
  return withUi(store, { referenceOpen: store.ui.referenceOpen + 1 });
}

const recent = (times, now) => times.filter((t) => now - t <= FPS_SPAN_MS);

export function frameArrived(store, frame, now) {
  return withUi(store, { frame, frameTimes: [...recent(store.ui.frameTimes, now), now], now });
}

export function clock(store, now) {
  return withUi(store, { now, frameTimes: recent(store.ui.frameTimes, now) });
}

// ---------------------------------------------------------------- read from the state

// Frames drawn a second, over the last FPS_SPAN_MS.
export function fps(store) {
  return recent(store.ui.frameTimes, store.ui.now).length / (FPS_SPAN_MS / 1000);
}

// The frame's size in device pixels: a 2x screen gets a frame drawn at twice the size, not a
// stretched one; within the sizes the server draws.
export function frameSize(store) {
  const { info, ui } = store;
  if (!info || !ui.gauge.css) return 0;
  return Math.min(info.largest_frame, Math.max(info.smallest_frame, Math.round(ui.gauge.css * ui.gauge.ratio)));
}

// The stations a receiver ("nav", "adf") hears, by the types the server says it hears.
export function stationsFor(store, receiver) {
  const types = store.info?.receivers?.[receiver] ?? [];
  const stations = store.bench?.world?.stations ?? [];
  return stations.filter((s) => types.includes(s.type));
}

// What the run chip says: the stream down, no module, paused or running.
export function runState(store) {
  if (store.offline) return "OFFLINE";
  if (store.refused !== null) return "NO MODULE";
  if (!store.bench) return "–";
  return store.bench.paused ? "PAUSED" : "RUN";
}
