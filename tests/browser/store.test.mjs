// The page's pure parts in Node, without a browser: the store's apply as the inverse of the
// server's change rule (the cases of StateChanges in tests/bench_test.cpp, each applied to its
// "before" giving its "after"), the trail's new points joined to those held, and the frame asker's
// rule (two requests at most, the newest only, never an older frame over a newer one).
// Run by ./ehsi test: node --test store.test.mjs
import assert from "node:assert/strict";
import { test } from "node:test";
import { createFrameAsker } from "../../serve/web/frames.js";
import * as S from "../../serve/web/store.js";

test("a change applied to what the page holds gives what the server holds", () => {
  const cases = [
    ["a member", { a: 1, b: 2 }, { b: 3 }, { a: 1, b: 3 }],
    ["a member deep down", { w: { x: { y: 1, z: 2 } } }, { w: { x: { z: 5 } } }, { w: { x: { y: 1, z: 5 } } }],
    ["an element of an array as long", { r: ["a", "b", "c"] }, { r: { 1: "B" } }, { r: ["a", "B", "c"] }],
    ["an array grown, whole", { r: [1] }, { r: [1, 2] }, { r: [1, 2] }],
    ["a key gone: the object in place", { h: { x: 1, y: 2 } }, { h: { "=": { x: 1 } } }, { h: { x: 1 } }],
    ["a key come: the object in place", { h: {} }, { h: { "=": { x: 1 } } }, { h: { x: 1 } }],
    ["null to an object", { s: null }, { s: { "=": { t: 1 } } }, { s: { t: 1 } }],
    ["an object to null", { s: { t: 1 } }, { s: null }, { s: null }],
    ["a number to a text", { v: 1.5 }, { v: "nan" }, { v: "nan" }],
    ["an object in an array element", { r: [{ a: 1, b: 2 }, { a: 3, b: 4 }] }, { r: { 1: { b: 5 } } },
      { r: [{ a: 1, b: 2 }, { a: 3, b: 5 }] }],
    ["an array shrunk to empty, whole", { r: [1, 2] }, { r: [] }, { r: [] }],
  ];
  for (const [name, before, change, after] of cases) {
    const frozen = structuredClone(before);
    assert.deepEqual(S.apply(before, change), after, name);
    assert.deepEqual(before, frozen, `${name}: what was held is left as it was`);
  }
});

test("what did not change stays the same object, for the view to skip", () => {
  const held = { variables: { a: 1 }, readouts: [{ text: "1" }, { text: "2" }], tick: 1 };
  const next = S.apply(held, { tick: 2, readouts: { 1: { text: "3" } } });
  assert.equal(next.variables, held.variables);
  assert.equal(next.readouts[0], held.readouts[0]);
  assert.notEqual(next.readouts, held.readouts);
});

// A state with a world as the stream's first event gives it, and a change with new trail points.
const world = (trail, trailEnd, epoch, more = {}) =>
  ({ tick: 1, world: { stations: [{ ident: "KVA", type: "vor" }], aircraft: { lat: 0 }, trail,
    trail_start: trailEnd - trail.length, trail_end: trailEnd, trail_epoch: epoch, ...more } });
const withWorld = (bench, length = 900) =>
  S.stateEvent(S.withInfo(S.initial(), { trail_length: length }), bench);

test("the trail's new points join those held", () => {
  const cases = [
    // name, held trail and its end, the change's world, the trail after
    ["new points follow on", [[1], [2]], 2, { trail: [[3]], trail_start: 2, trail_end: 3 }, [[1], [2], [3]]],
    ["no new points, the trail kept", [[1], [2]], 2, { aircraft: { lat: 1 } }, [[1], [2]]],
    ["a restarted flight: the whole trail", [[1], [2]], 2,
      { trail: [[9]], trail_start: 0, trail_end: 1, trail_epoch: 1 }, [[9]]],
    ["a gap after the held end: the whole trail", [[1], [2]], 2, { trail: [[7], [8]], trail_start: 5, trail_end: 7 },
      [[7], [8]]],
    ["points from before the held end replace the held ones from there", [[1], [2], [3]], 3,
      { trail: [[5], [6]], trail_start: 2, trail_end: 4 }, [[1], [2], [5], [6]]],
    ["at most trail_length points", [[1], [2], [3]], 3, { trail: [[4], [5]], trail_start: 3, trail_end: 5 },
      [[2], [3], [4], [5]]],
  ];
  for (const [name, held, end, change, after] of cases) {
    const store = S.changeEvent(withWorld(world(held, end, 0), 4), { world: change });
    assert.deepEqual(store.bench.world.trail, after, name);
    assert.equal(store.bench.world.stations.length, 1, `${name}: the stations stay`);
    assert.ok(!("trail_start" in store.bench.world), `${name}: where the new points started is not kept`);
  }
});

