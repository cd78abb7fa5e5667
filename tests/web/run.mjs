// The browser tests of the web build: nginx serves build/web/ (scripts/web-serve.sh), Debian's chromium
// (headless, WebGL2 on SwiftShader) opens the page with the scripted visitor, and each run is compared with
// the native `pitchwalk run --timeline` on the same link and the same content root.
//
//   node run.mjs            the serving checks, then the page's runs (needs build/web/ and build/default/)
//   node run.mjs --offline  only the starts without a network, new versions of the app and new catalogs
//   node run.mjs --stub     the harness against tests/web/stub/ (no build needed): a good run must pass and
//                           each broken one (lines out of order, an error line, no end, no field drawn) must
//                           be caught
//
// Settings (environment): PW_CHROMIUM (the browser; by default `chromium` on PATH), PW_NATIVE (the native
// program; build/default/app/pitchwalk), PW_WEB_SITE (the page's folder; build/web). Screenshots and the
// console logs of failed runs go to build/web-test/.
//
// The log comparison: every line the native run prints is expected in the console's log and error lines, in
// the same order and with the same text, and nothing else; the native output has no line of its own. The
// page's own line ("[app] canvas: ..." naming the WebGL context) is a console.info and is left out, and so is
// the browser's own report of a 404 where a case's content root lacks a file. Every "[error]" line of the
// native run must be a console error and show on the page, and every console error be a line of the native
// run.
// A phone-sized view has a screen of another shape than the native run's, so numbers that follow from the
// screen may differ: there the road of events (the link, the loaders, the taps and the anchoring, each
// hotspot shown and hidden, the end) must be the native run's, in the same order. A walk on the real clock
// steps by the frames' times: there the native road but its taps must be found in its lines, in order.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import https from "node:https";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, "../..");
const outDir = path.join(repo, "build/web-test");
const stubMode = process.argv.includes("--stub");
const offlineOnly = process.argv.includes("--offline");  // only the starts without a network (while working on them)
const phoneOnly = process.argv.includes("--phone");  // only the walk on a phone without WebXR, and its screens' table
const viewport = { width: 1280, height: 720 };  // the simulated device's screen, as `pitchwalk run` has it
const caseTimeoutMs = 90_000;
const takeoverMs = 300_000;  // the longest Chromium keeps an old service worker active once a new one may take over
// Where the final card's title and content stand on the screen (as `pitchwalk run` draws it at this size).
const finalCardText = { x: 360, y: 385, width: 560, height: 255 };
const timelineLine = /^\[\s*\d+\.\d{3}\] /;
const roadLine = new RegExp([
  "\\[info\\] scene ", "OnLoadingCompleted", "LoadArrowsNew download status", "onArrowsLoaded", "LoadFinalCard",
  "hitObject tag", "OnModelAnchored", "OnHotSpotEvent Show", "\\[app\\] the walk ", "\\[error\\] ",
].join("|"));
// On the real clock the walk's length differs by a frame or more: only that it ended is compared.
const road = (lines) => lines.filter((l) => roadLine.test(l))
                             .map((l) => l.replace(timelineLine, "").replace(/(the walk is complete) after .*$/, "$1"));

const failures = [];
const servers = [];

function report(name, problems) {
  if (problems.length === 0) {
    console.log(`PASS ${name}`);
  } else {
    failures.push(name);
    console.log(`FAIL ${name}`);
    for (const p of problems) console.log(`     ${p.replace(/\n/g, "\n     ")}`);
  }
}

function run(cmd, args, options = {}) {
  const r = spawnSync(cmd, args, { encoding: "utf8", maxBuffer: 64 << 20, ...options });
  if (r.error) throw new Error(`${cmd} could not be started: ${r.error.message}`);
  return r;
}

// nginx through the project's own script, in the background; stopped when the tests end.
function serve(name, root, port) {
  const r = run("bash", [path.join(repo, "scripts/web-serve.sh"), "--serve", "--background", "--name", name,
                         "--root", root, ...(port ? ["--port", String(port)] : [])]);
  if (r.status !== 0) throw new Error(`serving ${root} failed:\n${r.stdout}${r.stderr}`);
  servers.push(name);
  return fs.readFileSync(path.join(repo, "build/web-serve", name, "url"), "utf8").trim();
}

function stopServers() {
  for (const name of servers.splice(0))
    run("bash", [path.join(repo, "scripts/web-serve.sh"), "--stop", "--name", name]);
}

function findChromium() {
  if (process.env.PW_CHROMIUM) return process.env.PW_CHROMIUM;
  const r = run("sh", ["-c", "command -v chromium || command -v chromium-browser"]);
  const found = r.stdout.trim().split("\n")[0];
  if (r.status !== 0 || !found) throw new Error("no chromium on PATH (scripts/setup.sh installs it); or set PW_CHROMIUM");
  return found;
}

function get(url, { method = "GET", headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => {
        let body = Buffer.concat(chunks);
        if (res.headers["content-encoding"] === "gzip") body = zlib.gunzipSync(body);
        resolve({ status: res.statusCode, headers: res.headers, body: body.toString("utf8") });
      });
    });
    req.on("error", reject);
    req.setTimeout(10_000, () => req.destroy(new Error(`${url}: no answer in 10 s`)));
    req.end();
  });
}

// --- The server's configuration, on a small site of its own -------------------------------------------------

function writeFixtureSite(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  const put = (rel, data) => {
    fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
    fs.writeFileSync(path.join(dir, rel), data);
  };
  put("index.html", `<!doctype html><title>fixture</title>${"<p>page</p>".repeat(60)}`);
  put("pitchwalk.wasm", Buffer.concat([Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]), Buffer.alloc(4096)]));
  put("pitchwalk.js", `// on the fly\n${"var x = 1;\n".repeat(100)}`);
  put("pitchwalk.js.gz", zlib.gzipSync(`// pre-compressed\n${"var y = 2;\n".repeat(100)}`));
  put("content/catalog.json", JSON.stringify({ format: "pitchwalk-catalog/1", files: [], pad: "x".repeat(400) }));
  put("content/m0/arrows.json", JSON.stringify({ arrows: [], pad: "a".repeat(400) }));
  put("content/m0/arrows.fa3653c82ca71f4622e9.json", JSON.stringify({ arrows: [], pad: "b".repeat(400) }));
}

