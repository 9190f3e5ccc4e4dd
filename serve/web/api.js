// Talking to the bench server: its facts, the POSTs that change the bench, the frames and the
// stream of its state (Server-Sent Events); nothing of the page in here.

export async function getJson(path) {
  const response = await fetch(path, { cache: "no-store" });
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  return response.json();
}

// A request that changes the bench, its body as JSON. Its effect comes back on the stream; the
// reply says what the request itself did. { reply } or { error }, never a throw.
export async function post(path, body) {
  let response;
  try {
    response = await fetch(path, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body || {}),
    });
  } catch (e) {
    return { error: "the bench server does not answer" };
  }
  const reply = await response.json().catch(() => ({}));
  if (!response.ok) return { error: reply.error || `${path}: ${response.status}` };
  return { reply };
}

// A frame of the gauge, `size` pixels square; `have` the ETag of the frame shown at that size, so
// that a frame already shown comes back as 304 with nothing drawn. { status, tag, blob }; a
// request that could not be made is status 0.
export async function fetchFrame(size, have) {
  try {
    const response = await fetch(`/frame.png?size=${size}`,
      { cache: "no-store", headers: have ? { "If-None-Match": have } : {} });
    const blob = response.status === 200 ? await response.blob() : null;
    return { status: response.status, tag: response.headers.get("ETag") || "", blob };
  } catch (e) {
    return { status: 0, tag: "", blob: null };
  }
}

// The bench's state as it changes: `state` (the whole state, first on every connection),
// `change` (what changed) and `refused` (no module), each parsed; `down` when the stream breaks.
// The browser comes back by itself after a break; a stream the server refused (too many open)
// is opened again here after a second.
export function openStream({ state, change, refused, down }) {
  let source = null;
  let closed = false;
  const open = () => {
    source = new EventSource("/api/events");
    const on = (name, handle) => source.addEventListener(name, (e) => handle(JSON.parse(e.data)));
    on("state", state);
    on("change", change);
    on("refused", refused);
    source.addEventListener("error", () => {
      down();
      if (source.readyState === EventSource.CLOSED && !closed) setTimeout(() => !closed && open(), 1000);
    });
  };
  open();
  return () => {
    closed = true;
    source.close();
  };
}