test("a world put in place keeps the stations and the trail held", () => {
  const store = S.changeEvent(withWorld(world([[1]], 1, 0)),
    { world: { "=": { aircraft: { lat: 2 }, trail_end: 2, trail_epoch: 0, trail: [[2]], trail_start: 1 } } });
  assert.deepEqual(store.bench.world.trail, [[1], [2]]);
  assert.deepEqual(store.bench.world.aircraft, { lat: 2 });
  assert.equal(store.bench.world.stations.length, 1);
});

test("a whole state clears a refusal and the offline mark; a change before any state is dropped", () => {
  let store = S.withInfo(S.initial(), { trail_length: 900 });
  assert.equal(S.changeEvent(store, { tick: 5 }), store);
  store = S.refusedEvent(S.offline(store, true), { error: "no module loaded (gone)" });
  assert.equal(S.runState(store), "NO MODULE");
  store = S.offline(store, true);
  assert.equal(S.runState(store), "OFFLINE");
  store = S.stateEvent(store, { tick: 1, paused: true, world: null });
  assert.equal(S.runState(store), "PAUSED");
  assert.equal(store.refused, null);
});

test("the stations a receiver hears are the types the server names for it", () => {
  let store = S.withInfo(S.initial(), { trail_length: 900, receivers: { nav: ["vor", "ils"], adf: ["ndb"] } });
  store = S.stateEvent(store, { world: { stations: [{ ident: "A", type: "vor" }, { ident: "B", type: "ndb" },
    { ident: "C", type: "waypoint" }, { ident: "D", type: "ils" }], trail: [], trail_end: 0, trail_epoch: 0 } });
  assert.deepEqual(S.stationsFor(store, "nav").map((s) => s.ident), ["A", "D"]);
  assert.deepEqual(S.stationsFor(store, "adf").map((s) => s.ident), ["B"]);
});

test("the frame's size is the canvas's device pixels within the server's sizes", () => {
  const info = { smallest_frame: 16, largest_frame: 1800 };
  const cases = [[650, 1, 650], [450.4, 2, 901], [1000, 2, 1800], [4, 1, 16]];
  for (const [css, ratio, size] of cases) {
    assert.equal(S.frameSize(S.gaugeSized(S.withInfo(S.initial(), info), css, ratio)), size, `${css} at ${ratio}x`);
  }
});

// A frame server whose answers the test gives, one request at a time.
function fakeFrames() {
  const asked = [];
  const shown = [];
  const asker = createFrameAsker({
    fetchFrame: (size, have) => new Promise((answer) => asked.push({ size, have, answer })),
    decode: async (blob) => blob,
    show: (image) => shown.push(image),
  });
  return { asked, shown, asker };
}
const settle = () => new Promise((r) => setTimeout(r, 0));

test("at most two frames are asked at once, and then only the newest", async () => {
  const { asked, shown, asker } = fakeFrames();
  for (const tag of ["a", "b", "c", "d"]) asker.want(tag, 100);
  assert.equal(asked.length, 2, "two under way");
  asked[0].answer({ status: 200, tag: "A", blob: "a" });
  await settle();
  assert.equal(asked.length, 3);
  assert.equal(asked[2].have, "A", "the frame shown is named, for a 304");
  asker.want("d", 100);
  assert.equal(asked.length, 3, "what is being asked is not asked again");
  asked[2].answer({ status: 200, tag: "D", blob: "d" });
  await settle();
  asked[1].answer({ status: 200, tag: "B", blob: "b" });
  await settle();
  assert.deepEqual(shown, ["a", "d"], "b, older than d, is never shown, and c never asked");
  assert.equal(asked.length, 3);
});

test("a busy server's 503 is asked again at the next change, not at once", async () => {
  const { asked, shown, asker } = fakeFrames();
  asker.want("a", 100);
  asked[0].answer({ status: 503, tag: "", blob: null });
  await settle();
  assert.equal(asked.length, 1);
  asker.want("a", 100);
  assert.equal(asked.length, 2, "the same frame, asked again");
  asked[1].answer({ status: 200, tag: "A", blob: "a" });
  await settle();
  asker.want("a", 200);
  assert.equal(asked.length, 3, "a new size is a new frame");
  assert.equal(asked[2].have, "", "not the tag of another size");
  assert.deepEqual(shown, ["a"]);
});
