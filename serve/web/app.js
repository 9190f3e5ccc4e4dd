// The bench page's behaviour: draws the gauge at the screen's own pixels whenever it changes, sends
// clicks, flight requests and values to the bench server and follows its state; loaded by
// web/index.html after map.js.
"use strict";

const FRAMES_UNDER_WAY = 2;
const STATE_PERIOD_MS = 150;
const USER_HOLD_MS = 1500;      // an input the user just touched is not overwritten by the state
const MAP_RADII_NM = [5, 10, 20, 40, 80];

const $ = (id) => document.getElementById(id);
let info = null;
let state = null;
let mapRadius = 2;              // index into MAP_RADII_NM

// ---------------------------------------------------------------- talking to the server

async function post(path, body) {
  let response;
  try {
    response = await fetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body || {}),
    });
  } catch (e) {
    toast("the bench server does not answer");
    return null;
  }
  const reply = await response.json().catch(() => ({}));
  if (!response.ok) {
    toast(reply.error || `${path}: ${response.status}`);
    return null;
  }
  return reply;
}

let toastTimer = 0;
function toast(message) {
  const el = $("toast");
  el.textContent = message;
  el.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { el.hidden = true; }, 4000);
}

// ---------------------------------------------------------------- the gauge

const canvas = $("gauge");
const ctx = canvas.getContext("2d");
let frameTag = "";               // what the canvas shows
const frameTimes = [];          // when each new frame was drawn, for the frames/s figure
let framesAsked = 0;            // frame requests made, which number them
let frameShown = 0;             // the number of the request whose frame the canvas shows
let framesUnderWay = 0;

// The gauge as large as its column and the window allow, square.
function fitGauge() {
  const frame = $("gauge-frame");
  const top = frame.getBoundingClientRect().top + window.scrollY;
  const room = Math.max(240, window.innerHeight - top - 48);
  const side = Math.floor(Math.min(frame.parentElement.clientWidth - 18, room, info.largest_gauge));
  canvas.style.width = `${side}px`;
  canvas.style.height = `${side}px`;
}

// Device pixels: a 2x screen gets a frame drawn at twice the size, not a stretched one.
function frameSize() {
  const ratio = window.devicePixelRatio || 1;
  return Math.min(info.largest_frame, Math.max(info.smallest_frame, Math.round(canvas.clientWidth * ratio)));
}

// Frames are asked for once a pass (the server's ticks a second) with up to FRAMES_UNDER_WAY requests going at once: the
// server draws and encodes the next frame while the page decodes the last, so a large frame (a 2x
// screen's) that takes longer than the period to arrive does not hold up the one after it.
async function requestFrame() {
  const number = ++framesAsked;
  framesUnderWay++;
  try {
    const size = frameSize();
    const headers = frameTag && canvas.width === size ? { "If-None-Match": frameTag } : {};
    const response = await fetch(`/frame.png?size=${size}`, { cache: "no-store", headers });
    if (response.ok && response.status !== 304) {
      const tag = response.headers.get("ETag") || "";
      const blob = await response.blob();
      // A frame older than the one shown, or the one shown once more, is not drawn.
      const fresh = () => number > frameShown && !(tag === frameTag && canvas.width === size);
      if (fresh()) {
        const bitmap = await createImageBitmap(blob);
        if (fresh()) {
          if (canvas.width !== size) {
            canvas.width = size;
            canvas.height = size;
          }
          ctx.drawImage(bitmap, 0, 0, size, size);
          frameShown = number;
          frameTag = tag;
          frameTimes.push(performance.now());
        }
        bitmap.close();
      }
    } else if (response.status !== 304 && response.status !== 503) {
      // 503: the server is drawing for others and asks again at the next pass; it is not gone.
      throw new Error(String(response.status));
    }
    $("offline").hidden = true;
  } catch (e) {
    $("offline").hidden = false;
  } finally {
    framesUnderWay--;
  }
}