async function servingChecks() {
  const site = path.join(outDir, "fixture-site");
  writeFixtureSite(site);
  const check = run("bash", [path.join(repo, "scripts/web-serve.sh"), "--check", "--name", "fixture", "--root", site]);
  report("serving: nginx -t accepts the written configuration",
         check.status === 0 ? [] : [`nginx -t failed:\n${check.stdout}${check.stderr}`]);

  const base = serve("fixture", site);
  const gz = { "accept-encoding": "gzip" };
  const noCache = "no-cache";
  const immutable = "public, max-age=31536000, immutable";
  const cases = [
    // path, request headers, status, content type, encoding, cache, CORS, body holds
    ["/", gz, 200, "text/html", "gzip", noCache, undefined, "<title>fixture"],
    ["/pitchwalk.wasm", gz, 200, "application/wasm", "gzip", noCache, undefined, "asm"],
    ["/pitchwalk.wasm", {}, 200, "application/wasm", undefined, noCache, undefined, "asm"],
    ["/pitchwalk.js", gz, 200, "application/javascript", "gzip", noCache, undefined, "// pre-compressed"],
    ["/pitchwalk.js", {}, 200, "application/javascript", undefined, noCache, undefined, "// on the fly"],
    ["/content/catalog.json", gz, 200, "application/json", "gzip", noCache, "*", "pitchwalk-catalog/1"],
    ["/content/m0/arrows.json", gz, 200, "application/json", "gzip", noCache, "*", "aaaa"],
    ["/content/m0/arrows.fa3653c82ca71f4622e9.json", gz, 200, "application/json", "gzip", immutable, "*", "bbbb"],
    // A missing content file still carries the CORS header, so a page on another origin sees the 404 itself.
    ["/content/m0/missing.png", {}, 404, undefined, undefined, undefined, "*", undefined],
    ["/missing.js", {}, 404, undefined, undefined, undefined, undefined, undefined],
  ];
  for (const [rel, headers, status, type, encoding, cache, cors, body] of cases) {
    const problems = [];
    const r = await get(base + rel.slice(1), { headers });
    const want = (what, got, expected) => {
      if (expected !== undefined && got !== expected) problems.push(`${what}: got ${got}, want ${expected}`);
    };
    want("status", r.status, status);
    want("type", (r.headers["content-type"] || "").split(";")[0], type);
    if (encoding !== undefined || status === 200) want("encoding", r.headers["content-encoding"], encoding);
    want("cache-control", r.headers["cache-control"], cache);
    if (r.headers["access-control-allow-origin"] !== cors)
      problems.push(`access-control-allow-origin: got ${r.headers["access-control-allow-origin"]}, want ${cors}`);
    if (body !== undefined && !r.body.includes(body)) problems.push(`the body lacks "${body}"`);
    report(`serving: GET ${rel}${headers["accept-encoding"] ? " (gzip)" : ""}`, problems);
  }
  const pre = await get(base + "content/catalog.json", {
    method: "OPTIONS",
    headers: { origin: "http://127.0.0.1:1", "access-control-request-method": "GET" },
  });
  report("serving: a CORS preflight on content/ is answered",
         pre.status === 204 && pre.headers["access-control-allow-origin"] === "*"
           ? [] : [`got ${pre.status} with allow-origin ${pre.headers["access-control-allow-origin"]}`]);
  // --tls: HTTPS (and HTTP/2) with the certificate the script makes; a client that trusts only that
  // certificate gets the program with its type, and the key is the user's alone.
  {
    const problems = [];
    const tlsName = "fixture-tls";
    const r = run("bash", [path.join(repo, "scripts/web-serve.sh"), "--serve", "--background", "--tls", "--name", tlsName,
                           "--root", site]);
    if (r.status !== 0) {
      problems.push(`--tls did not start:\n${r.stdout}${r.stderr}`);
    } else {
      servers.push(tlsName);
      const dir = path.join(repo, "build/web-serve", tlsName);
      const url = fs.readFileSync(path.join(dir, "url"), "utf8").trim();
      if (!url.startsWith("https://127.0.0.1:")) problems.push(`the URL is ${url}`);
      const ca = fs.readFileSync(path.join(dir, "tls/cert.pem"));
      const answer = await new Promise((resolve) => {
        https.get(url + "pitchwalk.wasm", { ca }, (res) => { res.resume(); resolve(res); })
          .on("error", (e) => resolve({ error: e.message }));
      });
      if (answer.error) problems.push(`GET over TLS: ${answer.error}`);
      else if (answer.statusCode !== 200 || !String(answer.headers["content-type"]).startsWith("application/wasm"))
        problems.push(`GET over TLS: ${answer.statusCode} ${answer.headers["content-type"]}`);
      const mode = fs.statSync(path.join(dir, "tls/key.pem")).mode & 0o777;
      if (mode !== 0o600) problems.push(`the key's mode is ${mode.toString(8)}`);
      run("bash", [path.join(repo, "scripts/web-serve.sh"), "--stop", "--name", tlsName]);
      servers.splice(servers.indexOf(tlsName), 1);
    }
    report("serving: --tls serves HTTPS with its own certificate, the key private", problems);
  }
  const stop = run("bash", [path.join(repo, "scripts/web-serve.sh"), "--stop", "--name", "fixture"]);
  let stopped = true;
  try { await get(base); stopped = false; } catch { /* refused: stopped */ }
  report("serving: --stop ends the background server", stop.status === 0 && stopped ? [] : ["it still answers"]);
  servers.splice(servers.indexOf("fixture"), 1);

  // What the server must not serve: names starting with a dot, and a link out of the folder to a file another
  // user may not read (root's /etc/shadow).
  fs.writeFileSync(path.join(site, ".secret"), "a dotfile");
  fs.mkdirSync(path.join(site, ".git"), { recursive: true });
  fs.writeFileSync(path.join(site, ".git/HEAD"), "ref: refs/heads/main\n");
  fs.symlinkSync("/etc/shadow", path.join(site, "shadow-link"));
  {
    const name = "fixture-only";
    const url = serve(name, site);
    const problems = [];
    for (const rel of [".secret", ".git/HEAD", "shadow-link"]) {
      const r = await get(url + rel);
      if (r.status === 200) problems.push(`GET /${rel} was served`);
    }
    if ((await get(url)).status !== 200) problems.push("GET / was not served");
    // Started as root, the workers are not root.
    if (process.getuid() === 0) {
      const master = fs.readFileSync(path.join(repo, "build/web-serve", name, "nginx.pid"), "utf8").trim();
      const users = run("ps", ["-o", "user=", "--ppid", master]).stdout.trim().split("\n");
      if (users.length === 0 || users.some((u) => u === "root")) problems.push(`the workers run as ${users.join(", ")}`);
    }
    run("bash", [path.join(repo, "scripts/web-serve.sh"), "--stop", "--name", name]);
    servers.splice(servers.indexOf(name), 1);
    report("serving: no dotfile and no link out of the folder is served, and root's workers are not root", problems);
  }
  // A folder whose path holds a space and nginx's own characters is served as that folder, and nothing else
  // of its name reaches the configuration; '$' (which nginx expands) is refused.
  {
    const odd = path.join(outDir, "odd site;listen 0.0.0.0:9 {");
    fs.rmSync(odd, { recursive: true, force: true });
    fs.mkdirSync(odd, { recursive: true });
    fs.writeFileSync(path.join(odd, "index.html"), "<title>odd</title>");
    const problems = [];
    const name = "fixture-odd";
    const r = run("bash", [path.join(repo, "scripts/web-serve.sh"), "--serve", "--background", "--name", name, "--root", odd]);
    if (r.status !== 0) {
      problems.push(`it did not start:\n${r.stdout}${r.stderr}`);
    } else {
      servers.push(name);
      const url = fs.readFileSync(path.join(repo, "build/web-serve", name, "url"), "utf8").trim();
      const page = await get(url);
      if (page.status !== 200 || !page.body.includes("<title>odd")) problems.push(`GET / gave ${page.status}`);
      const conf = fs.readFileSync(path.join(repo, "build/web-serve", name, "nginx.conf"), "utf8");
      const listens = conf.split("\n").filter((l) => /^\s*listen\s/.test(l));
      if (listens.length !== 1 || !listens[0].includes("127.0.0.1:")) problems.push(`listen lines: ${listens.join(" | ")}`);
      run("bash", [path.join(repo, "scripts/web-serve.sh"), "--stop", "--name", name]);
      servers.splice(servers.indexOf(name), 1);
    }
    const dollar = path.join(outDir, "a$uri");
    fs.mkdirSync(dollar, { recursive: true });
    const refused = run("bash", [path.join(repo, "scripts/web-serve.sh"), "--check", "--name", name, "--root", dollar]);
    if (refused.status !== 2 || !refused.stderr.includes("holds a '$'")) problems.push(`'$' gave ${refused.status}: ${refused.stderr}`);
    report("serving: a folder named with spaces and ; { is served as itself, one with $ is refused", problems);
  }
  // --stop stops by the process group the start recorded: a master killed outright leaves its worker serving,
  // and --stop ends that too and says the port is free; a name never started is said to be so.
  {
    const name = "fixture-orphan";
    const url = serve(name, site);
    const problems = [];
    const master = Number(fs.readFileSync(path.join(repo, "build/web-serve", name, "nginx.pid"), "utf8").trim());
    process.kill(master, "SIGKILL");
    if ((await get(url).catch(() => ({ status: 0 }))).status !== 200) problems.push("the orphaned worker did not serve");
    const stop = run("bash", [path.join(repo, "scripts/web-serve.sh"), "--stop", "--name", name]);
    servers.splice(servers.indexOf(name), 1);
    const port = new URL(url).port;
    if (stop.status !== 0 || !stop.stdout.includes(`port ${port} is free`)) problems.push(`--stop said: ${stop.stdout}${stop.stderr}`);
    let answered = true;
    try { await get(url); } catch { answered = false; }
    if (answered) problems.push("the worker still answers");
    const never = run("bash", [path.join(repo, "scripts/web-serve.sh"), "--stop", "--name", "never-started"]);
    if (never.stdout.includes("stopped") || !never.stdout.includes("no server never-started was running"))
      problems.push(`--stop of a name never started said: ${never.stdout}${never.stderr}`);
    report("serving: --stop ends the workers of a killed master, checks the port, and says what it found", problems);
  }

  // A pid file left behind may name a process that is not our nginx by now: --stop must leave it alone.
  const other = spawn("sleep", ["30"], { stdio: "ignore" });
  fs.writeFileSync(path.join(repo, "build/web-serve/fixture/nginx.pid"), `${other.pid}\n`);
  run("bash", [path.join(repo, "scripts/web-serve.sh"), "--stop", "--name", "fixture"]);
  await new Promise((resolve) => setTimeout(resolve, 300));  // an ended child is seen once the loop turns
  const alive = other.exitCode === null && other.signalCode === null;
  report("serving: --stop leaves a process that is not its nginx alone", alive ? [] : ["the process was stopped"]);
  other.kill();
}

// --- The page in the browser -------------------------------------------------------------------------------

// Waits for the run to tell it is over for as long as it goes on: it is given up once it has neither drawn 30
// frames nor logged a line for `stallMs`, or has drawn more than `maxFrames`. A walk on the real clock steps a
// tenth of a second at most a frame, so on a busy machine it takes as long as its frames make it, not a time
// known beforehand. The page's window.pitchwalkDone, or why it was given up.
async function untilDone(page, consoleLines, stallMs, maxFrames = Infinity) {
  const progress = () => page.evaluate(() => (window.pitchwalkTimes && window.pitchwalkTimes.frames || {}).count)
                             .catch(() => undefined);  // between two documents
  let seen = `${await progress()} ${consoleLines.length}`;
  let since = Date.now();
  for (;;) {
    try {
      const handle = await page.waitForFunction(() => window.pitchwalkDone, null, { timeout: 1000, polling: 50 });
      return { done: await handle.jsonValue() };
    } catch (e) {
      if (!/Timeout/i.test(String(e))) throw e;
    }
    const frames = await progress();
    if (frames > maxFrames) return { why: `still walking after ${frames} frames, want at most ${maxFrames}` };
    const now = `${frames} ${consoleLines.length}`;
    if (now !== seen) {
      seen = now;
      since = Date.now();
    } else if (Date.now() - since > stallMs) {
      return { why: `nothing drawn or logged for ${stallMs / 1000} s` };
    }
  }
}

// Opens the page and collects the console until the run tells it is over (or it stalls).
// `browser` may also be a browser context, whose pages share their storage and service worker, or a page.
async function openPage(browser, url, timeoutMs, device, maxFrames) {
  const page = browser.goto ? browser
             : await (browser.newContext ? browser.newPage(device || { viewport }) : browser.newPage());
  const consoleLines = [];
  const pageErrors = [];
  const started = Date.now();
  page.on("console", (m) => consoleLines.push({ type: m.type(), text: m.text(), ms: Date.now() - started }));
  page.on("pageerror", (e) => pageErrors.push(String(e.message || e)));
  let done = null;
  let timedOut = false;
  let why = null;
  try {
    await page.goto(url, { timeout: timeoutMs });
    const end = await untilDone(page, consoleLines, timeoutMs, maxFrames);
    done = end.done || null;
    timedOut = !end.done;
    why = end.why || null;
  } catch (e) {
    if (!/Timeout/i.test(String(e))) throw e;
    timedOut = true;
    why = `the page did not load in ${timeoutMs / 1000} s`;
  }
  const times = await page.evaluate(() => window.pitchwalkTimes || null).catch(() => null);
  // What the visitor sees instead of the log: the page's message, if any, and the log on the page (debug=1).
  const shownLog = await page.evaluate(() => document.getElementById("log")?.textContent || "").catch(() => "");
  const message = await page.evaluate(() => window.pitchwalkMessage || null).catch(() => null);
  // The clips Web Audio was asked to start, and its context's state.
  const audio = await page.evaluate(() => {
    const a = window.Module && window.Module.pwAudio;
    return a ? { started: a.started || 0, state: a.context ? a.context.state : "none" } : null;
  }).catch(() => null);
  return { page, consoleLines, pageErrors, done, timedOut, why, times, shownLog, message, audio };
}

