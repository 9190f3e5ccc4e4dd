// The bench page's behaviour: draws the gauge about ten times a second, sends clicks and settings to the bench server and follows its state; loaded by web/index.html.
"use strict";

const FRAME_PERIOD_MS = 100;
const STATE_PERIOD_MS = 150;
const SLIDER_SEND_MS = 50;      // a dragged slider sends at most this often
const USER_HOLD_MS = 1500;      // an input the user just touched is not overwritten by the state
const RAD_PER_DEG = 1 / 57.29578;

// The controls beside the gauge, one card a receiver, in one of the two stacks of cards. Each row
// names the variable it sets.
const PANELS = [
  {
    title: "Heading",
    stack: "a",
    rows: [
      { name: "Heading", label: "Heading", type: "slider", min: 0, max: 359.9, step: 0.1, unit: "°" },
      { name: "HeadingBug", label: "Heading bug", type: "slider", min: 0, max: 359, step: 1, unit: "°" },
    ],
  },
  {
    title: "NAV1",
    stack: "b",
    rows: navRows(1),
  },
  {
    title: "NAV2",
    stack: "b",
    rows: navRows(2),
  },
  {
    title: "ADF",
    stack: "a",
    rows: [
      { name: "AdfSignal", label: "Received", type: "toggle" },
      { name: "AdfRelBearing", label: "Rel. bearing", type: "slider", min: 0, max: 359, step: 1, unit: "°" },
    ],
  },
  {
    title: "GPS",
    stack: "b",
    rows: [
      { name: "GpsWaypointIdent", label: "Waypoint", type: "text" },
      { name: "GpsCrossTrack", label: "Cross-track", type: "slider", min: -12000, max: 12000, step: 10, unit: "m",
        hint: (v) => `${(v * 0.00054).toFixed(2)} nm` },
      { name: "GpsWaypointDistance", label: "Distance", type: "slider", min: 0, max: 250000, step: 100, unit: "m",
        hint: (v) => `${(v * 0.00054).toFixed(1)} nm` },
      { name: "GpsWaypointBearingDeg", label: "Bearing", type: "slider", min: 0, max: 359, step: 1, unit: "°",
        also: (v) => ({ name: "GpsWaypointBearing", value: v * RAD_PER_DEG }),
        hint: () => "in degrees and radians" },
      { name: "GpsGroundSpeed", label: "Ground speed", type: "slider", min: 0, max: 160, step: 0.1, unit: "m/s",
        hint: (v) => `${(v * 1.944).toFixed(0)} kt` },
    ],
  },
];

function navRows(n) {
  return [
    { name: `Nav${n}Code`, label: "Station", type: "select",
      options: [[0, "VOR"], [0x80, "LOC"], [0xc0, "ILS"]] },
    { name: `Nav${n}Signal`, label: "Received", type: "toggle" },
    { name: `Nav${n}Ident`, label: "Ident", type: "text" },
    { name: `Nav${n}Course`, label: "Course", type: "slider", min: 0, max: 359, step: 1, unit: "°" },
    { name: `Nav${n}Deviation`, label: "Deviation", type: "slider", min: -127, max: 127, step: 1, unit: "" },
    { name: `Nav${n}GlideFlag`, label: "Glideslope", type: "toggle" },
    { name: `Nav${n}GlideDeviation`, label: "Glide dev.", type: "slider", min: -127, max: 127, step: 1, unit: "" },
    { name: `Nav${n}ToFrom`, label: "TO/FROM", type: "select", options: [[0, "none"], [1, "TO"], [2, "FROM"]] },
    { name: `Nav${n}RelBearing`, label: "Rel. bearing", type: "slider", min: 0, max: 359, step: 1, unit: "°" },
    { name: `Nav${n}DmeDistance`, label: "DME", type: "dme", min: 0, max: 150, step: 0.1, unit: "nm" },
  ];
}