function frameLoop() {
  if (framesUnderWay < FRAMES_UNDER_WAY) requestFrame();
  setTimeout(frameLoop, $("offline").hidden ? 1000 / info.ticks_per_second : 1000);
}

function showFps() {
  const now = performance.now();
  while (frameTimes.length && now - frameTimes[0] > 2000) frameTimes.shift();
  $("fps").textContent = (frameTimes.length / 2).toFixed(1);
}

function designPoint(event) {
  const scale = info.design_size / canvas.clientWidth;
  return { x: event.offsetX * scale, y: event.offsetY * scale };
}

function controlAt(point) {
  if (!info) return null;
  return info.controls.find((c) =>
    point.x >= c.x && point.y >= c.y && point.x < c.x + c.width && point.y < c.y + c.height) || null;
}

function showHover(control, event) {
  const box = $("hover-box");
  const tip = $("hover-tip");
  if (!control) {
    box.hidden = true;
    tip.hidden = true;
    canvas.style.cursor = "crosshair";
    return;
  }
  const scale = canvas.clientWidth / info.design_size;
  box.hidden = false;
  box.classList.toggle("dead", !control.live);
  box.style.left = `${canvas.offsetLeft + control.x * scale - 2}px`;
  box.style.top = `${canvas.offsetTop + control.y * scale - 2}px`;
  box.style.width = `${control.width * scale + 4}px`;
  box.style.height = `${control.height * scale + 4}px`;
  tip.hidden = false;
  tip.textContent = control.live ? (control.hint || control.name) : `${control.name} · not wired`;
  tip.style.left = `${canvas.offsetLeft + event.offsetX + 14}px`;
  tip.style.top = `${canvas.offsetTop + event.offsetY + 14}px`;
  canvas.style.cursor = control.live ? "pointer" : "not-allowed";
}

function ripple(event, button) {
  const el = document.createElement("span");
  el.className = button === "right" ? "ripple right" : "ripple";
  el.style.left = `${canvas.offsetLeft + event.offsetX}px`;
  el.style.top = `${canvas.offsetTop + event.offsetY}px`;
  canvas.parentElement.appendChild(el);
  setTimeout(() => el.remove(), 600);
}

function describeClick(result, button) {
  const where = result.control || `${result.x},${result.y}`;
  const what = result.taken ? `taken by area ${result.area}` : result.on_gauge ? "no area takes it" : "off the gauge";
  $("last-click").textContent = `${where} · ${button} → ${what}`;
}

async function clickAt(event, button) {
  event.preventDefault();
  if (!info) return;
  ripple(event, button);
  const result = await post("/api/click", {
    x: event.offsetX, y: event.offsetY, size: canvas.clientWidth, button,
  });
  if (result) describeClick(result, button);
  refreshState();
}

canvas.addEventListener("click", (e) => clickAt(e, "left"));
canvas.addEventListener("contextmenu", (e) => clickAt(e, "right"));
canvas.addEventListener("mousemove", (e) => info && showHover(controlAt(designPoint(e)), e));
canvas.addEventListener("mouseleave", () => showHover(null));

// ---------------------------------------------------------------- inputs the state fills

function busy(el) {
  return document.activeElement === el || performance.now() - (el.touched ?? -Infinity) < USER_HOLD_MS;
}

function touch(el) {
  el.touched = performance.now();
}

function fill(el, value) {
  if (!busy(el) && String(el.value) !== String(value)) el.value = value;
}

// ---------------------------------------------------------------- the flight

async function fly(request) {
  const reply = await post("/api/fly", request);
  refreshState();
  return reply;
}