// The share of green-dominant pixels in a region of a screenshot (fractions of the view), counted in the
// browser itself, which decodes the PNG.
async function greenShare(page, png, region) {
  return page.evaluate(async ({ data, region }) => {
    const img = new Image();
    img.src = `data:image/png;base64,${data}`;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext("2d");
    ctx.drawImage(img, 0, 0);
    const x0 = Math.floor(region.x0 * c.width), x1 = Math.floor(region.x1 * c.width);
    const y0 = Math.floor(region.y0 * c.height), y1 = Math.floor(region.y1 * c.height);
    const px = ctx.getImageData(x0, y0, x1 - x0, y1 - y0).data;
    let green = 0;
    for (let i = 0; i < px.length; i += 4) {
      const [r, g, b] = [px[i], px[i + 1], px[i + 2]];
      if (g > 70 && g > r * 1.25 && g > b * 1.25) ++green;
    }
    return green / (px.length / 4);
  }, { data: png.toString("base64"), region });
}

function firstDifference(want, got) {
  const n = Math.max(want.length, got.length);
  for (let i = 0; i < n; ++i) {
    if (want[i] !== got[i]) {
      const from = Math.max(0, i - 2);
      const show = (lines) => lines.slice(from, i + 3).map((l, k) => `${from + k + 1}: ${l}`).join("\n");
      return `the lines differ first at line ${i + 1} (native ${want.length} lines, browser ${got.length}):\n` +
             `native:\n${show(want)}\nbrowser:\n${show(got)}`;
    }
  }
  return null;
}

// Where `want` is not an ordered subsequence of `got`: the first line of it not found in order.
function notSubsequence(want, got) {
  let at = 0;
  for (let i = 0; i < want.length; ++i) {
    while (at < got.length && got[at] !== want[i]) ++at;
    if (at === got.length) return `the native run's line ${i + 1} is not found in order: ${want[i]}`;
    ++at;
  }
  return null;
}

// What is wrong with one run, compared with what was expected of it.
// withoutTaps leaves the taps out of the road; loadersUnordered compares the road's lines before the placement
// (the loaders, done in whichever frames the fetches arrive on the real clock) as a set.
function judge(expected, observed, allowedErrors, onlyRoad, subsequence,
               { debug = false, message = null, withoutTaps = false, loadersUnordered = false } = {}) {
  const problems = [];
  if (observed.timedOut) problems.push(`the run did not end in time: window.pitchwalkDone never set (${observed.why})`);
  else if (!observed.done || observed.done.code !== expected.code)
    problems.push(`exit code: got ${JSON.stringify(observed.done)}, want ${expected.code}`);
  const browserOwn = (t) => allowedErrors.some((re) => re.test(t));
  const runLines = observed.consoleLines.filter((m) => (m.type === "log" || m.type === "error") && !browserOwn(m.text));
  const got = runLines.map((m) => m.text);
  if (!observed.timedOut) {
    // How many taps the placement takes depends on the frames' times on the real clock: taps are left out.
    const placed = (lines) => road(lines).filter((l) => !/hitObject tag/.test(l));
    const loadersAsSet = (lines) => {
      const at = lines.findIndex((l) => /OnModelAnchored/.test(l));
      return at < 0 ? lines : [...lines.slice(0, at).sort(), ...lines.slice(at)];
    };
    const ours = (lines) => (loadersUnordered ? loadersAsSet : (l) => l)((withoutTaps ? placed : road)(lines));
    const diff = subsequence ? notSubsequence(placed(expected.lines), placed(got))
               : onlyRoad ? firstDifference(ours(expected.lines), ours(got)) : firstDifference(expected.lines, got);
    if (diff) problems.push(diff);
  }
  // Every error line of the native run is a console error, and every console error is a line of it.
  const gotErrors = runLines.filter((m) => m.type === "error").map((m) => m.text);
  const want = new Set(expected.lines);
  for (const l of expected.lines.filter((l) => /\[error\] /.test(l)))
    if (!gotErrors.includes(l)) problems.push(`console error missing: ${l}`);
  for (const e of gotErrors) if (!want.has(e)) problems.push(`console error the native run does not print: ${e}`);
  // The visitor never sees the log: the page tells what went wrong in words of its own. With debug=1 the log
  // is on the page too.
  if (debug) {
    const shown = new Set(observed.shownLog.split("\n"));
    for (const l of expected.lines.filter((l) => /\[error\] /.test(l)))
      if (!shown.has(l)) problems.push(`with debug=1, an error not shown on the page: ${l}`);
  } else if (observed.shownLog !== "") {
    problems.push(`the log shows on the page: ${observed.shownLog.split("\n")[0]}`);
  }
  if (!observed.timedOut && observed.message !== message)
    problems.push(`the page's message: got ${observed.message}, want ${message}`);
  for (const e of observed.pageErrors) problems.push(`page error: ${e}`);
  return problems;
}

function nativeRun(native, link, content, more = []) {
  const args = ["run", "--timeline", "--content", content, ...more];
  if (link) args.splice(1, 0, link);
  const r = run(native, args, { timeout: caseTimeoutMs });
  if (r.status === null) throw new Error(`${native} ${args.join(" ")} did not end`);
  // What keeps the native run from starting is its standard error's "run: REASON": the page, which has no
  // standard error, prints it as the console error "[app] REASON".
  const failures = r.stderr.split("\n").filter((l) => l.startsWith("run: ")).map((l) => "[app] " + l.slice(5));
  return { code: r.status, lines: r.stdout.split("\n").filter((l) => l !== "").concat(failures) };
}

// Where the pitch's near left shows beside the final card (fractions of the view), and how much of it must be
// green.
const fieldRegion = { x0: 0.0, x1: 0.22, y0: 0.6, y1: 0.95 };
const portraitFieldRegion = { x0: 0.0, x1: 0.25, y0: 0.75, y1: 0.95 };
const landscapeFieldRegion = { x0: 0.12, x1: 0.26, y0: 0.85, y1: 0.98 };
const minGreen = 0.5;

// The frames a walk on the real clock may take: the browser draws 60 frames a second at most, so each steps a
// sixtieth of a second or more; twice what the native walk's length and half a minute of loading take so.
function realClockFrames(expected) {
  const walked = expected.lines.map((l) => /the walk is complete after ([\d.]+) s/.exec(l)).find(Boolean);
  return walked ? Math.ceil(2 * 60 * (Number(walked[1]) + 30)) : Infinity;
}

async function pageRun(browser, c, base, expected) {
  const observed = await openPage(browser, (c.page || base) + c.query, c.timeoutMs || caseTimeoutMs, c.device,
                                  /[?&]realtime=1/.test(c.query) ? realClockFrames(expected) : Infinity);
  const problems = judge(expected, observed, c.allowedErrors || [], Boolean(c.roadOnly), Boolean(c.subsequence),
                         { debug: /[?&]debug=1/.test(c.query), message: c.message || null });
  if (c.narrated) {
    // Each time a hotspot shows, its narration starts, through a running audio context.
    const want = observed.consoleLines.filter((m) => /OnHotSpotEvent Show True/.test(m.text)).length;
    const a = observed.audio;
    if (!a || a.started !== want || a.state !== "running")
      problems.push(`Web Audio: ${JSON.stringify(a)}, want ${want} clips started in a running context`);
  }
  // A message is on screen, with Retry where trying again may help.
  if (c.message && !observed.timedOut) {
    const retry = ["unreachable", "offline", "failed"].includes(c.message);
    if (!(await observed.page.isVisible("#message"))) problems.push("the message is not on screen");
    if ((await observed.page.isVisible("#retry")) !== retry) problems.push(`Retry ${retry ? "missing" : "shown"}`);
  }
  // The page names its context on the console: the renderer needs WebGL2.
  if (c.screenshot && !observed.consoleLines.some((m) => /^\[app\] canvas: .*WebGL 2\.0/.test(m.text)))
    problems.push("no WebGL2 context: no console line \"[app] canvas: ... WebGL 2.0 ...\"");
  if (c.screenshot && !observed.timedOut) {
    const png = await observed.page.screenshot({ path: path.join(outDir, `${c.id}.png`) });
    const share = await greenShare(observed.page, png, c.screenshot);
    if (share < minGreen)
      problems.push(`the screenshot (build/web-test/${c.id}.png) shows green on ${(share * 100).toFixed(1)}% ` +
                    `of the field's place, want at least ${minGreen * 100}%`);
  }
  if (c.picture && !observed.timedOut) await observed.page.screenshot({ path: path.join(outDir, `${c.id}.png`) });
  // The final card's text (the card is opaque: nothing of the field shows through it), for a comparison.
  if (c.cardText && !observed.timedOut)
    await observed.page.screenshot({ path: path.join(outDir, `${c.id}-card.png`), clip: finalCardText });
  if (problems.length > 0)
    fs.writeFileSync(path.join(outDir, `${c.id}.console.txt`),
                     observed.consoleLines.map((m) => `${m.type} ${m.text}`).join("\n") + "\n");
  // Wall-clock milestones from the start of the page's load, for the record (not checked).
  const marks = [];
  for (const [name, re] of [["first line", timelineLine], ["content loaded", /\[info\] LoadFinalCard$/],
                            ["end", /\[app\] the walk |\[app\] run ended/]]) {
    const m = observed.consoleLines.find((l) => re.test(l.text));
    if (m) marks.push(`${name} ${m.ms} ms`);
  }
  // The page's own account (performance.now() from the navigation's start), where it gives one.
  const t = observed.times;
  if (t && t.firstFrame !== undefined) marks.push(`first frame at ${t.firstFrame.toFixed(0)} ms`);
  if (t && t.gate !== undefined) marks.push(`gate at ${t.gate.toFixed(0)} ms`);
  if (t && t.frames) marks.push(`step ${t.frames.stepMs.toFixed(3)} ms, draw ${t.frames.drawMs.toFixed(2)} ms a frame`);
  await observed.page.close();
  return { problems, marks: marks.join(", ") };
}

