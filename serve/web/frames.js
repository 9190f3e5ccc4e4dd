// Which frame to ask the server for, and when: the newest of what the gauge shows at the page's
// size, whenever either changes, with up to two requests under way (the server draws the next while
// the page decodes the last); a request whose tag went stale while both were busy is never made,
// and a frame older than the one shown is never shown. No page and no server in here: the fetch,
// the decoding and the showing are given, so Node tests it as it is.

export const FRAMES_UNDER_WAY = 2;

// fetchFrame(size, have) -> { status, tag, blob } (api.js); decode(blob) -> an image;
// show(image, size) puts it on the page.
export function createFrameAsker({ fetchFrame, decode, show }) {
  let want = null;     // { key, size }: what the gauge shows now, at the page's size
  let asked = null;    // the key of the newest request made
  let going = 0;       // requests under way
  let numbered = 0;    // requests made, which number them
  let shown = 0;       // the number of the request whose frame is shown
  const shownAt = { size: 0, tag: "" };

  async function ask(wanted) {
    asked = wanted.key;
    going += 1;
    const number = ++numbered;
    let again = true;
    try {
      const answer = await fetchFrame(wanted.size, shownAt.size === wanted.size ? shownAt.tag : "");
      if (answer.status === 200) {
        if (number > shown) {
          const image = await decode(answer.blob);
          if (number > shown) {
            shown = number;
            shownAt.size = wanted.size;
            shownAt.tag = answer.tag;
            show(image, wanted.size);
          }
        }
      } else if (answer.status !== 304) {
        // 503: the server is drawing for others; anything else, it may be gone. Either way this
        // frame is asked for again at the next change, not at once.
        if (asked === wanted.key) asked = null;
        again = false;
      }
    } catch (e) {
      // A frame that would not decode: asked for again at the next change.
      if (asked === wanted.key) asked = null;
      again = false;
    } finally {
      going -= 1;
    }
    if (again) pump();
  }

  function pump() {
    if (want && want.key !== asked && going < FRAMES_UNDER_WAY) ask(want);
  }

  return {
    // What the gauge shows (the state's frame tag) at `size` device pixels; called with every
    // change of the state.
    want(tag, size) {
      if (!tag || !size) return;
      want = { key: `${size} ${tag}`, size };
      pump();
    },
  };
}