for (const button of document.querySelectorAll("[data-command]")) {
  button.addEventListener("click", () => fly({ command: button.dataset.command }));
}
for (const input of document.querySelectorAll("[data-fly]")) {
  input.addEventListener("input", () => touch(input));
  input.addEventListener("change", () => {
    touch(input);
    const value = Number(input.value);
    const good = input.value !== "" && Number.isFinite(value);
    input.classList.toggle("bad", !good);
    // A box of type number holds nothing for a text it cannot read: say so rather than drop it.
    if (good) fly({ [input.dataset.fly]: value });
    else toast(`${input.dataset.fly} takes a number from ${input.min} to ${input.max}`);
  });
}
for (const select of document.querySelectorAll("[data-tune]")) {
  select.addEventListener("change", () => {
    touch(select);
    fly({ [select.dataset.tune]: select.value });
  });
}
for (const id of ["wind-from", "wind-knots"]) {
  $(id).addEventListener("input", () => touch($(id)));
  $(id).addEventListener("change", () => {
    touch($(id));
    fly({ wind: { from: Number($("wind-from").value), knots: Number($("wind-knots").value) } });
  });
}
$("gps-plan").addEventListener("input", () => touch($("gps-plan")));
const loadPlan = () => {
  touch($("gps-plan"));
  fly({ gps: $("gps-plan").value.split(/[\s,]+/).filter(Boolean).map((s) => s.toUpperCase()) });
};
$("gps-load").addEventListener("click", loadPlan);
$("gps-plan").addEventListener("keydown", (e) => { if (e.key === "Enter") loadPlan(); });
$("zoom-in").addEventListener("click", () => { mapRadius = Math.max(0, mapRadius - 1); drawWorld(); });
$("zoom-out").addEventListener("click", () => {
  mapRadius = Math.min(MAP_RADII_NM.length - 1, mapRadius + 1);
  drawWorld();
});

let tuningBuilt = false;
function buildTuning(world) {
  if (tuningBuilt) return;
  tuningBuilt = true;
  for (const select of document.querySelectorAll("[data-tune]")) {
    select.add(new Option("none", ""));
    for (const s of world.stations) {
      const adf = s.type === "ndb";
      const nav = ["vor", "vor-dme", "dme", "loc", "ils"].includes(s.type);
      if ((select.dataset.receiver === "adf" && adf) || (select.dataset.receiver === "nav" && nav)) {
        select.add(new Option(`${s.ident} (${s.type})`, s.ident));
      }
    }
  }
}

function showFlight(world) {
  $("no-world").hidden = !!world;
  $("card-flight").hidden = !world;
  if (!world) return;
  buildTuning(world);
  const a = world.aircraft;
  for (const button of document.querySelectorAll("[data-command]")) {
    button.classList.toggle("on", button.dataset.command === a.command);
  }
  fill($("fly-heading"), Math.round(a.command === "heading" ? a.commanded_heading : a.heading));
  fill($("fly-speed"), Math.round(a.speed));
  fill($("fly-altitude"), Math.round(a.altitude));
  fill($("tune-nav1"), world.radios.nav1);
  fill($("tune-nav2"), world.radios.nav2);
  fill($("tune-adf"), world.radios.adf);
  fill($("wind-from"), Math.round(world.wind.from));
  fill($("wind-knots"), Math.round(world.wind.knots));
  fill($("gps-plan"), world.plan.waypoints.join(" "));
  $("aircraft-line").textContent =
    `${a.lat.toFixed(4)} ${a.lon.toFixed(4)} · ${Math.round(a.altitude)} ft · hdg ${a.heading.toFixed(1)}° ` +
    `· trk ${a.track.toFixed(1)}° · GS ${a.ground_speed.toFixed(0)} kt`;
}

function drawWorld() {
  $("map-scale").textContent = `${MAP_RADII_NM[mapRadius]} nm to the edge`;
  drawMap($("map"), state && state.world, MAP_RADII_NM[mapRadius]);
}

// ---------------------------------------------------------------- the variables

const variableRows = new Map();   // name -> { value, input, release }

function showValue(v) {
  if (v === null) return "—";
  if (typeof v === "string") return v;   // non-finite numbers come as "nan", "inf", "-inf"
  if (Number.isInteger(v)) return String(v);
  return String(Math.round(v * 1000) / 1000);
}