async function browserChecks(browser) {
  const native = process.env.PW_NATIVE || path.join(repo, "build/default/app/pitchwalk");
  const site = process.env.PW_WEB_SITE || path.join(repo, "build/web");
  for (const need of [native, path.join(site, "pitchwalk.wasm"), path.join(site, "content/catalog.json")])
    if (!fs.existsSync(need)) throw new Error(`${need} is missing: build it first (scripts/test.sh web does)`);
  if (phoneOnly) {
    const base = serve("web-test", site);
    const onScreen = await screenRun(browser, base, nativeRun(native, null, base + "content/", ["--device", "screen"]));
    report(`browser: a phone without WebXR walks m0 on the screen by Next (${onScreen.marks})`, onScreen.problems);
    return;
  }
  if (offlineOnly) {
    await screenChecks(browser, native, serve("web-test", site), site);
    return Promise.all([offlineChecks(browser, native, site), newVersionCheck(browser, native, site)]);
  }
  const base = serve("web-test", site);
  // Copies of the content root with one fault each, served together on another origin (another port).
  const brokenSite = path.join(outDir, "broken-site");
  fs.rmSync(brokenSite, { recursive: true, force: true });
  const faults = {
    missingFile: (root) => fs.rmSync(path.join(root, "m0/hotspot-2.png")),
    noCatalog: (root) => fs.rmSync(path.join(root, "catalog.json")),
    longerFile: (root) => fs.appendFileSync(path.join(root, "m0/arrows.json"), " "),
  };
  for (const [name, spoil] of Object.entries(faults)) {
    fs.cpSync(path.join(site, "content"), path.join(brokenSite, name, "content"), { recursive: true });
    spoil(path.join(brokenSite, name, "content"));
  }
  // The page in a folder of another site, as a shared link names it: https://HOST/PATH/?scene=...
  fs.symlinkSync(site, path.join(brokenSite, "play"));
  // A match laid out by `content new`, as an author starts one, served from the same other origin.
  const made = run(native, ["content", "new", path.join(brokenSite, "new-match", "content"), "--match", "club1"],
                   { timeout: caseTimeoutMs });
  if (made.status !== 0) throw new Error(`content new failed: ${made.stdout}${made.stderr}`);
  // A content root outside any content/ folder: the server sends no Access-Control-Allow-Origin for it.
  fs.cpSync(path.join(site, "content"), path.join(brokenSite, "nocors", "root"), { recursive: true });
  // The matches written in Arabic, Korean, Thai and Chinese, published with the fonts cut to their characters:
  // the page has only its own Latin cut of the built-in font, so every other glyph must come with the content (a
  // character no font covers is a drawing error the native run does not print). The Thai one comes with the
  // words its texts hold, too, and again without them: the page has no dictionary of its own.
  const published = run(native, ["content", "publish", path.join(repo, "tests/fixtures/scripts/root"), "--out",
                                 path.join(brokenSite, "scripts/content")], { timeout: caseTimeoutMs });
  if (published.status !== 0) throw new Error(`content publish of the script matches failed: ${published.stderr}`);
  for (const id of ["th1", "th1-nowords"]) fs.rmSync(path.join(outDir, `${id}-card.png`), { force: true });
  const noWords = path.join(brokenSite, "scripts-nowords/content");
  fs.cpSync(path.join(brokenSite, "scripts/content"), noWords, { recursive: true });
  const noWordsCatalog = JSON.parse(fs.readFileSync(path.join(noWords, "catalog.json"), "utf8"));
  noWordsCatalog.assets = noWordsCatalog.assets.filter((a) => a.type !== "Words");
  fs.writeFileSync(path.join(noWords, "catalog.json"), JSON.stringify(noWordsCatalog));
  const brokenBase = serve("web-test-broken", brokenSite);
  const broken = Object.fromEntries(Object.keys(faults).map((name) => [name, `${brokenBase}${name}/content/`]));
  const notFound = /^Failed to load resource: the server responded with a status of 404/;
  const ownRoot = base + "content/";
  const m12 = "pitchwalk://open?scene=kelo&match=m12";
  const cases = [
    { id: "m0", name: "the default link walks m0 to the final card", query: "?visitor=1", link: null,
      content: ownRoot, screenshot: fieldRegion },
    { id: "m12", name: "?scene=kelo&match=m12 opens m12", query: "?scene=kelo&match=m12&visitor=1", link: m12,
      content: ownRoot },
    { id: "m12-link", name: "link=pitchwalk://open?... opens m12", link: m12, content: ownRoot,
      query: `?link=${encodeURIComponent(m12)}&visitor=1` },
    { id: "m12-folder", name: "the page in a folder of a site: PATH/?scene=kelo&match=m12 opens m12", link: m12,
      content: `${brokenBase}play/content/`, page: `${brokenBase}play/`, query: "?scene=kelo&match=m12&visitor=1" },
    { id: "m99", name: "?scene=kelo&match=m99, a match the content lacks, fails as natively: \"not available\"",
      content: ownRoot, link: "pitchwalk://open?scene=kelo&match=m99", query: "?scene=kelo&match=m99&visitor=1",
      message: "unavailable" },
    { id: "m99-debug", name: "with debug=1 the log shows on the page", content: ownRoot,
      link: "pitchwalk://open?scene=kelo&match=m99", query: "?scene=kelo&match=m99&visitor=1&debug=1",
      message: "unavailable" },
    { id: "no-scene", name: "?scene=nowhere, a scene there is not, fails as natively: \"not available\"",
      content: ownRoot, link: "pitchwalk://open?scene=nowhere&match=m0", query: "?scene=nowhere&match=m0&visitor=1",
      message: "unavailable" },
    // Frames of a tenth of a second (a busy machine) may carry the visitor out of a hotspot and back: the
    // native road must be found in order, and each showing narrated.
    { id: "realtime", name: "m0 walked on the real clock with its narration (realtime=1)", link: null,
      content: ownRoot, query: "?visitor=1&realtime=1", subsequence: true, narrated: true, beside: true },
    { id: "phone", name: "a phone's portrait view, touch and pixel ratio 3, walks m0", query: "?visitor=1",
      link: null, content: ownRoot, screenshot: portraitFieldRegion, roadOnly: true,
      device: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
    { id: "phone-landscape", name: "a phone's landscape view walks m0", query: "?visitor=1", link: null,
      content: ownRoot, screenshot: landscapeFieldRegion,
      device: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
    { id: "missing-file", name: "a content root on another origin without m0/hotspot-2.png: \"cannot be reached\"",
      link: null, content: broken.missingFile, query: `?visitor=1&content=${encodeURIComponent(broken.missingFile)}`,
      allowedErrors: [notFound], message: "unreachable" },
    { id: "no-catalog", name: "a content root on another origin without its catalog: \"cannot be reached\"",
      link: null, content: broken.noCatalog, query: `?visitor=1&debug=1&content=${encodeURIComponent(broken.noCatalog)}`,
      allowedErrors: [notFound], message: "unreachable" },
    // The browser refuses the answer: no native run to compare with, the page's own line instead.
    { id: "no-cors", name: "a content root on another origin without CORS: \"this browser blocked the match\"",
      link: null, content: `${brokenBase}nocors/root/`,
      query: `?visitor=1&content=${encodeURIComponent(`${brokenBase}nocors/root/`)}`, message: "blocked",
      allowedErrors: [/blocked by CORS policy/, /^Failed to load resource: net::ERR_FAILED/],
      expected: { code: 1, lines: [`[app] content ${brokenBase}nocors/root/: catalog.json: download from ` +
        `${brokenBase}nocors/root/catalog.json failed: the browser blocked the answer: the server does not allow ` +
        "this page's origin (it sends no Access-Control-Allow-Origin for it: CORS)"] } },
    { id: "longer-file", name: "a content root whose m0/arrows.json is longer than its catalog says", link: null,
      content: broken.longerFile, query: `?visitor=1&content=${encodeURIComponent(broken.longerFile)}`,
      message: "unavailable" },
    ...["ar1", "ko1", "th1", "zh1"].map((match) => {
      const scripts = `${brokenBase}scripts/content/`;
      return { id: match, name: `${match}, written in its own script, walks with the fonts it came with`,
               link: `pitchwalk://open?scene=kelo&match=${match}`, content: scripts, picture: true,
               cardText: match === "th1",
               query: `?scene=kelo&match=${match}&visitor=1&content=${encodeURIComponent(scripts)}` };
    }),
    { id: "th1-nowords", name: "th1 walks without the words it came with", link: "pitchwalk://open?scene=kelo&match=th1",
      content: `${brokenBase}scripts-nowords/content/`, cardText: true,
      query: `?scene=kelo&match=th1&visitor=1&content=${encodeURIComponent(`${brokenBase}scripts-nowords/content/`)}` },
    // Its one hotspot and one player arrive in the same frame, in whichever order their downloads end: the
    // road of events is compared.
    { id: "new-match", name: "a match laid out by content new walks to its final card", roadOnly: true,
      link: "pitchwalk://open?scene=kelo&match=club1", content: `${brokenBase}new-match/content/`,
      query: `?scene=kelo&match=club1&visitor=1&content=${encodeURIComponent(`${brokenBase}new-match/content/`)}` },
  ];
  // The walk on the real clock takes its own half minute: it runs in a page of its own beside the others,
  // once the first run (whose timings are the ones to read) is over.
  const check = async (c) => {
    const { problems, marks } = await pageRun(browser, c, base, c.expected || nativeRun(native, c.link, c.content));
    report(`browser: ${c.name} (${marks})`, problems);
  };
  const [first, ...rest] = cases.filter((c) => !c.beside);
  await check(first);
  const beside = [...cases.filter((c) => c.beside).map(check), newVersionCheck(browser, native, site)];
  for (const c of rest) await check(c);
  await Promise.all(beside);
  {
    // The final card's Thai breaks between its words with the words th1 came with, and elsewhere without them.
    const [withWords, without] = ["th1", "th1-nowords"].map((id) => path.join(outDir, `${id}-card.png`));
    const problems = [];
    if (!fs.existsSync(withWords) || !fs.existsSync(without)) problems.push("a walk did not reach its final card");
    else if (fs.readFileSync(withWords).equals(fs.readFileSync(without)))
      problems.push(`the final card's Thai breaks the same without the words th1 came with (build/web-test/th1-card.png): ` +
                    "they did not reach the page's text engine");
    report("browser: th1's Thai lines break between the words that came with it", problems);
  }
  const viewer = await viewerRun(browser, base, nativeRun(native, null, ownRoot));
  report(`browser: the simulated room without the visitor (device=sim) loads m0 on the real clock, its steady ` +
         `frames waiting for no WebGL answer (${viewer.marks})`, viewer.problems);
  const onScreen = await screenRun(browser, base, nativeRun(native, null, ownRoot, ["--device", "screen"]));
  report(`browser: a phone without WebXR walks m0 on the screen by Next (${onScreen.marks})`, onScreen.problems);
  await linkRuns(browser, base);
  await screenChecks(browser, native, base, site);
  await offlineChecks(browser, native, site);
  await reportChecks(browser, native, path.join(site, "content"));
}

// The page `content report` writes for a content root, opened from disk as a content lead would: it loads
// with no error, fetches nothing, and shows the map of each of the root's matches.
async function reportChecks(browser, native, root) {
  const dir = path.join(outDir, "report");
  fs.rmSync(dir, { recursive: true, force: true });
  const written = run(native, ["content", "report", root, "--out", dir], { timeout: caseTimeoutMs });
  const problems = [];
  if (written.status !== 0) problems.push(`content report failed: ${written.stdout}${written.stderr}`);
  const catalog = JSON.parse(fs.readFileSync(path.join(root, "catalog.json"), "utf8"));
  const matches = catalog.assets.filter((a) => a.type === "ArrowsData" && a.key.endsWith("arrow"))
                                .map((a) => a.key.slice(0, -"arrow".length));
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error" || m.type() === "warning") errors.push(`console: ${m.text()}`); });
  page.on("pageerror", (e) => errors.push(`page error: ${e.message || e}`));
  page.on("request", (r) => { if (!/^(file|data):/.test(r.url())) errors.push(`fetched ${r.url()}`); });
  page.on("requestfailed", (r) => errors.push(`failed: ${r.url().slice(0, 80)}`));
  await page.goto(`file://${path.join(dir, "report.html")}`, { waitUntil: "load", timeout: caseTimeoutMs });
  const shown = await page.evaluate(() => Array.from(document.querySelectorAll("section.match")).map((s) => {
    const map = s.querySelector("img.field-map");
    return { id: s.id, map: !!map && map.complete && map.naturalWidth > 0 && map.getBoundingClientRect().height > 0 };
  }));
  await page.screenshot({ path: path.join(outDir, "report.png"), fullPage: false });
  await page.close();
  problems.push(...errors);
  for (const m of matches) {
    const section = shown.find((s) => s.id === `match-${m}`);
    if (!section) problems.push(`no section for match ${m}`);
    else if (!section.map) problems.push(`match ${m}: its field map does not show`);
  }
  if (shown.length !== matches.length) problems.push(`${shown.length} match sections for ${matches.length} matches`);
  report(`report: the page of ${path.relative(repo, root)} loads from disk and shows the maps of ${matches.join(", ")}`, problems);
}

// The phones of the screens' table (CSS pixels and pixel ratio), each held upright and sideways.
const phones = [[390, 844, 3], [412, 915, 2.625], [360, 780, 3], [768, 1024, 2]]
  .flatMap(([w, h, r]) => [[w, h, r], [h, w, r]]);

// What is wrong with the page's buttons that show: each must lie wholly inside the screen (less the insets
// given), be 44 CSS pixels or more each way, overlap no other, and be named for a screen reader.
function buttonProblems(page, insets = { top: 0, right: 0, bottom: 0, left: 0 }) {
  return page.evaluate((inset) => {
    const shown = [...document.querySelectorAll("button")].filter((b) => {
      const r = b.getBoundingClientRect();
      return b.offsetParent !== null && getComputedStyle(b).visibility !== "hidden" && r.width > 0 && r.height > 0;
    });
    const problems = [];
    const rects = shown.map((b) => ({ name: b.getAttribute("aria-label") || b.textContent.trim(), r: b.getBoundingClientRect() }));
    rects.forEach(({ name, r }, i) => {
      const at = `"${name}" at ${r.left.toFixed(1)},${r.top.toFixed(1)} ${r.width.toFixed(1)}x${r.height.toFixed(1)}`;
      if (!name) problems.push(`a button without a name: ${at}`);
      if (r.left < inset.left - 0.5 || r.top < inset.top - 0.5 || r.right > innerWidth - inset.right + 0.5 ||
          r.bottom > innerHeight - inset.bottom + 0.5)
        problems.push(`${at} is not wholly inside the screen's safe area`);
      if (r.width < 44 || r.height < 44) problems.push(`${at} is smaller than 44 CSS pixels`);
      for (const o of rects.slice(i + 1))
        if (r.left < o.r.right && o.r.left < r.right && r.top < o.r.bottom && o.r.top < r.bottom)
          problems.push(`${at} overlaps "${o.name}"`);
    });
    return { problems, names: rects.map((b) => b.name) };
  }, insets);
}

// The page's texts that show in a font under 16 CSS pixels.
function smallTexts(page) {
  return page.evaluate(() => [...document.querySelectorAll("body *")].filter((e) =>
    e.offsetParent !== null && [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim()))
    .map((e) => [e, parseFloat(getComputedStyle(e).fontSize)]).filter(([, size]) => size < 16)
    .map(([e, size]) => `the text "${e.textContent.trim().slice(0, 40)}" is ${size} CSS pixels, want 16 or more`));
}

// A phone whose browser has no WebXR (navigator.xr absent, as in Safari on an iPhone), held with its top up and
// tilted 30 degrees down (the DevTools protocol's device-orientation override), whose visitor asks for reduced
// motion: the start screen says why there is no AR and what the visitor gets; after Start the field is placed
// on the screen, the view turns with the phone, and tapping "Next" (the page's own button over the drawn one)
// walks m0 to the final card with the events of the native screen walk (`run --device screen`), in order, and
// no error. On the start screen, at the first hotspot and at the final card the screens' table: on each phone, upright and
// sideways, every button of the page that shows lies on the screen, apart from the others, 44 CSS pixels or
// more, named, and every text of the page is 16 CSS pixels or more; and the buttons keep within a notch's and a
// home bar's insets where the phone has them.
async function screenRun(browser, base, expected) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                             isMobile: true, hasTouch: true, reducedMotion: "reduce" });
  await context.addInitScript(() => {
    Object.defineProperty(Navigator.prototype, "xr", { get: () => undefined, configurable: true });
  });
  const page = await context.newPage();
  const orientation = await context.newCDPSession(page);
  const hold = (alpha) => orientation.send("DeviceOrientation.setDeviceOrientationOverride", { alpha, beta: 60, gamma: 0 });
  await hold(0);
  const consoleLines = [];
  const pageErrors = [];
  page.on("console", (m) => consoleLines.push({ type: m.type(), text: m.text() }));
  page.on("pageerror", (e) => pageErrors.push(String(e.message || e)));
  const problems = [];
  const state = () => page.evaluate(() => (window.Module && Module.pitchwalkScreen && Module.pitchwalkScreen.state) || {});
  const until = (test, what, timeout = caseTimeoutMs) =>
    page.waitForFunction(test, null, { timeout, polling: 50 }).then(() => true, () => { problems.push(what); return false; });
  const started = Date.now();
  let presses = 0;
  let timedOut = false;
  try {
    await page.goto(base, { timeout: caseTimeoutMs });
    await page.waitForSelector("#view-only", { state: "visible", timeout: caseTimeoutMs });
    const why = await page.textContent("#start-note");
    if (!/does not offer augmented reality/.test(why) || !/tap Next/.test(why))
      problems.push(`the start screen does not say why there is no AR and what the visitor gets: "${why}"`);
    await screensTable(page, orientation, problems, { where: "start", ready: startSettled,
                                                      want: ["Start", "Save for offline", "Share"] });
    await page.tap("#view-only");
    if (await until(() => Module.pitchwalkScreen?.state?.walk === "standing", "the field was never placed")) {
      // Once the placed visitor has turned to face the path (the view's heading the same over ten of the
      // page's frames), the view turns with the phone.
      await page.waitForFunction(() => {
        const yaw = Module.pitchwalkScreen.state.yaw;
        const seen = window.pitchwalkTestYaw || (window.pitchwalkTestYaw = { yaw, frames: 0 });
        seen.frames = Math.abs(yaw - seen.yaw) < 0.01 ? seen.frames + 1 : 0;
        seen.yaw = yaw;
        return seen.frames >= 10;
      }, null, { polling: "raf", timeout: caseTimeoutMs }).catch(() => problems.push("the view never settled after the placement"));
      const before = await state();
      const turned = (yaw) => ((yaw - before.yaw + 540) % 360) - 180;
      await hold(40);
      if (!(await until(`Math.abs(((Module.pitchwalkScreen.state.yaw - ${before.yaw} + 540) % 360) - 180 + 40) < 0.5`,
                        "the view did not turn with the phone", 20_000)))
        problems.push(`turned by ${turned((await state()).yaw).toFixed(2)} degrees, want -40`);
      if (Math.abs((await state()).pitch - 30) > 0.5) problems.push(`the view's tilt is ${(await state()).pitch}, want 30`);
      await hold(0);
      await until(`Math.abs(Module.pitchwalkScreen.state.yaw - ${before.yaw}) < 0.5`, "the view did not turn back", 20_000);
      const png = await page.screenshot({ path: path.join(outDir, "screen-placed.png") });
      const share = await greenShare(page, png, { x0: 0.0, x1: 0.3, y0: 0.55, y1: 0.75 });
      if (share < minGreen) problems.push(`the placed field (build/web-test/screen-placed.png) shows green on ` +
                                          `${(share * 100).toFixed(1)}% of its place, want at least ${minGreen * 100}%`);
      if (!(await page.evaluate(() => window.pitchwalkReducedMotion)))
        problems.push("the page did not hand the visitor's reduced motion to the program");
      // Next, each time the walk stands, until the walk is complete; the screens' table at the first hotspot.
      while (presses < 10 && !(await page.evaluate(() => window.pitchwalkDone))) {
        if (presses === 1)
          await screensTable(page, orientation, problems, { where: "walk", ready: walkSettled,
                                                            want: ["Reset", "Close", "1:2", "1:1", "Next",
                                                                   "Play or pause the narration"] });
        await page.tap('#pw-buttons button[aria-label="Next"]');
        ++presses;
        if (!(await until(() => Module.pitchwalkScreen.state.walk !== "standing",
                          `the walk did not set out after Next ${presses}`, 5000)) ||
            !(await until(() => window.pitchwalkDone || Module.pitchwalkScreen.state.walk === "standing",
                          `the walk did not come to its next stage after Next ${presses}`))) break;
      }
      await page.screenshot({ path: path.join(outDir, "screen-final.png") });
      if (await page.evaluate(() => window.pitchwalkDone))
        await screensTable(page, orientation, problems, { where: "final", ready: closeSettled, want: ["Reset", "Close"] });
    }
  } catch (e) {
    if (!/Timeout/i.test(String(e))) throw e;
    timedOut = true;
  }
  const done = await page.evaluate(() => window.pitchwalkDone || null).catch(() => null);
  const shownLog = await page.evaluate(() => document.getElementById("log")?.textContent || "").catch(() => "");
  const message = await page.evaluate(() => window.pitchwalkMessage || null).catch(() => null);
  problems.push(...judge(expected, { consoleLines, pageErrors, done, timedOut, shownLog, message }, [], true, false,
                         { withoutTaps: true, loadersUnordered: true }));
  if (problems.length > 0)
    fs.writeFileSync(path.join(outDir, "screen.console.txt"), consoleLines.map((m) => `${m.type} ${m.text}`).join("\n") + "\n");
  await context.close();
  return { problems, marks: `${presses} taps on Next, ${Date.now() - started} ms` };
}

