// The page's own benchmark (scripts/webbench.sh runs it pinned to two cores): headless chromium with software
// WebGL opens the page, the scripted visitor walks m0 on the real clock (visitor=1&realtime=1), and over a
// window of the walk, once the field is placed, it measures:
//   fps            animation frames a second the page drew
//   page ms/frame  CPU time of the page's renderer process (every thread), from the browser's tracing
//   gpu ms/frame   CPU time of the GPU process (where software WebGL draws), from the same tracing
//   scale          the drawing resolution the page chose (scene pixels per CSS pixel; the screen's, where its
//                  text is drawn, in brackets), its multisampling and whether its shadows are drawn
//   logic ms/frame the program's own step, as the page measures it
// at 1280 x 720, at a phone's 412 x 915 with pixel ratio 2.625, and in AR in the WebXR emulator (iwer, the
// captured living room; the field placed, then the walk toward the guide arrow).
//
//   node bench.mjs --web build/web --xr-modules tests/webxr/node_modules [--seconds 10] [--only NAME]
//                  [--query PARAMS] [--json FILE]
// --query adds the page's own parameters (scale=1, aa=off) to every case.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { emulatorScript, serve } from "../webxr/emulator.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 && i + 1 < argv.length ? argv[i + 1] : fallback;
};
const webRoot = path.resolve(option("--web", path.join(here, "..", "..", "build", "web")));
const xrModules = path.resolve(option("--xr-modules", path.join(here, "..", "webxr", "node_modules")));
const seconds = Number(option("--seconds", "10"));
const only = option("--only", "");
const jsonOut = option("--json", "");
const extraQuery = option("--query", "");  // more of the page's parameters: "scale=1&aa=off"
const withQuery = (query) => (extraQuery ? `${query}&${extraQuery}` : query);

// Counts the page's animation frames (its own loop runs in them), in the page, from before its script.
const frameCounter = `(() => {
  window.__frames = 0;
  const tick = () => { window.__frames++; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
})();`;

// The browser's processes by the names its tracing gives them (pid -> "Renderer", "GPU Process", ...), and the
// renderer that ran the page's tasks (the busiest).
function processesOf(trace) {
  const names = new Map();
  const busy = new Map();
  for (const e of trace.traceEvents || []) {
    if (e.ph === "M" && e.name === "process_name") names.set(e.pid, (e.args && e.args.name) || "");
    if (e.ph === "X" && /(^|,)toplevel(,|$)/.test(e.cat || "")) busy.set(e.pid, (busy.get(e.pid) || 0) + (e.dur || 0));
  }
  let renderer = null;
  let gpu = null;
  for (const [pid, name] of names) {
    if (/GPU/.test(name)) gpu = pid;
    if (/Renderer/.test(name) && (renderer === null || (busy.get(pid) || 0) > (busy.get(renderer) || 0))) renderer = pid;
  }
  return { renderer, gpu };
}

// A process's CPU time so far (every thread, user and system), in milliseconds; null once it has gone.
const ticksPerSecond = 100;  // USER_HZ on Linux
function cpuMs(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return ((Number(fields[11]) + Number(fields[12])) * 1000) / ticksPerSecond;
  } catch {
    return null;
  }
}
function chromiumPids() {
  const pids = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (/--type=(renderer|gpu-process)/.test(fs.readFileSync(`/proc/${entry}/cmdline`, "utf8"))) pids.push(Number(entry));
    } catch { /* gone */ }
  }
  return pids;
}

