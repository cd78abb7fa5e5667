// The page in augmented reality against a WebXR emulator that no one here wrote: iwer (an emulated Meta Quest 3,
// one view, as a phone shows it) with @iwer/sem's captured living room (planes and meshes for hit tests, and
// anchors). The emulator is put into the page by this runner before the page's own script runs; the page itself
// never loads it. The emulator offers neither light estimation nor a DOM overlay: the walk is given a light
// estimate of the runner's own (WebXR's interface, fixed values), the other cases walk without either.
//
// Each case starts the AR session with "Start AR", looks at the room's floor, waits for the placement
// indicator, taps (the emulated controller's select, pointing where the viewer looks), and checks that the
// field is anchored and the pitch drawn; then walks the viewer toward the guide arrow:
//   walk         no indicator on the room's table or wall, only on its floor; with a light estimate: the
//                field lit by it, placed at 1:2 on the room's floor (smaller than the field at 1:1); the whole
//                walk: the guide arrow's moves, a hotspot's panel, the final card, in that order
//   no-planes    without plane detection (the hit test's surfaces stand in for planes): placed, guided; a
//                select on the half-size button and on Close, as taps on the screen's buttons
//   lost-anchor  the emulator loses its own pose mid-walk (the message shows, the field waits), then stops
//                tracking the field's anchor: the loss is told, the placement resets, and a new tap places the
//                field again
//   session-end  the session ends mid-walk: nothing runs, the page offers AR again, and the new session starts
//                clean (no loss told for the old anchor, the placement reset at once) and a tap places the field
// and, without the emulator, a browser with no augmented reality gets no AR choice, and Start gives the match on
// the screen (no-xr).
//
//   node run.mjs [--web build/web] [--only NAME] [--keep DIR]
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import {fileURLToPath} from "node:url";
import {chromium} from "playwright-core";
import {emulatorScript as emulatorIn, serve as serveFrom} from "./emulator.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const webRoot = path.resolve(option("--web", path.join(here, "..", "..", "build", "web")));
const only = option("--only", "");
const keep = option("--keep", path.join(here, "out"));
const modules = path.join(here, "node_modules");
const serve = (root) => serveFrom(root, modules);
const emulatorScript = (planes, light) => emulatorIn(modules, planes, light);

if (!fs.existsSync(path.join(webRoot, "pitchwalk.js"))) {
  console.error(`webxr test: no page in ${webRoot} (build it with scripts/web.sh)`);
  process.exit(2);
}

// A screenshot's pixels: {width, height, channels, rgb(x, y)}.
function decodePng(file) {
  const png = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), kind = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (kind === "IHDR") { width = body.readUInt32BE(0); height = body.readUInt32BE(4); type = body[9]; }
    if (kind === "IDAT") idat.push(body);
    at += 12 + length;
  }
  const channels = type === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = previous[i], c = i >= channels ? previous[i - channels] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + p) & 255;
    }
    line.copy(pixels, y * stride);
    previous = line;
  }
  const rgb = (x, y) => {
    const i = (y * width + x) * channels;
    return [pixels[i], pixels[i + 1], pixels[i + 2]];
  };
  return {width, height, channels, rgb};
}

const isPitchGreen = ([r, g, b]) => g > 90 && g > r * 1.4 && g > b * 1.4;

// The share of a screenshot's pixels that are pitch green.
function greenShare(file) {
  const {width, height, rgb} = decodePng(file);
  let green = 0;
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) green += isPitchGreen(rgb(x, y)) ? 1 : 0;
  return green / (width * height);
}

// What the page's canvas draws over the camera, from two screenshots of it alone over white and over black:
// how many pixels it leaves clear (the room shows there) and how many it only darkens, without colour and
// without covering (the field's contact shadow).
function overCamera(overWhite, overBlack) {
  const w = decodePng(overWhite), k = decodePng(overBlack);
  let clear = 0, shadow = 0;
  for (let y = 0; y < w.height; ++y)
    for (let x = 0; x < w.width; ++x) {
      const a = w.rgb(x, y), b = k.rgb(x, y);
      if (Math.max(...b) > 6) continue;  // something of the field's own colour
      if (Math.min(...a) > 248) ++clear;
      else if (Math.max(...a) < 235 && Math.max(...a) - Math.min(...a) < 6) ++shadow;
    }
  return {clear, shadow};
}

const failures = [];
function check(name, ok, detail) {
  if (!ok) failures.push(`${name}: ${detail}`);
  console.log(`${ok ? "ok  " : "FAIL"} ${name}${ok ? "" : ": " + detail}`);
  return ok;
}