// The screens' table, on one page, the phone's screen set through the DevTools protocol; back to the page's own
// screen after. `where` names the screen shown (its pictures are build/web-test/screens-WHERE-WxH.png), `ready`
// tells when its layout has settled at a size, `want` the buttons it must have shown on some phone.
async function screensTable(page, cdp, problems, { where, ready, want }) {
  const seen = new Set();
  const settle = (w, h) => page.waitForFunction(ready, [w, h], { timeout: 10_000, polling: 50 }).catch(() => {});
  for (const [w, h, r] of phones) {
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: w, height: h, deviceScaleFactor: r, mobile: true });
    await settle(w, h);
    const { problems: found, names } = await buttonProblems(page);
    for (const p of [...found, ...(await smallTexts(page))]) problems.push(`${where}, ${w}x${h} at ${r}x: ${p}`);
    names.forEach((n) => seen.add(n));
    // Taken through the protocol too: the page's own screenshot is at the context's size, not the phone's.
    const { data } = await cdp.send("Page.captureScreenshot", { format: "png" });
    fs.writeFileSync(path.join(outDir, `screens-${where}-${w}x${h}.png`), Buffer.from(data, "base64"));
  }
  for (const name of want)
    if (!seen.has(name)) problems.push(`${where}: the screens' table never saw the button "${name}"`);
  // A notch and a home bar (the insets of an iPhone held upright): every button keeps out of them.
  const insets = { top: 47, right: 0, bottom: 34, left: 0 };
  await cdp.send("Emulation.setDeviceMetricsOverride", { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await cdp.send("Emulation.setSafeAreaInsetsOverride", { insets });
  await page.waitForFunction(() => [...document.querySelectorAll("button")].every((b) =>
    b.offsetParent === null || b.getBoundingClientRect().top >= 47), null, { timeout: 10_000, polling: 50 }).catch(() => {});
  for (const p of (await buttonProblems(page, insets)).problems) problems.push(`${where}, 390x844 with insets: ${p}`);
  await cdp.send("Emulation.setSafeAreaInsetsOverride", { insets: {} });
  await cdp.send("Emulation.clearDeviceMetricsOverride");
}

// The walk's screen has settled at a size: the page is that size and Next stands at the bottom's middle.
function walkSettled([w, h]) {
  const next = document.querySelector('#pw-buttons button[aria-label="Next"]');
  const r = next && next.getBoundingClientRect();
  return innerWidth === w && innerHeight === h && r && r.bottom <= h && Math.abs((r.left + r.right) / 2 - w / 2) < 1;
}

// The screen has settled at a size: the page is that size and Close stands at its right edge (within 80 CSS
// pixels of it: a screen laid out for the last phone's width has it elsewhere).
function closeSettled([w, h]) {
  const close = document.querySelector('#pw-buttons button[aria-label="Close"]');
  const r = close && close.getBoundingClientRect();
  return innerWidth === w && innerHeight === h && r && r.right <= w && r.right > w - 80;
}

// The end screen has settled at a size: the page is that size and Walk again is on it.
function endSettled([w, h]) {
  const again = document.getElementById("walk-again");
  const r = again && again.getBoundingClientRect();
  return innerWidth === w && innerHeight === h && r && r.width > 0 && r.bottom <= h;
}

// The start screen has settled at a size: the page is that size and Start is on it.
function startSettled([w, h]) {
  const start = document.getElementById("view-only");
  const r = start && start.getBoundingClientRect();
  return innerWidth === w && innerHeight === h && r && r.width > 0 && r.bottom <= h;
}

// The page's addresses of the table the native test reads too (tests/app/cli/page-links.tsv): each routes to
// the match the program routes it to (the line "[info] scene kelo match M" before the first scene has loaded),
// or to none. The visitor (visitor=1, put first: a link written out after "link=" runs to the end) starts the
// run at once, past the start screen.
async function linkRuns(browser, base) {
  const rows = fs.readFileSync(path.join(repo, "tests/app/cli/page-links.tsv"), "utf8").split("\n")
    .filter((l) => l && !l.startsWith("#")).map((l) => l.split("\t"));
  const problems = [];
  for (const [query, match] of rows) {
    const page = await browser.newPage({ viewport });
    const lines = [];
    page.on("console", (m) => lines.push(m.text()));
    await page.goto(`${base}index.html?visitor=1&${query.slice(1)}`, { timeout: caseTimeoutMs });
    const loaded = await page.waitForFunction(() => (window.pitchwalkLines || []).some((l) => /scene loaded: first/.test(l)),
                                              null, { timeout: 30_000 }).then(() => true, () => false);
    const routed = lines.find((l) => /\[info\] scene /.test(l));
    const got = routed ? routed.slice(routed.indexOf(" match ") + 7) : "-";
    if (!loaded) problems.push(`${query}: the first scene never loaded`);
    else if (got !== match) problems.push(`${query}: routed to ${got}, want ${match} (as natively)`);
    await page.close();
  }
  report(`browser: the page reads its address's link as the program does (${rows.length} addresses)`, problems);
}

// --- The page's own screens: share, the home-screen start, Close, a slow network ------------------------------
async function screenChecks(browser, native, base, site) {
  const want = base + "?scene=kelo&match=m12";
  {
    const problems = [];
    const context = await browser.newContext({ viewport });
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(base).origin });
    const page = await context.newPage();
    await page.goto(want + "&content=content/");
    await poll(page, () => document.getElementById("start-match").textContent === "Match m12", null, caseTimeoutMs);
    // Without the Web Share API (chromium on Linux has none) the link is copied.
    await page.click("#share");
    const said = await poll(page, () => document.getElementById("share-said").textContent, null, 5_000);
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    if (said !== "Link copied" || copied !== want + "&content=content%2F")
      problems.push(`copied "${copied}", said "${said}"`);
    await page.evaluate(() => { navigator.share = (data) => { window.shared = data; return Promise.resolve(); }; });
    await page.click("#share");
    const shared = await poll(page, () => window.shared, null, 5_000);
    if (!shared || shared.url !== want + "&content=content%2F") problems.push(`shared ${JSON.stringify(shared)}`);
    await context.close();
    report("page: Share shares the current match's link (the Web Share API, else the link copied)", problems);
  }
  {
    // Installed from m12's page: the manifest's start opens m12, not the sample match.
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await page.goto(want);
    await page.evaluate(() => window.dispatchEvent(new Event("appinstalled")));
    const manifest = JSON.parse((await get(base + "manifest.webmanifest")).body);
    const start = new URL(manifest.start_url, base).href;
    await page.close();
    const observed = await openPage(context, start + "&visitor=1", caseTimeoutMs);
    const problems = judge(nativeRun(native, "pitchwalk://open?scene=kelo&match=m12", base + "content/"), observed, [],
                           false, false);
    if (!/[?&]installed=1/.test(start)) problems.push(`the manifest starts at ${manifest.start_url}`);
    await context.close();
    report("page: the home-screen start opens the match the page was installed from", problems);
  }
  {
    // Close (the back key, as the close button) ends on a screen that offers to walk again or share.
    const problems = [];
    const page = await browser.newPage({ viewport });
    const lines = [];
    page.on("console", (m) => lines.push(m.text()));
    await page.goto(base + "?scene=kelo&match=m0");
    await page.click("#view-only", { timeout: caseTimeoutMs });
    await poll(page, () => window.pitchwalkTimes && window.pitchwalkTimes.gate, null, caseTimeoutMs);
    await page.keyboard.press("Escape");
    const ended = await poll(page, () => window.pitchwalkDone, null, 10_000);
    if (!ended) problems.push("Escape did not quit");
    if (!lines.some((l) => /\[app\] the app quit after/.test(l))) problems.push("no quit line");
    for (const id of ["#end", "#walk-again", "#share-end"])
      if (!(await page.isVisible(id))) problems.push(`${id} is not shown`);
    await screensTable(page, await page.context().newCDPSession(page), problems,
                       { where: "end", ready: endSettled, want: ["Walk again", "Share"] });
    await page.click("#walk-again");
    await page.waitForSelector("#view-only", { state: "visible", timeout: caseTimeoutMs }).catch(() => {});
    if (!(await page.isVisible("#view-only"))) problems.push("Walk again did not bring the start screen back");
    await page.close();
    report("page: Close ends on a screen that offers to walk again or share", problems);
  }
  {
    // A slow network (a server of the test's own that sends about 1.5 MB a second): the poster, and how much
    // of the app is left to load, never a raw byte counter.
    const problems = [];
    const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".json": "application/json" };
    const slow = http.createServer((req, res) => {
      const file = path.join(site, decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/+/, "") || "index.html");
      if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) { res.writeHead(404); res.end(); return; }
      const data = fs.readFileSync(file);
      res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream", "Content-Length": data.length });
      let at = 0;
      const send = () => {
        if (at >= data.length) { res.end(); return; }
        res.write(data.subarray(at, at + 32768));
        at += 32768;
        setTimeout(send, 20);
      };
      send();
    });
    await new Promise((resolve) => slow.listen(0, "127.0.0.1", resolve));
    const page = await browser.newPage({ viewport: { width: 390, height: 844 } });
    await page.goto(`http://127.0.0.1:${slow.address().port}/?scene=kelo&match=m0`);
    const seen = [];
    let poster = false;
    const deadline = Date.now() + caseTimeoutMs;
    while (Date.now() < deadline) {
      const s = await page.evaluate(() => ({ text: document.getElementById("progress-text").textContent,
                                             ready: document.getElementById("start-match").textContent !== "" }));
      poster = poster || (await page.isVisible(".poster"));
      if (s.text && seen[seen.length - 1] !== s.text) seen.push(s.text);
      if (s.ready) break;
      await page.waitForTimeout(100);
    }
    const left = seen.map((t) => /^Loading the app: ([\d.]+) (MB|KB) left$/.exec(t)).filter(Boolean)
                     .map((m) => Number(m[1]) * (m[2] === "MB" ? 1000 : 1));
    if (left.length < 3 || !left.every((v, i) => i === 0 || v <= left[i - 1]))
      problems.push(`what is left: ${JSON.stringify(seen.slice(0, 6))}`);
    if (seen.some((t) => /\d+\/\d+/.test(t))) problems.push(`a raw counter: ${seen.find((t) => /\d+\/\d+/.test(t))}`);
    if (!poster) problems.push("no poster while the app loads");
    await page.close();
    slow.close();
    report(`page: on a slow network the poster and what is left to load (${left.length} steps)`, problems);
  }

}