function buildVariables() {
  const table = $("variables");
  for (const v of info.variables) {
    const row = table.insertRow();
    row.dataset.name = v.name;
    const name = row.insertCell();
    name.className = "name";
    name.textContent = v.name;
    name.title = `${v.name}: token ${v.token} · ${v.kind} · ${v.unit} · written by the ${v.source}`;
    const value = row.insertCell();
    value.className = "value mono";
    const cell = row.insertCell();
    const input = document.createElement("input");
    input.type = "text";
    input.spellcheck = false;
    input.placeholder = v.kind === "text" ? "text" : v.kind === "numeric" ? "number" : "0 … 2³²−1";
    input.title = v.kind === "text" ? `any text up to ${info.longest_text} bytes`
      : v.kind === "numeric" ? "any number, also nan, inf, -inf" : "a whole number from 0 to 4294967295, decimal or 0x hexadecimal";
    input.maxLength = info.longest_text;
    input.setAttribute("aria-label", `set ${v.name}`);
    cell.append(input);
    const actions = row.insertCell();
    const release = document.createElement("button");
    release.className = "btn small release";
    release.textContent = "release";
    release.title = "Give the variable back to the world";
    actions.append(release);
    input.addEventListener("keydown", async (e) => {
      if (e.key !== "Enter") return;
      // Values go as the text typed: the server converts it for the variable's kind, the same way
      // it converts a scenario's values, so NaN, infinities and any integer go through.
      const hold = v.source === "world";
      const reply = await post("/api/set", { name: v.name, value: input.value, hold });
      input.classList.toggle("bad", !reply);
      if (reply) input.value = "";
      refreshState();
    });
    release.addEventListener("click", async () => {
      await post("/api/release", { name: v.name });
      refreshState();
    });
    variableRows.set(v.name, { row, value, release });
  }
}

function showVariables(s) {
  for (const [name, r] of variableRows) {
    r.value.textContent = showValue(s.variables[name]);
    r.value.title = r.value.textContent;
    const held = Object.prototype.hasOwnProperty.call(s.holds, name);
    r.row.classList.toggle("held", held);
    r.release.hidden = !held;
  }
}

// ---------------------------------------------------------------- the state

function showReadouts(readouts) {
  const table = $("readouts");
  if (table.rows.length !== readouts.length) {
    table.replaceChildren();
    for (const r of readouts) {
      const row = table.insertRow();
      const label = row.insertCell();
      label.className = "label";
      label.textContent = r.name;
      row.insertCell();
    }
  }
  readouts.forEach((r, i) => {
    const cell = table.rows[i].cells[1];
    // white-space: pre keeps the padding spaces the gauge writes; an empty text keeps its row.
    cell.textContent = r.text === "" ? " " : r.text;
    cell.title = r.text;
    cell.className = "text";
    cell.style.color = r.drawn === false ? "" : r.colour;
  });
}

function showList(list, items, render, emptyText) {
  list.replaceChildren();
  if (items.length === 0) {
    const li = document.createElement("li");
    li.className = "empty";
    li.textContent = emptyText;
    list.appendChild(li);
    return;
  }
  for (const item of items.slice().reverse()) {
    const li = document.createElement("li");
    render(li, item);
    list.appendChild(li);
  }
}

function span(className, text) {
  const el = document.createElement("span");
  el.className = className;
  el.textContent = text;
  return el;
}

let lastKeyCount = -1;
let lastNotes = "";
let lastModuleStatus = "";

function showModule(m) {
  const chip = $("module-state");
  chip.textContent = m.failed ? "module: old one runs" : m.reloads ? `module reloaded ×${m.reloads}` : "module";
  chip.className = `chip chip-module ${m.failed ? "chip-off" : m.reloads ? "chip-fresh" : ""}`;
  chip.title = `${m.file}${m.watched ? " (reloads when it changes)" : ""}`;
  if (m.status && m.status !== lastModuleStatus) {
    lastModuleStatus = m.status;
    const banner = $("banner");
    banner.textContent = m.status;
    banner.className = `banner ${m.failed ? "banner-bad" : "banner-good"}`;
    banner.hidden = false;
    if (!m.failed) setTimeout(() => { if (banner.textContent === m.status) banner.hidden = true; }, 6000);
  }
}