// A browser without augmented reality gets no AR choice: Start gives the match on the screen.
async function runWithoutXr(browser, base) {
  const name = "no-xr";
  const context = await browser.newContext({viewport: {width: 480, height: 800}});
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`${base}/index.html?scene=kelo&match=m0`);
  await page.waitForSelector("#view-only", {state: "visible", timeout: 30000});
  const note = await page.textContent("#start-note");
  check(`${name}: the start screen says why there is no AR`, /does not offer augmented reality/.test(note), note);
  check(`${name}: no AR choice`, !(await page.isVisible("#start-ar")), "the Start AR button shows");
  await page.click("#view-only", {timeout: 30000});
  const started = await page.waitForFunction(() => window.Module && Module.pitchwalkScreen && Module.pitchwalkScreen.state,
                                             null, {timeout: 30000}).then(() => true, () => false);
  check(`${name}: Start lays the match out on the screen`, started, "no walk on the screen");
  check(`${name}: no console error`, errors.length === 0, errors.slice(0, 5).join(" | "));
  await context.close();
}

async function runCase(browser, base, name, {planes, light, loseAnchor, endSession, buttons, full}) {
  const context = await browser.newContext({viewport: {width: 480, height: 800}});
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.addInitScript(emulatorScript(planes, !!light));
  await page.goto(`${base}/index.html?scene=kelo&match=m0`);

  const lines = () => page.evaluate(() => window.pitchwalkLines || []);
  const lineAfter = (pattern, from) => async () => (await lines()).findIndex((l, i) => i > from && pattern.test(l));
  const has = (pattern, from) => async () => (await lineAfter(pattern, from)()) >= 0;
  const state = () => page.evaluate(() => (window.Module && Module.pitchwalkXr ? Module.pitchwalkXr.state : {}));
  const waitState = async (test, ms) => {
    const deadline = Date.now() + ms;
    while (Date.now() < deadline) {
      if (test(await state())) return true;
      await page.waitForTimeout(100);
    }
    return false;
  };
  // A tap on a screen point: the controller, at the eyes, points through it (the emulator's view: its
  // vertical field of view, the screen's aspect), then selects.
  const tapAt = async (point) => {
    await page.evaluate(([p]) => {
      const d = window.__emulator.device, s = Module.pitchwalkXr.state;
      const t = Math.tan(d.fovy / 2), aspect = s.screen[0] / s.screen[1];
      const dir = [(2 * p[0] / s.screen[0] - 1) * t * aspect, (2 * p[1] / s.screen[1] - 1) * t, -1];
      const n = Math.hypot(dir[0], dir[1], dir[2]);
      // The turn from -z to dir (half-way vector), then the viewer's own turn.
      const h = [dir[0] / n, dir[1] / n, dir[2] / n - 1];
      const hn = Math.hypot(h[0], h[1], h[2]);
      const a = [0, 0, -1], b = [h[0] / hn, h[1] / hn, h[2] / hn];
      const r = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0],
                 a[0] * b[0] + a[1] * b[1] + a[2] * b[2]];
      const q = d.quaternion, c = d.controllers.right;
      c.position.set(d.position.x, d.position.y, d.position.z);
      c.quaternion.set(q.w * r[0] + q.x * r[3] + q.y * r[2] - q.z * r[1], q.w * r[1] - q.x * r[2] + q.y * r[3] + q.z * r[0],
                       q.w * r[2] + q.x * r[1] - q.y * r[0] + q.z * r[3], q.w * r[3] - q.x * r[0] - q.y * r[1] - q.z * r[2]);
    }, [point]);
    await page.waitForTimeout(100);
    await tap();
  };
  const tap = async () => {
    await page.evaluate(() => window.__emulator.device.controllers.right.updateButtonValue("trigger", 1));
    await page.waitForTimeout(300);
    await page.evaluate(() => window.__emulator.device.controllers.right.updateButtonValue("trigger", 0));
  };
  // Walks the viewer toward the guide arrow (standing while it is not shown) until `done` holds.
  const walkUntil = async (done, ms) => {
    const deadline = Date.now() + ms;
    while (Date.now() < deadline) {
      if (await done()) return true;
      const s = await state();
      if (s.guide && s.viewer) {
        const dx = s.guide[0] - s.viewer[0], dz = s.guide[2] - s.viewer[2];
        const d = Math.hypot(dx, dz);
        const step = d > 1e-3 ? Math.min(d, 0.05) / d : 0;
        const yaw = Math.atan2(-dx, -dz) * 180 / Math.PI;
        await page.evaluate(([sx, sz, yawDegrees]) => {
          const p = window.__emulator.device.position;
          window.__emulatorPose([p.x + sx, p.y, p.z + sz], -40, yawDegrees);
        }, [dx * step, dz * step, yaw]);
      }
      await page.waitForTimeout(40);
    }
    return done();
  };
  // Looks at the floor ahead, waits for the indicator there and taps it: the line where the field was moved
  // under the viewer (-1: never).
  const place = async (from) => {
    await page.evaluate(() => {
      const p = window.__emulator.device.position;
      window.__emulatorPose([p.x, 1.5, p.z], -55, 0);
    });
    // The indicator stands on the room's floor, 1.5 m below the viewer's eyes.
    check(`${name}: the indicator stands on the floor`,
          await waitState((s) => s.indicator && Math.abs(s.indicator[1] - (s.viewer[1] - 1.5)) < 0.1, 20000),
          `the centre hit test met ${JSON.stringify(await state())}`);
    await page.waitForTimeout(1000);
    await tap();
    const deadline = Date.now() + 10000;
    let at = -1;
    while (at < 0 && Date.now() < deadline) {
      at = await lineAfter(/^\[info\] MoveUnderCamera$/, from)();
      if (at < 0) await page.waitForTimeout(100);
    }
    return at;
  };

  try {
    await page.waitForFunction(() => window.__emulator && window.__emulator.ready, null, {timeout: 20000});
    await page.waitForSelector("#start-ar", {state: "visible", timeout: 20000});
    await page.click("#start-ar");
    if (!check(`${name}: the session tracks once the content is in`, await waitState((s) => s.tracking, 60000),
               "the session never tracked")) throw new Error("no tracking");
    if (full) {
      // Only the floor shows the indicator: not the room's coffee table (1.3 m to the right), nor the wall ahead,
      // once their planes are tracked.
      for (const [what, pitch, yaw] of [["the coffee table", -38.5, -72.4], ["the wall ahead", 0, 0]]) {
        await page.evaluate(([p, y]) => window.__emulatorPose([0, 1.5, 0], p, y), [pitch, yaw]);
        const met = await waitState((s) => s.planes > 0 && s.centreHits > 0, 20000);
        await page.waitForTimeout(1500);
        const s = await state();
        check(`${name}: no indicator on ${what}`, met && s.centreHits > 0 && !s.indicator,
              JSON.stringify({planes: s.planes, centreHits: s.centreHits, centreKind: s.centreKind, indicator: s.indicator}));
      }
    }
    const anchoredAt = await place(-1);
    const before = await lines();
    check(`${name}: the field is anchored`,
          anchoredAt >= 0 && before.slice(0, anchoredAt).some((l) => /OnModelAnchored/.test(l)),
          "no OnModelAnchored and MoveUnderCamera lines");
    // The screen's buttons are the page's own too, in the session's DOM overlay, named for a screen reader.
    const named = await page.evaluate(() => [...document.querySelectorAll("#ar #pw-buttons button")]
      .map((b) => b.getAttribute("aria-label")));
    check(`${name}: the screen's buttons are the page's, in the DOM overlay`,
          ["Reset", "Close"].every((n) => named.includes(n)), JSON.stringify(named));
    // The living room's floor (4.6 x 6 m, as plane detection outlines it) is smaller than the field at 1:1
    // (6.8 x 10.5 m) and holds it at 1:2: it is placed at 1:2. Without plane detection the floor's size is
    // not known, and the field stays at 1:1.
    const fitted = await waitState((s) => s.scale === (planes ? 0.5 : 1), 3000);
    const fitLine = (await lines()).find((l) => /the floor, .* is smaller than the field at 1:1/.test(l));
    check(`${name}: the field fits the floor`, fitted && (planes
            ? /^\[info\] ARModelManager: the floor, 4\.56\d* x 5\.98\d* m, is smaller than the field at 1:1, 6\.8 x 10\.5 m: it is placed at 1:2$/.test(fitLine)
            : fitLine === undefined),
          `scale ${(await state()).scale}, ${fitLine}`);
    await page.waitForTimeout(500);
    fs.mkdirSync(keep, {recursive: true});
    const shot = path.join(keep, `${name}-placed.png`);
    await page.screenshot({path: shot});
    const share = greenShare(shot);
    check(`${name}: the pitch is drawn`, share > 0.2, `green covers ${share.toFixed(3)} of the view`);
    if (light) {
      // The page's canvas over the camera is clear where the field is not, so the captured room shows there, and
      // the field's contact shadow only darkens what lies under it: the canvas alone (the room hidden) over white
      // and over black.
      const alone = async (colour) => {
        await page.evaluate((c) => {
          window.__emulator.device.sem.environmentCanvas.style.visibility = "hidden";
          document.body.style.background = c;
        }, colour);
        await page.waitForTimeout(300);
        const file = path.join(keep, `${name}-canvas-${colour}.png`);
        await page.screenshot({path: file});
        return file;
      };
      const drawn = overCamera(await alone("white"), await alone("black"));
      await page.evaluate(() => {
        window.__emulator.device.sem.environmentCanvas.style.visibility = "";
        document.body.style.background = "";
      });
      check(`${name}: the room shows where the field is not`, drawn.clear > 0.05 * 480 * 800, JSON.stringify(drawn));
      check(`${name}: the field's contact shadow darkens the room's floor`, drawn.shadow > 500, JSON.stringify(drawn));
    }

    if (light) {
      // The light travels away from where the estimate says it is, at the estimate's brightness.
      const s = await state();
      const want = [-Math.sqrt(0.5), -Math.sqrt(0.5), 0];
      const off = s.light ? Math.hypot(s.light[0] - want[0], s.light[1] - want[1], s.light[2] - want[2]) : 9;
      check(`${name}: the room's light estimate lights the field`, off < 1e-3 && Math.abs(s.lightIntensity - 1.5) < 1e-3,
            `light ${JSON.stringify(s.light)} at ${s.lightIntensity}`);
    }
    check(`${name}: the guide arrow moves ahead of the walk`,
          await walkUntil(has(/moveArrowSmoothlyCompleted/, anchoredAt), 20000), "no moveArrowSmoothlyCompleted line");
    if (endSession) {
      // The session ends (the visitor left AR): the experience stands still; the page offers AR again, and
      // the new session's tracking has none of the old anchors, so the placement resets and a tap places anew.
      const frames = async () => (await page.evaluate(() => (window.pitchwalkTimes || {}).frames || {count: 0})).count;
      const soundState = () => page.evaluate(() => (Module.pwAudio && Module.pwAudio.context ? Module.pwAudio.context.state : ""));
      // Hidden (the phone's own UI over the session): the narration pauses, and comes back with the view.
      check(`${name}: the sound runs in AR`, (await soundState()) === "running", await soundState());
      await page.evaluate(() => window.__emulator.device.updateVisibilityState("hidden"));
      await page.waitForTimeout(300);
      check(`${name}: a hidden session pauses the sound`, (await soundState()) !== "running", await soundState());
      await page.evaluate(() => window.__emulator.device.updateVisibilityState("visible"));
      await page.waitForTimeout(300);
      check(`${name}: the sound comes back with the view`, (await soundState()) === "running", await soundState());
      // The emulator's 'local' space takes the device's whole pose as its last frame left it, its pitch too,
      // when the next session starts; a phone's is level: the device looks level before the session ends.
      await page.evaluate(() => {
        const p = window.__emulator.device.position;
        window.__emulatorPose([p.x, 1.5, p.z], 0, 0);
      });
      await page.waitForTimeout(300);
      await page.evaluate(() => window.pitchwalkXrSession.end());
      await page.waitForSelector("#start-ar", {state: "visible", timeout: 5000});
      check(`${name}: the page offers AR again`, (await page.textContent("#start-ar")) === "Back to AR", "no Back to AR");
      check(`${name}: the screen's buttons leave the overlay with the session`,
            await page.evaluate(() => document.querySelector("#pw-buttons").parentElement === document.body), "still in #ar");
      const still = await frames();
      await page.waitForTimeout(1000);
      check(`${name}: nothing runs while the session is over`, (await frames()) - still <= 30, "frames went on");
      check(`${name}: no sound while the session is over`, (await soundState()) !== "running", await soundState());
      const from = (await lines()).length - 1;
      await page.click("#start-ar");
      check(`${name}: the new session tracks`, await waitState((s) => s.tracking, 10000), "no tracking");
      // It starts clean: the old session's anchor is not reported lost, the placement resets at once, and the
      // visitor may place the field again without waiting.
      check(`${name}: the placement resets at once`,
            await walkUntil(has(/the tracking session of the field's anchor has ended; the placement is reset/, from), 3000),
            "no reset line");
      check(`${name}: no loss is reported for the old anchor`,
            !(await has(/tracking of the field's anchor is lost|tracking did not return within/, from)()) &&
            !(await state()).trackingMessage, "a loss told, or the message shows");
      const again = await place((await lines()).length - 1);
      check(`${name}: a new tap places the field again`, again >= 0, "no second MoveUnderCamera line");
    } else if (loseAnchor) {
      // First the device's own pose: no viewer pose in the frames. The message shows and the field hides until
      // the pose comes back.
      const viewerFrom = (await lines()).length - 1;
      await page.evaluate(() => { window.__emulator.viewerHidden = true; });
      check(`${name}: a lost viewer pose shows the message`,
            await waitState((s) => s.trackingMessage, 3000) &&
            (await has(/the device's own tracking is lost; the field is hidden until it returns/, viewerFrom)()),
            "no message, or no line");
      await page.evaluate(() => { window.__emulator.viewerHidden = false; });
      check(`${name}: the field comes back with the viewer pose`,
            await waitState((s) => !s.trackingMessage, 3000) &&
            (await has(/the device's own tracking is back; the field stands where it was/, viewerFrom)()),
            "the message stays, or no line");
      const from = (await lines()).length - 1;
      await page.evaluate(() => { window.__emulator.anchorsHidden = true; });
      check(`${name}: the lost anchor is told`,
            await walkUntil(has(/tracking of the field's anchor is lost/, from), 5000), "no tracking-lost line");
      check(`${name}: the placement resets`, await walkUntil(has(/tracking did not return within/, from), 15000),
            "no reset line");
      await page.evaluate(() => { window.__emulator.anchorsHidden = false; });
      const again = await place((await lines()).length - 1);
      check(`${name}: a new tap places the field again`, again >= 0, "no second MoveUnderCamera line");
      check(`${name}: the guide arrow moves again`,
            await walkUntil(has(/moveArrowSmoothlyCompleted/, Math.max(again, 0)), 20000), "no guide line");
    } else if (buttons) {
      // The screen's buttons are hit by a select where its ray meets the screen, as a touch would.
      const s = await state();
      const from = (await lines()).length - 1;
      if (check(`${name}: the size buttons show`, !!(s.buttons && s.buttons.half), JSON.stringify(s.buttons))) {
        await tapAt(s.buttons.half);
        check(`${name}: a select on the half-size button halves the field`,
              await walkUntil(has(/ARModelManager: ChangeModeScale/, from), 5000), "no ChangeModeScale line");
      }
      const close = (await state()).buttons.close;
      await tapAt(close);
      check(`${name}: a select on Close quits`, await walkUntil(has(/\[app\] the app quit after/, from), 5000),
            "no quit line");
      await page.waitForTimeout(500);
      check(`${name}: the session ends with the app`, await page.evaluate(() => !window.pitchwalkXrSession),
            "still in AR");
      check(`${name}: no AR offered after the quit`, !(await page.isVisible("#start-ar")), "Back to AR shows");
      check(`${name}: the quit ends on the screen that offers to walk again`, await page.isVisible("#walk-again"),
            "no Walk again");
    } else if (full) {
      check(`${name}: a hotspot's panel shows`,
            await walkUntil(has(/HotspotInfoUI: OnHotSpotEvent Show True/, anchoredAt), 60000), "no hotspot panel line");
      check(`${name}: the final card shows at the end of the path`,
            await walkUntil(has(/HandleFinalCardVisibility True/, anchoredAt), 90000), "no final card line");
      const l = await lines();
      const order = [/OnModelAnchored/, /moveArrowSmoothlyCompleted/, /HotspotInfoUI: OnHotSpotEvent Show True/,
                     /HandleFinalCardVisibility True/].map((re) => l.findIndex((x) => re.test(x)));
      check(`${name}: in the order of the native walk`, order.every((v, i) => v >= 0 && (i === 0 || v > order[i - 1])),
            `first lines at ${order.join(", ")}`);
    }
  } catch (e) {
    check(`${name}: the walk`, false, String(e));
  }
  fs.mkdirSync(keep, {recursive: true});
  fs.writeFileSync(path.join(keep, `${name}.log`), (await lines()).join("\n") + "\n");
  check(`${name}: no console error`, errors.length === 0, errors.slice(0, 5).join(" | "));
  await context.close();
}

const server = await serve(webRoot);
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
         "--disable-background-networking"],
});
const cases = {
  walk: {planes: true, light: true, full: true},
  "no-planes": {planes: false, buttons: true},
  "lost-anchor": {planes: true, loseAnchor: true},
  "session-end": {planes: true, endSession: true},
};
try {
  if (!only || only === "no-xr") await runWithoutXr(browser, base);
  for (const [name, settings] of Object.entries(cases)) {
    if (only && name !== only) continue;
    await runCase(browser, base, name, settings);
  }
} finally {
  await browser.close();
  server.close();
}
if (failures.length) {
  console.error(`webxr test: ${failures.length} failed`);
  process.exit(1);
}
console.log("webxr test: all passed");