// --- Starts without a network, new versions of the app, new catalogs ------------------------------------------
// On a copy of the site served by a server of its own, which is stopped for the starts without a network (and
// the context set offline too): whatever the page gets then, it gets from what it kept.

function stopServer(name) {
  run("bash", [path.join(repo, "scripts/web-serve.sh"), "--stop", "--name", name]);
  servers.splice(servers.indexOf(name), 1);
}

// Waits for a condition in the page (which may navigate meanwhile), with a bound; its last value.
async function poll(page, fn, arg, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await page.evaluate(fn, arg).catch(() => undefined);
    if (value || Date.now() > deadline) return value;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The app's worker is active and every write of the content cache has ended.
async function settled(page) {
  return poll(page, () => navigator.serviceWorker.ready.then((r) => !!r.active &&
    (window.Module && Module.pwContent ? Module.pwContent.idle().then(() => true) : true)), null, 20_000);
}

// The digests the content cache of the page's root holds.
async function cachedDigests(page) {
  return page.evaluate(async () => {
    const cache = await caches.open("pitchwalk-content " + Module.pwContent.root);
    return (await cache.keys()).map((k) => k.url).filter((u) => u.includes("/sha256/")).map((u) => u.split("/").pop());
  });
}

// A copy of the site under build/web-test/NAME-site, served by a server of its own: where the URL is and the
// folder.
function serveCopy(site, name) {
  const dir = path.join(outDir, `${name}-site`);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.cpSync(site, dir, { recursive: true, dereference: true });
  return { dir, base: serve(`web-test-${name}`, dir) };
}

async function offlineChecks(browser, native, site) {
  const name = "web-test-offline";
  const { dir, base } = serveCopy(site, "offline");
  const port = new URL(base).port;
  const ownRoot = base + "content/";
  const m12 = "pitchwalk://open?scene=kelo&match=m12";
  const offlineLine = "[    0.000] [app] content: the server cannot be reached (catalog.json: download from " +
    "content/catalog.json failed: the request got no answer (the server cannot be reached)); matches run from " +
    "the cache, verified against the last good catalog";
  // What the browser itself says of requests that fail without a network.
  const offlineErrors = [/^Failed to load resource: net::ERR_(INTERNET_DISCONNECTED|CONNECTION_REFUSED|FAILED)/,
                         /An unknown error occurred when fetching the script/];
  const nativeM0 = nativeRun(native, null, ownRoot);
  const nativeM12 = nativeRun(native, m12, ownRoot);
  const walk = async (context, query, expected, allowedErrors = [], options = {}) => {
    const observed = await openPage(context, base + query, caseTimeoutMs);
    const problems = judge(expected, observed, allowedErrors, false, Boolean(options.subsequence),
                           { message: options.message || null });
    if (problems.length === 0 && options.then) await options.then(observed.page, problems);
    await observed.page.close();
    return problems;
  };

  const context = await browser.newContext({ viewport });
  try {
    // Opened once online: m0 walked, and m12 saved from its start screen.
    const first = await walk(context, "?visitor=1", nativeM0, [], {
      then: async (page, problems) => { if (!(await settled(page))) problems.push("the app's worker never became active"); },
    });
    report("offline: m0 walks online, the page's files and m0's content are kept", first);
    {
      const problems = [];
      const page = await context.newPage();
      await page.goto(base + "?scene=kelo&match=m12");
      await page.click("#save-offline");
      const result = await poll(page, () => window.pitchwalkSaveResult, null, 30_000);
      if (result !== "saved") problems.push(`the save ended with ${result}`);
      const said = await page.textContent("#progress-text");
      if (!/^Saved/.test(said)) problems.push(`the start screen says "${said}"`);
      if (!(await settled(page))) problems.push("the cache's writes did not end");
      const storage = await poll(page, () => document.getElementById("storage").textContent, null, 5_000);
      if (!/^Kept on this phone: [\d.]+ [KM]B$/.test(storage || "")) problems.push(`the storage line is "${storage}"`);
      await page.close();
      report("offline: Save for offline keeps m12 from the start screen, the space used shown", problems);
    }

    // Without a network: the server stopped, the context offline.
    stopServer(name);
    await context.setOffline(true);
    report("offline: m0 walks to the final card with the offline line and no error",
           await walk(context, "?visitor=1", { code: 0, lines: [offlineLine, ...nativeM0.lines] }, offlineErrors));
    report("offline: the saved m12 walks to its final card",
           await walk(context, "?scene=kelo&match=m12&visitor=1", { code: 0, lines: [offlineLine, ...nativeM12.lines] },
                      offlineErrors));
    // A content root this phone never opened: nothing to start from, and the visitor is told so.
    report("offline: a content root never opened: \"not saved on this phone\"",
           await walk(context, "?visitor=1&content=elsewhere/", { code: 1, lines: [
             "[app] content elsewhere/: catalog.json: download from elsewhere/catalog.json failed: the request got " +
             "no answer (the server cannot be reached)"] }, offlineErrors, { message: "offline" }));
    await context.setOffline(false);
    serve(name, dir, port);

    // A new catalog (m12 gone, m0 without its fourth hotspot) is taken at the next start, and the files of
    // the match it no longer names are removed.
    const catalogPath = path.join(dir, "content/catalog.json");
    const old = JSON.parse(fs.readFileSync(catalogPath, "utf8"));
    const kept = old.files.filter((f) => !f.path.startsWith("m12/"));
    const keptDigests = new Set(kept.map((f) => f.sha256));
    const goneDigests = old.files.filter((f) => f.path.startsWith("m12/") && !keptDigests.has(f.sha256)).map((f) => f.sha256);
    const next = { ...old, files: kept,
                   assets: old.assets.filter((a) => !a.labels.includes("m12") && a.key !== "m0/hotspot/4") };
    fs.writeFileSync(catalogPath, JSON.stringify(next, null, 2) + "\n");
    const nativeNext = nativeRun(native, null, ownRoot);
    const taken = await walk(context, "?visitor=1", nativeNext, [], {
      then: async (page, problems) => {
        if (!(await settled(page))) problems.push("the cache's writes did not end");
        const held = new Set(await cachedDigests(page));
        const left = goneDigests.filter((d) => held.has(d));
        if (left.length > 0) problems.push(`${left.length} of m12's ${goneDigests.length} files are still kept`);
        const m0Arrows = kept.find((f) => f.path === "m0/arrows.json").sha256;
        if (!held.has(m0Arrows)) problems.push("m0's arrow path is no longer kept");
      },
    });
    report("offline: the next start online takes a new catalog and removes the files of a match it no longer names",
           taken);
  } finally {
    await context.close();
  }

  stopServer(name);
}

// A new version of the app arrives while a walk runs: the walk's frames stop where it has just been placed
// (so the moment is certain), the server gets the new version, the browser looks for it and installs it; then
// the walk goes on. It must end as natively, and the next start must run the new version. On a site copy and
// a server of its own, so that it can run beside the other cases.
async function newVersionCheck(browser, native, site) {
  const name = "web-test-version";
  const { dir, base } = serveCopy(site, "version");
  const expected = nativeRun(native, null, base + "content/");
  const problems = [];
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  await page.addInitScript(() => {
    const log = console.log;
    console.log = function (...args) {
      log.apply(console, args);
      if (!window.heldOnce && /OnModelAnchored/.test(String(args[0]))) {
        window.heldOnce = true;
        Module.pauseMainLoop();
      }
    };
  });
  const observing = openPage(page, base + "?visitor=1", caseTimeoutMs);
  let v2 = null;
  if (!(await poll(page, () => window.heldOnce, null, caseTimeoutMs))) {
    problems.push("the walk was never placed");
  } else {
    fs.appendFileSync(path.join(dir, "index.html"), "<!-- the next version -->\n");
    const stamped = run("python3", [path.join(repo, "tools/web_app_files.py"), "--site", dir]);
    if (stamped.status !== 0) throw new Error(`tools/web_app_files.py failed: ${stamped.stderr}`);
    v2 = /"version": "([0-9a-f]+)"/.exec(fs.readFileSync(path.join(dir, "version.js"), "utf8"))[1];
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    const waiting = await poll(page, () => navigator.serviceWorker.getRegistration().then((r) => !!(r && r.waiting)),
                               null, 30_000);
    if (!waiting) problems.push("the new version was not installed to wait for its turn");
    if (await page.evaluate(() => !!window.pitchwalkDone)) problems.push("the walk was over before the new version came");
    await page.evaluate(() => Module.resumeMainLoop());
  }
  const observed = await observing;
  problems.push(...judge(expected, observed, [], false, false));
  const v1 = await page.evaluate(() => window.pitchwalkVersion);
  // The next start: the waiting version takes over before the program loads, and runs. Chromium activates it
  // only once the old worker has no event in flight, or after five minutes of waiting for that (seen on a
  // busy machine: the takeover came five minutes after the page asked for it), and the page shows nothing
  // new meanwhile: the run is given up only past that.
  const next = await openPage(context, base + "?visitor=1", takeoverMs + caseTimeoutMs);
  const ran = await next.page.evaluate(() => window.pitchwalkVersion);
  if (ran !== v2) problems.push(`the next start runs ${ran}, want ${v2}`);
  problems.push(...judge(expected, next, [], false, false));
  const appCaches = (await next.page.evaluate(() => caches.keys())).filter((n) => n.startsWith("pitchwalk-app-"));
  if (appCaches.join() !== `pitchwalk-app-${v2}`) problems.push(`the app's caches: ${appCaches.join(", ")}`);
  await context.close();
  report(`offline: a new version served while a walk runs: the walk ends normally, the next start runs it (${v1} -> ${v2})`,
         problems);
  stopServer(name);
}

// The WebGL calls that wait for the GPU process to answer, counted per animation frame (window.__syncCalls),
// put into the page before its script.
const syncCallCounter = `(() => {
  const waiting = ["getError", "getParameter", "readPixels", "finish", "checkFramebufferStatus", "getUniformLocation",
                   "getAttribLocation", "getProgramParameter", "getShaderParameter", "getProgramInfoLog",
                   "getShaderInfoLog", "getFramebufferAttachmentParameter", "getRenderbufferParameter",
                   "getBufferSubData", "getSupportedExtensions", "getExtension", "getContextAttributes"];
  window.__syncCalls = { calls: 0, frames: 0 };
  for (const name of waiting) {
    const real = WebGL2RenderingContext.prototype[name];
    if (typeof real !== "function") continue;
    WebGL2RenderingContext.prototype[name] = function (...args) { window.__syncCalls.calls++; return real.apply(this, args); };
  }
  const tick = () => { window.__syncCalls.frames++; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
})();`;

// Without the visitor the page shows its start screen, and Start runs the experience on the real clock, as
// `view` does: once the readiness gate has opened, the console holds the lines the native run prints before the
// visitor's first tap (without the timeline; the loaders finish in whichever frames the fetches arrive, so their
// order is not compared), and no error; its sound pauses while the page is hidden. Once the gate is open its
// frames stand still (nothing loads or changes, and the drawing's scale is fixed with scale=1): in 30 of them the
// page asks WebGL nothing it must wait for.
async function viewerRun(browser, base, expected) {
  const page = await browser.newPage({ viewport });
  const lines = [];
  const problems = [];
  page.on("console", (m) => lines.push({ type: m.type(), text: m.text() }));
  page.on("pageerror", (e) => problems.push(`page error: ${e.message || e}`));
  await page.addInitScript(syncCallCounter);
  try {
    await page.goto(`${base}?device=sim&scale=1`, { timeout: caseTimeoutMs });
    await page.click("#view-only", { timeout: caseTimeoutMs });
    await page.waitForFunction(() => window.pitchwalkTimes && window.pitchwalkTimes.gate, null,
                               { timeout: caseTimeoutMs, polling: 50 });
    await page.waitForTimeout(500);
    const before = await page.evaluate(() => ({ ...window.__syncCalls }));
    await page.waitForFunction((f) => window.__syncCalls.frames >= f + 30, before.frames,
                               { timeout: caseTimeoutMs, polling: 50 });
    const after = await page.evaluate(() => ({ ...window.__syncCalls }));
    if (after.calls !== before.calls)
      problems.push(`${after.calls - before.calls} WebGL calls that wait for the GPU in ${after.frames - before.frames} ` +
                    "steady frames, want none");
  } catch (e) {
    if (!/Timeout/i.test(String(e))) throw e;
    problems.push("the readiness gate did not open in time");
  }
  const firstTap = expected.lines.findIndex((l) => /\[info\] touched/.test(l));
  const want = expected.lines.slice(0, firstTap).map((l) => l.replace(timelineLine, "")).sort();
  const got = lines.filter((m) => m.type === "log" || m.type === "error").map((m) => m.text).sort();
  const diff = firstDifference(want, got);
  if (diff) problems.push(`sorted, ${diff}`);
  for (const m of lines.filter((m) => m.type === "error")) problems.push(`console error: ${m.text}`);
  // A hidden page runs no frames: its sound pauses with it, and comes back with the page.
  await page.keyboard.press("Shift");  // a gesture, after which the page may play sound
  const sound = () => page.evaluate(() => (Module.pwAudio && Module.pwAudio.context ? Module.pwAudio.context.state : "none"));
  const soundBecomes = async (want) => {
    for (let i = 0; i < 50 && (await sound()) !== want; ++i) await page.waitForTimeout(100);
    return sound();
  };
  const showPage = (state) => page.evaluate((s) => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => s });
    document.dispatchEvent(new Event("visibilitychange"));
  }, state);
  const steps = [["before", null, "running"], ["hidden", "hidden", "suspended"], ["shown again", "visible", "running"]];
  for (const [what, state, want] of steps) {
    if (state) await showPage(state);
    const got = await soundBecomes(want);
    if (got !== want) problems.push(`the page's sound ${what}: ${got}, want ${want}`);
  }
  const t = await page.evaluate(() => window.pitchwalkTimes || {});
  const marks = [];
  if (t.firstFrame !== undefined) marks.push(`first frame at ${t.firstFrame.toFixed(0)} ms`);
  if (t.gate !== undefined) marks.push(`gate at ${t.gate.toFixed(0)} ms`);
  if (t.frames) marks.push(`step ${t.frames.stepMs.toFixed(3)} ms, draw ${t.frames.drawMs.toFixed(2)} ms a frame`);
  await page.close();
  return { problems, marks: marks.join(", ") };
}

