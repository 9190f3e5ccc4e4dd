// The page's one view: render(store) puts the state on the page, and the page's events become the
// actions it is given. The only module that reads or writes the document (with map.js, which it
// calls to draw the map); it never talks to the server. Each part is redrawn only when the part of
// the state it shows is a new object: the store shares whatever did not change.
import { drawMap } from "./map.js";
import { MAP_RADII_NM, fps, runState, stationsFor } from "./store.js";

const USER_HOLD_MS = 1500;      // an input the user just touched is not overwritten by the state
const MESSAGE_MS = 4000;
const BANNER_MS = 6000;         // a good reload's banner; a failed one stays

// actions: click, fly, set, release, pause, step, reset, seek, failure, zoom, reference, resized
// (see main.js).
export function createView(doc, actions) {
  const $ = (id) => doc.getElementById(id);
  const canvas = $("gauge");
  const gauge = canvas.getContext("2d");
  let shown = null;             // the store last rendered
  let drawnFrame = null;        // the frame on the canvas
  const variableRows = new Map();   // name -> { row, value, release }
  const touched = new WeakMap();    // input -> when the user last touched it
  const timers = { message: 0, banner: 0 };
  let bannerFor = "";           // what the banner shows: a reload's status or a refusal

  // -------------------------------------------------------------- inputs the state fills

  const busy = (el) => doc.activeElement === el || performance.now() - (touched.get(el) ?? -Infinity) < USER_HOLD_MS;
  const touch = (el) => touched.set(el, performance.now());
  const fill = (el, value) => {
    if (!busy(el) && String(el.value) !== String(value)) el.value = value;
  };
  const span = (className, text) => {
    const el = doc.createElement("span");
    el.className = className;
    el.textContent = text;
    return el;
  };

  // -------------------------------------------------------------- the gauge

  // The gauge as large as its column and the window allow, square; its size in CSS pixels and the
  // screen's ratio go to the store, which picks the frame's size from them.
  function fitGauge() {
    const info = shown && shown.info;
    if (!info) return;
    const frame = $("gauge-frame");
    const top = frame.getBoundingClientRect().top + window.scrollY;
    const room = Math.max(240, window.innerHeight - top - 48);
    const side = Math.floor(Math.min(frame.parentElement.clientWidth - 18, room, info.largest_gauge));
    canvas.style.width = `${side}px`;
    canvas.style.height = `${side}px`;
    actions.resized(canvas.clientWidth, window.devicePixelRatio || 1);
  }

  function drawFrame(frame) {
    if (canvas.width !== frame.size) {
      canvas.width = frame.size;
      canvas.height = frame.size;
    }
    gauge.drawImage(frame.image, 0, 0, frame.size, frame.size);
    // The frame it replaces is no longer in the store: its memory goes now rather than at the
    // next collection.
    if (drawnFrame && drawnFrame.image.close) drawnFrame.image.close();
    drawnFrame = frame;
  }

  const designScale = () => shown.info.design_size / canvas.clientWidth;
  const controlAt = (x, y) => shown.info.controls.find((c) =>
    x >= c.x && y >= c.y && x < c.x + c.width && y < c.y + c.height) || null;

  function showHover(control, event) {
    const box = $("hover-box");
    const tip = $("hover-tip");
    if (!control) {
      box.hidden = true;
      tip.hidden = true;
      canvas.style.cursor = "crosshair";
      return;
    }
    const scale = 1 / designScale();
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
    const el = doc.createElement("span");
    el.className = button === "right" ? "ripple right" : "ripple";
    el.style.left = `${canvas.offsetLeft + event.offsetX}px`;
    el.style.top = `${canvas.offsetTop + event.offsetY}px`;
    canvas.parentElement.appendChild(el);
    setTimeout(() => el.remove(), 600);
  }

  function clickAt(event, button) {
    event.preventDefault();
    if (!shown || !shown.info) return;
    ripple(event, button);
    actions.click({ x: event.offsetX, y: event.offsetY, size: canvas.clientWidth, button });
  }

  // -------------------------------------------------------------- built once from the facts

  function buildFailures(info) {
    const box = $("failures");
    box.replaceChildren();
    for (const key of info.failures) {
      const label = doc.createElement("label");
      label.className = "switch";
      const input = doc.createElement("input");
      input.type = "checkbox";
      input.id = `failure-${key}`;
      const track = span("slider-track", "");
      const effect = info.failure_effects[String(key)];
      label.title = effect ? `takes ${effect.blanks.join(", ")} off the display` : "";
      label.append(input, track, effect
        ? `Failure ${key}: blanks ${effect.blanks.length} of ${effect.of} elements`
        : `Failure ${key}`);
      box.append(label);
      input.addEventListener("change", () => {
        touch(input);
        actions.failure(key, input.checked);
      });
    }
    box.append(span("muted", "each darkens the display"));
  }

  function buildVariables(info) {
    const table = $("variables");
    table.replaceChildren();
    variableRows.clear();
    for (const v of info.variables) {
      const row = table.insertRow();
      row.dataset.name = v.name;
      const name = row.insertCell();
      name.className = "name";
      name.textContent = v.name;
      name.title = `${v.name}: token ${v.token} · ${v.kind} · ${v.unit} · written by the ${v.source}`;
      const value = row.insertCell();
      value.className = "value mono";
      const input = doc.createElement("input");
      input.type = "text";
      input.spellcheck = false;
      input.placeholder = v.kind === "text" ? "text" : v.kind === "numeric" ? "number" : "0 … 2³²−1";
      input.title = v.takes;
      input.maxLength = info.longest_text;
      input.setAttribute("aria-label", `set ${v.name}`);
      row.insertCell().append(input);
      const release = doc.createElement("button");
      release.className = "btn small release";
      release.textContent = "release";
      release.title = "Give the variable back to the world";
      row.insertCell().append(release);
      input.addEventListener("keydown", async (e) => {
        if (e.key !== "Enter") return;
        // Values go as the text typed: the server converts it for the variable's kind, the same
        // way it converts a scenario's values, so NaN, infinities and any integer go through. A
        // variable the world writes is held until released.
        const ok = await actions.set(v.name, input.value, v.source === "world");
        input.classList.toggle("bad", !ok);
        if (ok) input.value = "";
      });
      release.addEventListener("click", () => actions.release({ name: v.name }));
      variableRows.set(v.name, { row, value, release });
    }
  }

  // The flight boxes' limits, as the server keeps them.
  function boundBoxes(info) {
    for (const input of doc.querySelectorAll("[data-bound]")) {
      const bound = input.dataset.bound.split(".").reduce((o, key) => o && o[key], info.flight_bounds);
      if (!bound) continue;
      input.min = bound.lowest;
      input.max = bound.highest;
      if (input.dataset.hint === undefined) input.dataset.hint = input.title;
      const hint = input.dataset.hint;
      input.title = `${hint ? `${hint}: ` : ""}${bound.lowest} to ${bound.highest}${bound.unit}`;
    }
  }

  function buildTuning(store) {
    for (const select of doc.querySelectorAll("[data-tune]")) {
      const keep = select.value;
      select.replaceChildren(new Option("none", ""));
      for (const s of stationsFor(store, select.dataset.receiver)) {
        select.add(new Option(`${s.ident} (${s.type})`, s.ident));
      }
      select.value = keep;
    }
  }

  function showReference(reference) {
    const table = $("reference-variables");
    table.replaceChildren();
    const head = table.createTHead().insertRow();
    for (const title of ["Name", "Token", "Kind", "Unit", "Sign and reading", "The world writes", "Without a signal"]) {
      const th = doc.createElement("th");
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
    $("reference-conventions").replaceChildren(...reference.conventions.map((c) => {
      const li = doc.createElement("li");
      li.append(span("what", c.what), `: ${c.why}.`);
      return li;
    }));
  }

  // -------------------------------------------------------------- parts of the state

  function showRun(store) {
    const bench = store.bench;
    const run = $("run-state");
    const says = runState(store);
    run.textContent = says;
    run.className = `chip ${says === "PAUSED" ? "chip-pause" : says === "RUN" ? "chip-run" : "chip-off"}`;
    $("offline").hidden = !store.offline;
    if (!bench) return;
    $("tick").textContent = Math.trunc(bench.tick);
    $("passes").textContent = bench.passes;
    $("pause").textContent = bench.paused ? "Run" : "Pause";
    $("pause").classList.toggle("on", bench.paused);
    $("step").disabled = !bench.paused;
    $("step-second").disabled = !bench.paused;
  }

  function showBanner(text, bad) {
    const banner = $("banner");
    clearTimeout(timers.banner);
    bannerFor = text;
    banner.textContent = text;
    banner.className = `banner ${bad ? "banner-bad" : "banner-good"}`;
    banner.hidden = false;
    if (!bad) timers.banner = setTimeout(() => { banner.hidden = true; }, BANNER_MS);
  }

  function showModule(m, before) {
    const chip = $("module-state");
    chip.textContent = m.failed ? "module: old one runs" : m.reloads ? `module reloaded ×${m.reloads}` : "module";
    chip.className = `chip chip-module ${m.failed ? "chip-off" : m.reloads ? "chip-fresh" : ""}`;
    chip.title = `${m.file}${m.watched ? " (reloads when it changes)" : ""}`;
    if (m.status && m.status !== (before && before.status)) showBanner(m.status, m.failed);
  }

  // A refusal stays in view until the bench has a module again.
  function showRefused(refused, before) {
    if (refused !== null) showBanner(refused, true);
    else if (bannerFor === before) $("banner").hidden = true;
  }

  function showMessage(message) {
    const el = $("toast");
    el.textContent = message.text;
    el.hidden = false;
    clearTimeout(timers.message);
    timers.message = setTimeout(() => { el.hidden = true; }, MESSAGE_MS);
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

  function showFlight(world) {
    $("no-world").hidden = !!world;
    $("card-flight").hidden = !world;
    if (!world) return;
    const a = world.aircraft;
    for (const button of doc.querySelectorAll("[data-command]")) {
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

  function showMap(store) {
    const radius = MAP_RADII_NM[store.ui.mapRadius];
    $("map-scale").textContent = `${radius} nm to the edge`;
    drawMap($("map"), store.bench && store.bench.world, radius);
  }

  const showValue = (v) => {
    if (v === null || v === undefined) return "—";
    if (typeof v === "string") return v;   // non-finite numbers come as "nan", "inf", "-inf"
    if (Number.isInteger(v)) return String(v);
    return String(Math.round(v * 1000) / 1000);
  };

  function showVariables(bench) {
    for (const [name, r] of variableRows) {
      const text = showValue(bench.variables[name]);
      if (r.value.textContent !== text) {
        r.value.textContent = text;
        r.value.title = text;
      }
      const held = Object.prototype.hasOwnProperty.call(bench.holds, name);
      r.row.classList.toggle("held", held);
      r.release.hidden = !held;
    }
  }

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

  function showIndicators(bench, info) {
    const source = $("ann-source");
    source.textContent = bench.annunciator.name || "none";
    source.className = `ann-value ${bench.annunciator.name && bench.annunciator.drawn ? "" : "off"}`;
    const toFrom = $("ann-tofrom");
    toFrom.textContent = bench.to_from || "none";
    toFrom.className = `ann-value ${bench.to_from ? "" : "off"}`;
    const cross = $("ann-cross");
    cross.textContent = bench.failure_cross ? "NO SIGNAL" : "clear";
    cross.className = `ann-value ${bench.failure_cross ? "alarm" : "off"}`;
    for (const key of info.failures) {
      const box = $(`failure-${key}`);
      if (box && !busy(box)) box.checked = bench.failures.includes(key);
    }
  }

  function showList(list, items, show, emptyText) {
    if (items.length === 0) {
      const li = doc.createElement("li");
      li.className = "empty";
      li.textContent = emptyText;
      list.replaceChildren(li);
      return;
    }
    list.replaceChildren(...items.slice().reverse().map((item) => {
      const li = doc.createElement("li");
      show(li, item);
      return li;
    }));
  }

  function showKeyEvents(bench) {
    $("key-count").textContent = bench.key_event_count ? `${bench.key_event_count} sent` : "";
    showList($("key-events"), bench.key_events, (li, e) => {
      li.append(span("when", `t ${Math.trunc(e.tick)}`),
        span("what", e.name || `0x${e.id.toString(16)}`),
        span("value", e.value === null ? "" : String(e.value)));
    }, "none yet: click SYNC or a knob");
  }

  // -------------------------------------------------------------- render

  // Puts the store on the page: each part only when what it shows is not the object shown last.
  function render(store) {
    const before = shown || {};
    const was = (part) => before[part];
    const bench = store.bench;
    const old = was("bench") || {};
    shown = store;
    const facts = store.info !== was("info");
    // The inputs the state fills are filled again on the clock too: one the user left holding a
    // value the bench did not take shows the bench's again, paused or not.
    const refill = store.ui.now !== (before.ui && before.ui.now);
    if (facts && store.info) {
      buildFailures(store.info);
      buildVariables(store.info);
      boundBoxes(store.info);
      fitGauge();
    }
    if (store.offline !== was("offline") || store.refused !== was("refused") || bench !== old) showRun(store);
    if (store.refused !== was("refused")) showRefused(store.refused, was("refused"));
    if (store.ui.message && store.ui.message !== (before.ui && before.ui.message)) showMessage(store.ui.message);
    if (store.ui.lastClick !== (before.ui && before.ui.lastClick)) $("last-click").textContent = store.ui.lastClick;
    $("fps").textContent = fps(store).toFixed(1);
    if (store.ui.frame && store.ui.frame !== drawnFrame) drawFrame(store.ui.frame);
    if (store.reference && store.reference !== was("reference")) showReference(store.reference);
    if (store.reference && store.ui.referenceOpen !== (before.ui && before.ui.referenceOpen)) {
      if (!$("reference").open) $("reference").showModal();
    }
    if (bench) {
      if (bench.module !== old.module) showModule(bench.module, old.module);
      if (bench.scenario !== old.scenario || refill) showScenario(bench.scenario);
      const world = bench.world;
      const oldWorld = old.world || {};
      if (world && (world.stations !== oldWorld.stations || facts)) buildTuning(store);
      if (world !== old.world || refill) showFlight(world);
      if (world !== old.world || store.ui.mapRadius !== (before.ui && before.ui.mapRadius)) showMap(store);
      if (bench.variables !== old.variables || bench.holds !== old.holds || facts) showVariables(bench);
      if (bench.readouts !== old.readouts) showReadouts(bench.readouts);
      if (bench.annunciator !== old.annunciator || bench.to_from !== old.to_from ||
        bench.failure_cross !== old.failure_cross || bench.failures !== old.failures || facts || refill) showIndicators(bench, store.info);
      if (bench.key_events !== old.key_events || bench.key_event_count !== old.key_event_count) showKeyEvents(bench);
      if (bench.notes !== old.notes) {
        showList($("notes"), bench.notes, (li, note) => li.append(span("what", note)), "nothing yet");
      }
    }
  }

  // -------------------------------------------------------------- the page's events

  canvas.addEventListener("click", (e) => clickAt(e, "left"));
  canvas.addEventListener("contextmenu", (e) => clickAt(e, "right"));
  canvas.addEventListener("mousemove", (e) => {
    if (!shown || !shown.info) return;
    const scale = designScale();
    showHover(controlAt(e.offsetX * scale, e.offsetY * scale), e);
  });
  canvas.addEventListener("mouseleave", () => showHover(null));

  for (const button of doc.querySelectorAll("[data-command]")) {
    button.addEventListener("click", () => actions.fly({ command: button.dataset.command }));
  }
  // A box of type number holds nothing for a text it cannot read: that goes as null, and the
  // server's refusal says what the box takes, rather than the box being dropped or read as 0.
  const number = (input) => {
    const value = Number(input.value);
    const good = input.value !== "" && Number.isFinite(value);
    input.classList.toggle("bad", !good);
    return good ? value : null;
  };
  for (const input of doc.querySelectorAll("[data-fly]")) {
    input.addEventListener("input", () => touch(input));
    input.addEventListener("change", () => {
      touch(input);
      actions.fly({ [input.dataset.fly]: number(input) });
    });
  }
  for (const select of doc.querySelectorAll("[data-tune]")) {
    select.addEventListener("change", () => {
      touch(select);
      actions.fly({ [select.dataset.tune]: select.value });
    });
  }
  for (const id of ["wind-from", "wind-knots"]) {
    $(id).addEventListener("input", () => touch($(id)));
    $(id).addEventListener("change", () => {
      touch($(id));
      actions.fly({ wind: { from: number($("wind-from")), knots: number($("wind-knots")) } });
    });
  }
  $("gps-plan").addEventListener("input", () => touch($("gps-plan")));
  const loadPlan = () => {
    touch($("gps-plan"));
    actions.fly({ gps: $("gps-plan").value.split(/[\s,]+/).filter(Boolean).map((s) => s.toUpperCase()) });
  };
  $("gps-load").addEventListener("click", loadPlan);
  $("gps-plan").addEventListener("keydown", (e) => { if (e.key === "Enter") loadPlan(); });
  $("zoom-in").addEventListener("click", () => actions.zoom(true));
  $("zoom-out").addEventListener("click", () => actions.zoom(false));

  $("pause").addEventListener("click", () => actions.pause());
  // Step: one pass; Step 1 s (or Shift+.): a second's passes at once.
  $("step").addEventListener("click", () => actions.step(1));
  $("step-second").addEventListener("click", () =>
    actions.step(Math.min(shown.info.max_step, shown.info.ticks_per_second)));
  $("reset").addEventListener("click", () => actions.reset());
  $("release-all").addEventListener("click", () => actions.release({ all: true }));
  $("scenario-seek").addEventListener("input", () => touch($("scenario-seek")));
  $("scenario-seek").addEventListener("change", () => {
    touch($("scenario-seek"));
    actions.seek(Number($("scenario-seek").value));
  });
  $("show-reference").addEventListener("click", () => actions.reference());
  doc.addEventListener("keydown", (e) => {
    if (e.target.closest("input, select, textarea")) return;
    const paused = shown && shown.bench && shown.bench.paused;
    if (e.key === " ") {
      e.preventDefault();
      $("pause").click();
    } else if (e.key === "." && paused) {
      $("step").click();
    } else if (e.key === ">" && paused) {
      $("step-second").click();
    }
  });
  window.addEventListener("resize", () => {
    fitGauge();
    if (shown) showMap(shown);
  });

  return { render };
}