function showScenario(sc) {
  $("scenario").hidden = !sc;
  if (!sc) return;
  $("scenario-title").textContent = sc.title;
  const seek = $("scenario-seek");
  seek.max = sc.duration;
  fill(seek, sc.seconds);
  $("scenario-time").textContent = sc.playing ? `${sc.seconds.toFixed(1)} / ${sc.duration.toFixed(0)} s` : "ended";
  const note = $("scenario-note");
  note.hidden = sc.note === null;
  if (sc.note !== null) {
    note.textContent = sc.note;
    note.title = `note at ${sc.note_at.toFixed(1)} s: ${sc.note}`;
  }
}

function showIndicators(s) {
  const source = $("ann-source");
  source.textContent = s.annunciator.name || "none";
  source.className = `ann-value ${s.annunciator.name && s.annunciator.drawn ? "" : "off"}`;
  const toFrom = $("ann-tofrom");
  toFrom.textContent = s.to_from || "none";
  toFrom.className = `ann-value ${s.to_from ? "" : "off"}`;
  const cross = $("ann-cross");
  cross.textContent = s.failure_cross ? "NO SIGNAL" : "clear";
  cross.className = `ann-value ${s.failure_cross ? "alarm" : "off"}`;
  for (const key of info.failures) {
    const box = $(`failure-${key}`);
    if (box && !busy(box)) box.checked = s.failures.includes(key);
  }
}

function showLogs(s) {
  if (s.key_event_count !== lastKeyCount) {
    lastKeyCount = s.key_event_count;
    $("key-count").textContent = s.key_event_count ? `${s.key_event_count} sent` : "";
    showList($("key-events"), s.key_events, (li, e) => {
      li.append(span("when", `t ${Math.trunc(e.tick)}`),
        span("what", e.name || `0x${e.id.toString(16)}`),
        span("value", e.name === "HeadingBugSet" ? String(e.value) : ""));
    }, "none yet: click SYNC or a knob");
  }
  const notes = JSON.stringify(s.notes);
  if (notes !== lastNotes) {
    lastNotes = notes;
    showList($("notes"), s.notes, (li, note) => li.append(span("what", note)), "nothing yet");
  }
}

// The stations never change and the trail only grows: after the first state the page asks for
// the trail points it lacks and no stations, and keeps both here.
const held = { stations: null, trail: [], trailEnd: 0, epoch: null };
function stateQuery() {
  if (!held.stations) return "";
  return `?trail_from=${held.trailEnd}&epoch=${held.epoch}&stations=0`;
}
function mergeWorld(w) {
  if (!w) return;
  if (w.stations) held.stations = w.stations;
  w.stations = held.stations;
  if (w.trail_epoch !== held.epoch || w.trail_start > held.trailEnd) held.trail = [];
  held.trail.push(...w.trail);
  held.trail.splice(0, Math.max(0, held.trail.length - info.trail_length));
  held.trailEnd = w.trail_end;
  held.epoch = w.trail_epoch;
  w.trail = held.trail;
}

function showState(s) {
  mergeWorld(s.world);
  state = s;
  $("tick").textContent = Math.trunc(s.tick);
  $("passes").textContent = s.passes;
  const run = $("run-state");
  run.textContent = s.paused ? "PAUSED" : "RUN";
  run.className = `chip ${s.paused ? "chip-pause" : "chip-run"}`;
  $("pause").textContent = s.paused ? "Run" : "Pause";
  $("pause").classList.toggle("on", s.paused);
  $("step").disabled = !s.paused;
  $("step-second").disabled = !s.paused;
  showScenario(s.scenario);
  showModule(s.module);
  showFlight(s.world);
  drawWorld();
  showVariables(s);
  showReadouts(s.readouts);
  showIndicators(s);
  showLogs(s);
}