// The harness against the stub page: the good run passes, each fault is caught by the check meant for it.
async function stubChecks(browser) {
  const base = serve("web-test-stub", path.join(here, "stub"));
  const lines = fs.readFileSync(path.join(here, "stub/log.txt"), "utf8").split("\n").filter((l) => l !== "");
  const expected = { code: 0, lines };
  const cases = [
    { id: "stub", query: "?visitor=1", screenshot: fieldRegion, caught: null },
    { id: "stub-black", query: "?visitor=1&fault=black", screenshot: fieldRegion, caught: /shows green on 0.0%/ },
    { id: "stub-order", query: "?visitor=1&fault=order", caught: /the lines differ first at line 2/ },
    { id: "stub-error", query: "?visitor=1&fault=error", caught: /console error the native run does not print/ },
    { id: "stub-hang", query: "?visitor=1&fault=hang", timeoutMs: 3000, caught: /did not end in time/ },
  ];
  for (const c of cases) {
    const { problems } = await pageRun(browser, c, base, expected);
    if (c.caught === null) {
      report("harness: the stub's good run passes", problems);
    } else {
      const caught = problems.some((p) => c.caught.test(p));
      report(`harness: ${c.id} is caught`, caught ? [] : [`not caught; problems: ${JSON.stringify(problems)}`]);
    }
  }
}