async function measure(browser, page, label) {
  const cpuBefore = new Map(chromiumPids().map((pid) => [pid, cpuMs(pid)]));
  const before = await page.evaluate(() => ({ frames: window.__frames || 0, at: performance.now(),
                                              times: JSON.parse(JSON.stringify(window.pitchwalkTimes || {})) }));
  await browser.startTracing(page, { categories: ["toplevel", "__metadata"] });
  await page.waitForTimeout(seconds * 1000);
  const traceBuffer = await browser.stopTracing();
  const after = await page.evaluate(() => ({ frames: window.__frames || 0, at: performance.now(),
                                             times: JSON.parse(JSON.stringify(window.pitchwalkTimes || {})) }));
  const frames = after.frames - before.frames;
  const elapsed = (after.at - before.at) / 1000;
  const { renderer, gpu } = processesOf(JSON.parse(traceBuffer.toString("utf8")));
  const spent = (pid) => {
    const a = cpuBefore.get(pid), b = pid === null ? null : cpuMs(pid);
    return a === undefined || a === null || b === null ? null : b - a;
  };
  // The logic's mean over the window, from the page's running means and counts.
  const a = before.times.frames, b = after.times.frames;
  let logic = null;
  if (a && b && b.count > a.count) logic = (b.stepMs * b.count - a.stepMs * a.count) / (b.count - a.count);
  else if (b) logic = b.stepMs;
  const perFrame = (ms) => (ms === null || frames <= 0 ? null : ms / frames);
  const result = {
    case: label,
    fps: frames / elapsed,
    pageMsPerFrame: perFrame(spent(renderer)),
    gpuMsPerFrame: perFrame(spent(gpu)),
    scale: after.times.scale !== undefined ? after.times.scale : null,
    screenScale: after.times.screenScale !== undefined ? after.times.screenScale : null,
    samples: after.times.samples !== undefined ? after.times.samples : null,
    size: after.times.size || null,
    shadows: after.times.shadows !== undefined ? after.times.shadows : null,
    logicMsPerFrame: logic,
  };
  const f = (v, d) => (v === null || v === undefined || !Number.isFinite(v) ? "n/a" : v.toFixed(d));
  console.log(`${label.padEnd(24)} ${f(result.fps, 1).padStart(5)} fps  page ${f(result.pageMsPerFrame, 1).padStart(5)} ms` +
              `  gpu ${f(result.gpuMsPerFrame, 1).padStart(5)} ms  scale ${f(result.scale, 3)}` +
              `${result.screenScale !== null ? ` (screen ${f(result.screenScale, 3)})` : ""}` +
              `${result.samples !== null ? ` (${result.samples}x AA)` : ""}` +
              `${result.size ? ` ${result.size.join("x")}` : ""}` +
              `${result.shadows !== null ? ` shadows ${result.shadows ? "on" : "off"}` : ""}  logic ${f(result.logicMsPerFrame, 3)} ms a frame`);
  return result;
}

const hasLine = (page, re) => page.evaluate((source) => (window.pitchwalkLines || []).some((l) => new RegExp(source).test(l)),
                                            re.source);

async function walk(browser, base, label, device) {
  const context = await browser.newContext(device);
  const page = await context.newPage();
  await page.addInitScript(frameCounter);
  await page.goto(`${base}/index.html${withQuery("?visitor=1&realtime=1")}`);
  await page.waitForFunction(() => (window.pitchwalkLines || []).some((l) => /OnModelAnchored/.test(l)), null,
                             { timeout: 120000, polling: 100 });
  await page.waitForTimeout(1000);
  const result = await measure(browser, page, label);
  if (await hasLine(page, /\[app\] (the walk|run ended)/)) result.note = "the walk ended inside the window";
  await context.close();
  return result;
}