let stateTimer = 0;
async function refreshState() {
  clearTimeout(stateTimer);
  try {
    const response = await fetch(`/api/state${stateQuery()}`, { cache: "no-store" });
    if (response.ok) {
      showState(await response.json());
    } else {
      const reply = await response.json().catch(() => ({}));
      $("run-state").textContent = "NO MODULE";
      $("run-state").className = "chip chip-off";
      if (reply.error) toast(reply.error);
    }
  } catch (e) {
    $("run-state").textContent = "OFFLINE";
    $("run-state").className = "chip chip-off";
  }
  showFps();
  stateTimer = setTimeout(refreshState, STATE_PERIOD_MS);
}

// ---------------------------------------------------------------- the bar, failures, reference

$("pause").addEventListener("click", async () => {
  if (state) await post("/api/pause", { paused: !state.paused });
  refreshState();
});
// Step: one pass; Step 1 s (or Shift+.): a second's passes at once.
async function step(ticks) {
  await post("/api/step", { ticks });
  refreshState();
}
$("step").addEventListener("click", () => step(1));
$("step-second").addEventListener("click", () => step(Math.min(info.max_step, info.ticks_per_second)));
$("reset").addEventListener("click", async () => {
  await post("/api/reset", {});
  lastKeyCount = -1;
  lastNotes = "";
  refreshState();
});
$("release-all").addEventListener("click", async () => {
  await post("/api/release", { all: true });
  refreshState();
});
$("scenario-seek").addEventListener("input", () => touch($("scenario-seek")));
$("scenario-seek").addEventListener("change", async () => {
  touch($("scenario-seek"));
  await post("/api/seek", { seconds: Number($("scenario-seek").value) });
  refreshState();
});
document.addEventListener("keydown", (e) => {
  if (e.target.closest("input, select, textarea")) return;
  if (e.key === " ") {
    e.preventDefault();
    $("pause").click();
  } else if (e.key === "." && state && state.paused) {
    $("step").click();
  } else if (e.key === ">" && state && state.paused) {
    $("step-second").click();
  }
});

function buildFailures() {
  const box = $("failures");
  for (const key of info.failures) {
    const label = document.createElement("label");
    label.className = "switch";
    const input = document.createElement("input");
    input.type = "checkbox";
    input.id = `failure-${key}`;
    const track = document.createElement("span");
    track.className = "slider-track";
    const effect = info.failure_effects[String(key)];
    label.title = effect ? `takes ${effect.blanks.join(", ")} off the display` : "";
    label.append(input, track, effect
      ? `Failure ${key}: blanks ${effect.blanks.length} of ${effect.of} elements`
      : `Failure ${key}`);
    box.append(label);
    input.addEventListener("change", async () => {
      touch(input);
      await post("/api/failure", { key, active: input.checked });
      refreshState();
    });
  }
  box.append(span("muted", "each darkens the display"));
}

async function showReference() {
  const dialog = $("reference");
  if (!$("reference-variables").rows.length) {
    const reference = await (await fetch("/api/reference")).json();
    const table = $("reference-variables");
    const head = table.createTHead().insertRow();
    for (const title of ["Name", "Token", "Kind", "Unit", "Sign and reading", "The world writes", "Without a signal"]) {
      const th = document.createElement("th");
      th.textContent = title;
      head.append(th);
    }
    const body = table.createTBody();
    for (const v of reference.variables) {
      const row = body.insertRow();
      for (const text of [v.name, v.token, v.kind, v.unit, v.sign, v.world_range, v.no_signal]) {
        row.insertCell().textContent = text;
      }
    }
    for (const c of reference.conventions) {
      const li = document.createElement("li");
      li.append(span("what", c.what), `: ${c.why}.`);
      $("reference-conventions").append(li);
    }
  }
  dialog.showModal();
}
$("show-reference").addEventListener("click", showReference);

async function start() {
  try {
    info = await (await fetch("/api/info")).json();
  } catch (e) {
    $("offline").hidden = false;
    setTimeout(start, 1000);
    return;
  }
  buildFailures();
  buildVariables();
  fitGauge();
  window.addEventListener("resize", () => { fitGauge(); drawWorld(); });
  frameLoop();
  refreshState();
}

start();