async function main() {
  for (const signal of ["SIGINT", "SIGTERM"])
    process.on(signal, () => { stopServers(); process.exit(130); });
  fs.mkdirSync(outDir, { recursive: true });
  for (const f of fs.readdirSync(outDir)) if (/\.(console\.txt|png)$/.test(f)) fs.rmSync(path.join(outDir, f));
  const started = Date.now();
  try {
    if (!stubMode && !offlineOnly && !phoneOnly) await servingChecks();
    // WebGL2 in headless Debian chromium (156) is ANGLE on SwiftShader's Vulkan: every set of flags tried gave
    // a WebGL2 context ("ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)))"), even --disable-gpu or
    // none. The software renderer is named explicitly, since chromium is retiring its automatic fallback.
    const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"];
    // playwright-core starts chromium without its sandbox (chromiumSandbox is off), so root may run it too.
    const browser = await chromium.launch({ executablePath: findChromium(), headless: true, args });
    try {
      if (stubMode) await stubChecks(browser);
      else await browserChecks(browser);
    } finally {
      await browser.close();
    }
  } catch (e) {
    failures.push("setup");
    console.log(`FAIL setup: ${e.stack || e}`);
  } finally {
    stopServers();
  }
  console.log(`${failures.length === 0 ? "all passed" : `${failures.length} failed`} in ${Date.now() - started} ms`);
  process.exit(failures.length === 0 ? 0 : 1);
}

await main();