async function walkInAr(browser, base, label) {
  const context = await browser.newContext({ viewport: { width: 480, height: 800 } });
  const page = await context.newPage();
  const consoleLines = [];
  page.on("console", (m) => consoleLines.push(`${m.type()} ${m.text()}`));
  await page.addInitScript(emulatorScript(xrModules, true, false));
  await page.goto(`${base}/index.html${withQuery("?scene=kelo&match=m0")}`);
  await page.waitForFunction(() => window.__emulator && window.__emulator.ready, null, { timeout: 30000 });
  await page.waitForSelector("#start-ar", { state: "visible", timeout: 30000 });
  await page.click("#start-ar");
  await page.waitForFunction(() => window.pitchwalkXrSession, null, { timeout: 30000 });
  // The session's animation frames, counted as the page asks for them.
  await page.evaluate(() => {
    const session = window.pitchwalkXrSession, ask = session.requestAnimationFrame.bind(session);
    window.__frames = 0;
    session.requestAnimationFrame = (callback) => ask((time, frame) => { window.__frames++; callback(time, frame); });
  });
  const state = () => page.evaluate(() => (window.Module && Module.pitchwalkXr ? Module.pitchwalkXr.state : {}));
  const deadline = Date.now() + 60000;
  while (!(await state()).tracking && Date.now() < deadline) await page.waitForTimeout(100);
  await page.evaluate(() => {
    const p = window.__emulator.device.position;
    window.__emulatorPose([p.x, 1.5, p.z], -55, 0);
  });
  while (!((await state()).centreKind > 0 && (await state()).centreKind < 8) && Date.now() < deadline)
    await page.waitForTimeout(100);
  await page.waitForTimeout(1000);
  await page.evaluate(() => window.__emulator.device.controllers.right.updateButtonValue("trigger", 1));
  await page.waitForTimeout(300);
  await page.evaluate(() => window.__emulator.device.controllers.right.updateButtonValue("trigger", 0));
  const placed = await page.waitForFunction(() => (window.pitchwalkLines || []).some((l) => /MoveUnderCamera/.test(l)),
                                            null, { timeout: 45000, polling: 100 }).then(() => true, () => false);
  if (!placed) {
    const lines = await page.evaluate(() => (window.pitchwalkLines || []).slice(-15));
    throw new Error(`the field was not placed; state ${JSON.stringify(await state())}; last lines:\n${lines.join("\n")}\n${consoleLines.filter((l) => !/^log/.test(l)).join("\n")}`);
  }
  // The viewer walks toward the guide arrow while the window is measured.
  let walking = true;
  const stepper = (async () => {
    while (walking) {
      const s = await state();
      if (s.guide && s.viewer) {
        const dx = s.guide[0] - s.viewer[0], dz = s.guide[2] - s.viewer[2];
        const d = Math.hypot(dx, dz), step = d > 1e-3 ? Math.min(d, 0.03) / d : 0;
        await page.evaluate(([sx, sz, yaw]) => {
          const p = window.__emulator.device.position;
          window.__emulatorPose([p.x + sx, p.y, p.z + sz], -40, yaw);
        }, [dx * step, dz * step, Math.atan2(-dx, -dz) * 180 / Math.PI]);
      }
      await page.waitForTimeout(50);
    }
  })();
  await page.waitForTimeout(1000);
  const result = await measure(browser, page, label);
  walking = false;
  await stepper;
  await context.close();
  return result;
}

const server = await serve(webRoot, xrModules);
const base = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({
  executablePath: process.env.PW_CHROMIUM || "/usr/bin/chromium",
  headless: true,
  args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
         "--disable-background-networking"],
});
const results = [];
try {
  const cases = [
    ["desktop 1280x720", () => walk(browser, base, "desktop 1280x720", { viewport: { width: 1280, height: 720 } })],
    ["phone 412x915 @2.625", () => walk(browser, base, "phone 412x915 @2.625", {
      viewport: { width: 412, height: 915 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true })],
    ["webxr emulator", () => walkInAr(browser, base, "webxr emulator 480x800")],
  ];
  for (const [name, run] of cases) {
    if (only && !name.startsWith(only)) continue;
    try {
      results.push(await run());
    } catch (e) {
      console.log(`${name}: FAILED ${e.message || e}`);
      results.push({ case: name, error: String(e.message || e) });
    }
  }
} finally {
  await browser.close();
  server.close();
}
if (jsonOut) fs.writeFileSync(jsonOut, JSON.stringify(results, null, 1) + "\n");
process.exit(results.some((r) => r.error) ? 1 : 0);
