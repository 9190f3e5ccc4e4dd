// The bench page's moving map: the world's stations with their ranges, the course lines, the GPS
// plan, the aircraft with its trail and track, north up around the aircraft; drawn by view.js.

const NM_PER_DEG_LAT = 60;
const MAP_COLOURS = {
  range: "rgba(120, 170, 220, 0.18)",
  rangeTuned: "rgba(120, 200, 255, 0.45)",
  nav1: "#3ddc84",
  nav2: "#4fd6ff",
  gps: "#ff4fd8",
  trail: "rgba(255, 255, 255, 0.45)",
  track: "#ffd166",
  aircraft: "#ffffff",
  station: "#b9c7d8",
  label: "#dfe7f1",
};

// Nautical miles east and north of the centre, a flat view that is true enough for a small map.
function mapProject(centre, lat, lon) {
  const east = (lon - centre.lon) * NM_PER_DEG_LAT * Math.cos(centre.lat * Math.PI / 180);
  const north = (lat - centre.lat) * NM_PER_DEG_LAT;
  return { east, north };
}

export function drawMap(canvas, world, radiusNm) {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  if (canvas.width !== Math.round(width * ratio) || canvas.height !== Math.round(height * ratio)) {
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
  }
  const ctx = canvas.getContext("2d");
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.fillStyle = "#0b1017";
  ctx.fillRect(0, 0, width, height);
  if (!world) return;
  const centre = { lat: world.aircraft.lat, lon: world.aircraft.lon };
  const scale = Math.min(width, height) / 2 / radiusNm;  // pixels a nautical mile
  const toXY = (lat, lon) => {
    const p = mapProject(centre, lat, lon);
    return [width / 2 + p.east * scale, height / 2 - p.north * scale];
  };
  const tuned = new Set([world.radios.nav1, world.radios.nav2, world.radios.adf]);
  drawRanges(ctx, world, toXY, scale, tuned);
  // NAV2 under NAV1 and wider, its label a line lower: both show when they share a station.
  drawCourseLine(ctx, world.nav2_line, toXY, MAP_COLOURS.nav2, "NAV2", 2.5, 12);
  drawCourseLine(ctx, world.nav1_line, toXY, MAP_COLOURS.nav1, "NAV1", 1, 0);
  drawPlan(ctx, world, toXY);
  drawStations(ctx, world, toXY);
  drawTrail(ctx, world, toXY);
  drawAircraft(ctx, world, width / 2, height / 2, scale);
  drawWind(ctx, world, width);
}

function drawRanges(ctx, world, toXY, scale, tuned) {
  for (const s of world.stations) {
    if (!(s.range > 0)) continue;
    const [x, y] = toXY(s.lat, s.lon);
    ctx.beginPath();
    ctx.setLineDash([4, 4]);
    ctx.strokeStyle = tuned.has(s.ident) ? MAP_COLOURS.rangeTuned : MAP_COLOURS.range;
    ctx.arc(x, y, s.range * scale, 0, 2 * Math.PI);
    ctx.stroke();
    ctx.setLineDash([]);
  }
}

function drawCourseLine(ctx, line, toXY, colour, label, width, labelDrop) {
  if (!line) return;
  const [x1, y1] = toXY(line.from[0], line.from[1]);
  const [x2, y2] = toXY(line.to[0], line.to[1]);
  ctx.strokeStyle = colour;
  ctx.lineWidth = (line.received ? 1.6 : 0.8) * width;
  ctx.setLineDash(line.received ? [] : [6, 4]);
  ctx.beginPath();
  ctx.moveTo(x1, y1);
  ctx.lineTo(x2, y2);
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.lineWidth = 1;
  ctx.fillStyle = colour;
  ctx.font = "10px sans-serif";
  ctx.fillText(`${label} ${String(Math.round(line.course) % 360).padStart(3, "0")}°`, x2 + 4, y2 + labelDrop);
}

function drawPlan(ctx, world, toXY) {
  const byIdent = new Map(world.stations.map((s) => [s.ident, s]));
  const points = [world.plan.origin, ...world.plan.waypoints.map((id) => {
    const s = byIdent.get(id);
    return s ? [s.lat, s.lon] : null;
  })].filter(Boolean);
  ctx.strokeStyle = MAP_COLOURS.gps;
  ctx.setLineDash([2, 3]);
  ctx.beginPath();
  points.forEach(([lat, lon], i) => {
    const [x, y] = toXY(lat, lon);
    if (i === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y);
  });
  ctx.stroke();
  ctx.setLineDash([]);
  const leg = world.plan.active_leg;
  if (leg) {
    const [x1, y1] = toXY(leg.from[0], leg.from[1]);
    const [x2, y2] = toXY(leg.to[0], leg.to[1]);
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.moveTo(x1, y1);
    ctx.lineTo(x2, y2);
    ctx.stroke();
    ctx.lineWidth = 1;
  }
}