// Readout colours as the gauge paints them.
const READOUT_COLOURS = {
  HeadingBugReadout: "cyan",
  Bearing1Label: "cyan",
  Bearing1Readout: "cyan",
  Bearing1DistanceReadout: "cyan",
  Bearing2Label: "magenta",
  Bearing2Readout: "magenta",
};

const $ = (id) => document.getElementById(id);
let info = null;
let state = null;
const bindings = [];     // { row, apply(state) }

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

function setVariable(name, value) {
  return post("/api/set", { name, value });
}

// ---------------------------------------------------------------- the gauge

const canvas = $("gauge");
const ctx = canvas.getContext("2d");

function frameSize() {
  const ratio = Math.min(window.devicePixelRatio || 1, 2);
  return Math.round(canvas.clientWidth * ratio);
}

async function frameLoop() {
  const started = performance.now();
  try {
    const size = frameSize();
    const response = await fetch(`/frame.png?size=${size}`, { cache: "no-store" });
    if (!response.ok) throw new Error(String(response.status));
    const bitmap = await createImageBitmap(await response.blob());
    if (canvas.width !== size) {
      canvas.width = size;
      canvas.height = size;
    }
    ctx.drawImage(bitmap, 0, 0, size, size);
    bitmap.close();
    $("offline").hidden = true;
  } catch (e) {
    console.warn("frame:", e);
    $("offline").hidden = false;
  }
  const wait = Math.max(10, FRAME_PERIOD_MS - (performance.now() - started));
  setTimeout(frameLoop, $("offline").hidden ? wait : 1000);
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
  const offset = canvas.offsetLeft;
  box.hidden = false;
  box.classList.toggle("dead", !control.live);
  box.style.left = `${offset + control.x * scale - 2}px`;
  box.style.top = `${canvas.offsetTop + control.y * scale - 2}px`;
  box.style.width = `${control.width * scale + 4}px`;
  box.style.height = `${control.height * scale + 4}px`;
  tip.hidden = false;
  tip.textContent = control.live ? `${control.name} · left / right click` : `${control.name} · not wired`;
  tip.style.left = `${offset + event.offsetX + 14}px`;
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

// ---------------------------------------------------------------- the controls

function busy(el) {
  return document.activeElement === el || performance.now() - (el.touched || 0) < USER_HOLD_MS;
}

function touch(el) {
  el.touched = performance.now();
}

function formatNumber(value, step) {
  const decimals = step < 1 ? String(step).split(".")[1].length : 0;
  return Number(value).toFixed(decimals);
}

// A slider, its number box and an optional hint below them.
function sliderRow(row, container) {
  const range = document.createElement("input");
  range.type = "range";
  range.min = row.min;
  range.max = row.max;
  range.step = row.step;
  const number = document.createElement("input");
  number.type = "number";
  number.step = row.step;
  number.title = row.unit ? `${row.name} (${row.unit})` : row.name;
  container.append(range, number);
  let hint = null;
  if (row.hint) {
    hint = document.createElement("div");
    hint.className = "hint";
    container.parentElement.appendChild(hint);
  }
  const showHint = (v) => { if (hint) hint.textContent = row.hint(Number(v)); };

  let timer = 0;
  let lastSent = 0;
  const send = async (value) => {
    lastSent = performance.now();
    const reply = await setVariable(row.name, Number(value));
    number.classList.toggle("bad", !reply);
    if (reply && row.also) {
      const extra = row.also(Number(value));
      await setVariable(extra.name, extra.value);
    }
  };
  range.addEventListener("input", () => {
    touch(range);
    number.value = formatNumber(range.value, row.step);
    showHint(range.value);
    clearTimeout(timer);
    const since = performance.now() - lastSent;
    if (since >= SLIDER_SEND_MS) send(range.value);
    else timer = setTimeout(() => send(range.value), SLIDER_SEND_MS - since);
  });
  number.addEventListener("input", () => touch(number));
  number.addEventListener("change", () => {
    touch(number);
    if (number.value === "" || !Number.isFinite(Number(number.value))) {
      number.classList.add("bad");
      return;
    }
    range.value = number.value;
    showHint(number.value);
    send(number.value);
  });
  return (v) => {
    if (busy(range) || busy(number)) return;
    range.value = v;
    number.value = formatNumber(v, row.step);
    number.classList.remove("bad");
    showHint(v);
  };
}

function toggleRow(row, container) {
  const label = document.createElement("label");
  label.className = "switch";
  const box = document.createElement("input");
  box.type = "checkbox";
  const track = document.createElement("span");
  track.className = "slider-track";
  const text = document.createElement("span");
  text.className = "muted";
  label.append(box, track, text);
  container.append(label);
  box.addEventListener("change", () => {
    touch(box);
    setVariable(row.name, box.checked ? 1 : 0);
  });
  return (v) => {
    if (busy(box)) return;
    box.checked = v > 0;
    text.textContent = v > 0 ? (v === 1 ? "on" : `on (${v})`) : "off";
  };
}

function selectRow(row, container) {
  const select = document.createElement("select");
  for (const [value, text] of row.options) {
    select.add(new Option(text, value));
  }
  const other = new Option("", "");
  other.hidden = true;
  select.add(other);
  container.append(select);
  select.addEventListener("change", () => {
    touch(select);
    if (select.value !== "") setVariable(row.name, Number(select.value));
  });
  return (v) => {
    if (busy(select)) return;
    const known = row.options.some(([value]) => value === v);
    other.hidden = known;
    other.value = known ? "" : String(v);
    other.text = `other (0x${v.toString(16)})`;
    select.value = String(v);
  };
}

function textRow(row, container) {
  const input = document.createElement("input");
  input.type = "text";
  input.maxLength = info ? info.longest_text : 64;
  input.spellcheck = false;
  input.placeholder = "—";
  container.append(input);
  input.addEventListener("input", () => touch(input));
  input.addEventListener("change", async () => {
    touch(input);
    const reply = await setVariable(row.name, input.value.toUpperCase());
    input.classList.toggle("bad", !reply);
  });
  return (v) => {
    if (busy(input)) return;
    input.value = v === null ? "" : v;
  };
}

// A distance slider with a switch: off sends -1, the host's "no DME".
function dmeRow(row, container) {
  const label = document.createElement("label");
  label.className = "switch";
  label.title = "DME received";
  const box = document.createElement("input");
  box.type = "checkbox";
  const track = document.createElement("span");
  track.className = "slider-track";
  label.append(box, track);
  container.append(label);
  const applySlider = sliderRow(row, container);
  const [range, number] = container.querySelectorAll("input[type=range], input[type=number]");
  box.addEventListener("change", () => {
    touch(box);
    setVariable(row.name, box.checked ? Math.max(0, Number(range.value)) : -1);
  });
  return (v) => {
    const has = v !== -1;
    if (!busy(box)) box.checked = has;
    range.disabled = !has;
    number.disabled = !has;
    if (has) applySlider(v);
    else if (!busy(number)) number.value = "";
  };
}

const ROW_BUILDERS = { slider: sliderRow, toggle: toggleRow, select: selectRow, text: textRow, dme: dmeRow };

function buildPanels() {
  for (const panel of PANELS) {
    const card = document.createElement("div");
    card.className = "card";
    const title = document.createElement("h2");
    title.textContent = panel.title;
    card.appendChild(title);
    for (const row of panel.rows) {
      const line = document.createElement("div");
      line.className = "row";
      const name = document.createElement("label");
      name.className = "name";
      name.textContent = row.label;
      name.title = row.unit ? `${row.name} (${row.unit})` : row.name;
      const wide = document.createElement("div");
      wide.className = "wide";
      line.append(name, wide);
      card.appendChild(line);
      const apply = ROW_BUILDERS[row.type](row, wide);
      bindings.push({ row, apply });
    }
    $(`panels-${panel.stack}`).appendChild(card);
  }
}

// ---------------------------------------------------------------- the state

function showReadouts(readouts, dark) {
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
    cell.className = `text ${dark ? "dark" : READOUT_COLOURS[r.name] || ""}`;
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

function showState(s) {
  state = s;
  $("tick").textContent = Math.trunc(s.tick);
  $("passes").textContent = s.passes;
  const run = $("run-state");
  run.textContent = s.paused ? "PAUSED" : "RUN";
  run.className = `chip ${s.paused ? "chip-pause" : "chip-run"}`;
  $("pause").textContent = s.paused ? "Run" : "Pause";
  $("pause").classList.toggle("on", s.paused);
  $("step").disabled = !s.paused;

  if (s.scenario) {
    $("scenario").hidden = false;
    $("scenario-title").textContent = s.scenario.title;
    const fraction = s.scenario.duration > 0 ? Math.min(1, s.scenario.seconds / s.scenario.duration) : 1;
    $("scenario-bar").style.width = `${(fraction * 100).toFixed(1)}%`;
    $("scenario-time").textContent = s.scenario.playing
      ? `${s.scenario.seconds.toFixed(1)} / ${s.scenario.duration.toFixed(0)} s`
      : "ended";
  }

  for (const { row, apply } of bindings) {
    const value = s.variables[row.name];
    if (value !== undefined) apply(value);
  }

  const dark = s.failures.length > 0;
  showReadouts(s.readouts, dark);
  const source = $("ann-source");
  source.textContent = s.annunciator.name || "none";
  source.className = `ann-value ${s.annunciator.name && s.annunciator.drawn ? "" : "off"}`;
  const toFrom = $("ann-tofrom");
  toFrom.textContent = s.to_from || "none";
  toFrom.className = `ann-value ${s.to_from && !dark ? "" : "off"}`;
  const cross = $("ann-cross");
  cross.textContent = s.failure_cross ? "NO SIGNAL" : "clear";
  cross.className = `ann-value ${s.failure_cross ? "alarm" : "off"}`;

  for (const key of info.failures) {
    const box = $(`failure-${key}`);
    if (!busy(box)) box.checked = s.failures.includes(key);
  }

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
  if (s.scenario && notes !== lastNotes) {
    lastNotes = notes;
    $("card-notes").hidden = false;
    showList($("notes"), s.notes, (li, note) => li.append(span("what", note)), "nothing yet");
  }
}

let stateTimer = 0;
async function refreshState() {
  clearTimeout(stateTimer);
  try {
    const response = await fetch("/api/state", { cache: "no-store" });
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
  stateTimer = setTimeout(refreshState, STATE_PERIOD_MS);
}

// ---------------------------------------------------------------- the bar and the bezel card

$("pause").addEventListener("click", async () => {
  if (state) await post("/api/pause", { paused: !state.paused });
  refreshState();
});
$("step").addEventListener("click", async () => {
  await post("/api/step", { ticks: 1 });
  refreshState();
});
$("reset").addEventListener("click", async () => {
  await post("/api/reset", {});
  lastKeyCount = -1;
  lastNotes = "";
  refreshState();
});
for (const button of document.querySelectorAll("[data-control]")) {
  button.addEventListener("click", async () => {
    const result = await post("/api/click", { control: button.dataset.control, button: button.dataset.button });
    if (result) describeClick(result, button.dataset.button);
    refreshState();
  });
}
for (const box of document.querySelectorAll("[data-failure]")) {
  box.addEventListener("change", async () => {
    touch(box);
    await post("/api/failure", { key: Number(box.dataset.failure), active: box.checked });
    refreshState();
  });
}
document.addEventListener("keydown", (e) => {
  if (e.target.closest("input, select, textarea")) return;
  if (e.key === " ") {
    e.preventDefault();
    $("pause").click();
  } else if (e.key === "." && state && state.paused) {
    $("step").click();
  }
});

async function start() {
  try {
    info = await (await fetch("/api/info")).json();
  } catch (e) {
    $("offline").hidden = false;
    setTimeout(start, 1000);
    return;
  }
  buildPanels();
  frameLoop();
  refreshState();
}

start();