function drawStations(ctx, world, toXY) {
  ctx.font = "10px sans-serif";
  for (const s of world.stations) {
    const [x, y] = toXY(s.lat, s.lon);
    ctx.strokeStyle = MAP_COLOURS.station;
    ctx.fillStyle = MAP_COLOURS.station;
    ctx.beginPath();
    if (s.type === "ndb") {
      ctx.arc(x, y, 4, 0, 2 * Math.PI);
      ctx.fill();
    } else if (s.type === "waypoint") {
      ctx.moveTo(x, y - 5); ctx.lineTo(x + 4.5, y + 3.5); ctx.lineTo(x - 4.5, y + 3.5); ctx.closePath();
      ctx.stroke();
    } else if (s.type === "loc" || s.type === "ils") {
      drawFeather(ctx, x, y, s.course + (world.magnetic_variation || 0));
    } else {
      for (let i = 0; i < 6; i++) {
        const a = Math.PI / 3 * i;
        ctx.lineTo(x + 5 * Math.cos(a), y + 5 * Math.sin(a));
      }
      ctx.closePath();
      ctx.stroke();
      if (s.type !== "vor") ctx.strokeRect(x - 6, y - 6, 12, 12);
    }
    ctx.fillStyle = MAP_COLOURS.label;
    ctx.fillText(s.ident, x + 7, y - 6);
  }
}

// A localizer's approach feather, pointing back along the approach from the threshold.
function drawFeather(ctx, x, y, courseTrue) {
  const back = (courseTrue + 180) * Math.PI / 180;
  const len = 22;
  const spread = 4 * Math.PI / 180;
  ctx.moveTo(x, y);
  ctx.lineTo(x + len * Math.sin(back - spread), y - len * Math.cos(back - spread));
  ctx.lineTo(x + len * Math.sin(back + spread), y - len * Math.cos(back + spread));
  ctx.closePath();
  ctx.stroke();
}

function drawTrail(ctx, world, toXY) {
  ctx.fillStyle = MAP_COLOURS.trail;
  for (const [lat, lon] of world.trail) {
    const [x, y] = toXY(lat, lon);
    ctx.fillRect(x - 1, y - 1, 2, 2);
  }
}

function drawAircraft(ctx, world, x, y, scale) {
  const variation = world.magnetic_variation || 0;
  const a = world.aircraft;
  // Where the track leads in two minutes.
  const track = (a.track + variation) * Math.PI / 180;
  const reach = a.ground_speed / 30 * scale;
  ctx.strokeStyle = MAP_COLOURS.track;
  ctx.beginPath();
  ctx.moveTo(x, y);
  ctx.lineTo(x + reach * Math.sin(track), y - reach * Math.cos(track));
  ctx.stroke();
  ctx.save();
  ctx.translate(x, y);
  ctx.rotate((a.heading + variation) * Math.PI / 180);
  ctx.fillStyle = MAP_COLOURS.aircraft;
  ctx.beginPath();
  ctx.moveTo(0, -9); ctx.lineTo(6, 7); ctx.lineTo(0, 3); ctx.lineTo(-6, 7); ctx.closePath();
  ctx.fill();
  ctx.restore();
}

function drawWind(ctx, world, width) {
  const w = world.wind;
  if (!(w.knots > 0)) return;
  const x = width - 24;
  const y = 24;
  const to = (w.from + (world.magnetic_variation || 0) + 180) * Math.PI / 180;
  ctx.strokeStyle = "#9fb3c8";
  ctx.beginPath();
  ctx.moveTo(x - 12 * Math.sin(to), y + 12 * Math.cos(to));
  ctx.lineTo(x + 12 * Math.sin(to), y - 12 * Math.cos(to));
  ctx.stroke();
  ctx.beginPath();
  ctx.arc(x + 12 * Math.sin(to), y - 12 * Math.cos(to), 2.5, 0, 2 * Math.PI);
  ctx.fillStyle = "#9fb3c8";
  ctx.fill();
  ctx.font = "10px sans-serif";
  ctx.fillText(`${Math.round(w.from)}°/${Math.round(w.knots)}`, x - 34, y + 28);
}
