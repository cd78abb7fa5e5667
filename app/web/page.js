// The page's screens and its life beside the program (index.html runs the link reading and the program):
//
// - the start screen: a poster of the pitch, the match, the way in (Start AR and View without AR where the
//   browser offers augmented reality, else Start), Save for offline, Share, and what is kept on the phone; a
//   bar says how much of the app is left to load. The program loads behind it; a tap starts the experience.
//   Room is kept for a note under the match (#start-note) and more buttons (.actions, .tools);
// - a message instead of the log when the match cannot start: not available, cannot be reached (with Retry),
//   not saved for offline use (with Retry), the browser blocked it (CORS; the details in the console);
// - after Close, a screen that offers to walk again or to share;
// - the service worker (sw.js): registered at each start; a new version of the app waiting for its turn is
//   taken now, before the program loads, and never in the middle of a walk;
// - the home-screen start (the manifest's ?installed=1) opens the match the page was installed from.
//
// The log stays in the console (and, with ?debug=1, on the page).
(function () {
  "use strict";
  var app = window.pitchwalkApp || {version: "unknown", sizes: {}};
  window.pitchwalkVersion = app.version;
  var params = new URLSearchParams(window.location.search);
  // The page's own parameters that are not part of the link a visitor keeps or shares.
  var transient = ["visitor", "realtime", "script", "timeline", "debug", "ar", "device", "installed"];

  // The address's own query without them, as the address has it (undecoded, its "#..." too): the program reads
  // the link from that text, so it is kept as it is.
  function pieces(query) { return query ? query.split("&") : []; }
  function isTransient(piece) { return transient.indexOf(piece.split("=")[0]) >= 0; }
  function linkQuery() {
    return pieces(window.location.search.slice(1)).filter(function (p) { return p && !isTransient(p); }).join("&") +
           window.location.hash;
  }
  function remember(key, value) { try { localStorage.setItem(key, value); } catch (e) { /* private mode */ } }
  function recall(key) { try { return localStorage.getItem(key); } catch (e) { return null; } }

  // Opened from the home screen: the match the page was installed from (where the browser said so), else the
  // last one opened, else the sample match.
  if (params.has("installed")) {
    var target = recall("pitchwalkInstalledLink") || recall("pitchwalkLastLink") || "scene=kelo&match=m0";
    // The start's own parameters go first: a link written out after "link=" runs to the end of the address.
    var own = pieces(window.location.search.slice(1)).filter(function (p) {
      return isTransient(p) && p.split("=")[0] !== "installed";
    });
    window.pitchwalkLeaving = true;
    window.location.replace(window.location.pathname + "?" + own.concat([target]).join("&"));
    return;
  }
  if (params.has("scene") || params.has("link")) remember("pitchwalkLastLink", linkQuery());
  window.addEventListener("appinstalled", function () { remember("pitchwalkInstalledLink", linkQuery()); });

  var $ = function (id) { return document.getElementById(id); };
  var overlay, matchId = null, started = false, quitOrEnd = false;

  function megabytes(bytes) {
    if (bytes >= 1e6) return (bytes / 1e6).toFixed(1) + " MB";
    return Math.max(1, Math.round(bytes / 1e3)) + " KB";
  }
  // One screen of the overlay at a time: start, loading (the poster alone), message, end; none: hidden.
  function show(screen) {
    ["start", "loading", "message", "end"].forEach(function (s) { overlay.classList.remove("at-" + s); });
    overlay.classList.toggle("shown", !!screen);
    if (screen) overlay.classList.add("at-" + screen);
  }
  function progress(fraction, text) {
    $("progress").hidden = fraction === null;
    if (fraction !== null) $("progress-bar").style.width = (Math.max(0, Math.min(1, fraction)) * 100).toFixed(1) + "%";
    $("progress-text").textContent = text || "";
  }

  // --- Loading the app: how much is left, from the build's own sizes ----------------------------------------
  var loaded = {wasm: 0, data: 0}, appLoaded = false;
  function appProgress() {
    if (appLoaded) return;
    var wasm = app.sizes["pitchwalk.wasm"] || 0, data = app.sizes["pitchwalk.data"] || 0;
    var left = Math.max(0, wasm - loaded.wasm) + Math.max(0, data - loaded.data);
    var total = wasm + data;
    progress(total > 0 ? 1 - left / total : null, left > 0 ? "Loading the app: " + megabytes(left) + " left" : "Starting…");
  }
  // The program's WebAssembly, compiled as it streams in, its bytes counted on the way.
  function instantiateWasm(imports, done) {
    fetch("pitchwalk.wasm").then(function (response) {
      if (!response.ok) throw new Error("pitchwalk.wasm: HTTP " + response.status);
      if (!response.body || !WebAssembly.instantiateStreaming) {
        return response.arrayBuffer().then(function (bytes) {
          loaded.wasm = bytes.byteLength;
          appProgress();
          return WebAssembly.instantiate(bytes, imports);
        });
      }
      var reader = response.body.getReader();
      var counted = new ReadableStream({
        pull: function (controller) {
          return reader.read().then(function (step) {
            if (step.done) { controller.close(); return; }
            loaded.wasm += step.value.length;
            appProgress();
            controller.enqueue(step.value);
          });
        },
      });
      return WebAssembly.instantiateStreaming(new Response(counted, {headers: {"Content-Type": "application/wasm"}}),
                                              imports);
    }).then(function (result) { done(result.instance, result.module); }, function (e) {
      console.error("[page] the app could not be loaded: " + e);
      problem("unloaded");
    });
    return {};
  }
  // The data file's loader reports "Downloading data... (loaded/total)".
  function status(text) {
    var m = /\((\d+)\/(\d+)\)/.exec(text || "");
    if (m && +m[2] > 0) loaded.data = (app.sizes["pitchwalk.data"] || 0) * (+m[1] / +m[2]);
    appProgress();
  }

  // --- What the visitor is told instead of the log ------------------------------------------------------------
  var messages = {
    unavailable: ["This match is not available",
                  "The link does not name a match this site has. Check the link, or scan the code again."],
    unreachable: ["The match cannot be reached",
                  "Its content did not arrive. Check the phone's connection, then try again.", true],
    offline: ["This match is not saved on this phone",
              "The phone is offline, and the match was not saved for offline use. Connect, then try again.", true],
    blocked: ["This browser blocked the match",
              "The site that holds the match's content does not allow this page to use it. The club can find " +
              "the details in the browser's console."],
    failed: ["The match cannot be shown", "Something went wrong while starting it. Please try again.", true],
  };
  function message(kind) {
    var m = messages[kind];
    $("message-title").textContent = m[0];
    $("message-text").textContent = m[1];
    $("retry").hidden = !m[2];
    window.pitchwalkMessage = kind;
    show("message");
  }
  // Why the content failed, from what happened to its requests.
  function contentTrouble() {
    var content = window.Module && Module.pwContent;
    var trouble = content && content.trouble;
    if (trouble === "unreachable" && navigator.onLine === false) trouble = "offline";
    if (trouble === "blocked") {
      console.info("[page] the content root " + content.root + " does not allow this page's origin (" +
                   window.location.origin + "): it must answer with Access-Control-Allow-Origin");
    }
    return trouble;
  }
  function problem(kind) {
    if (quitOrEnd) return;
    if (kind === "link" || kind === "match") return message("unavailable");
    if (kind === "content" || kind === "catalog") return message(contentTrouble() || "unavailable");
    message(kind === "unloaded" ? "unreachable" : "failed");
  }

  // --- Share, save for offline, what is kept -------------------------------------------------------------------
  function shareLink() {
    var link = new URLSearchParams();
    link.set("scene", "kelo");
    link.set("match", matchId || "");
    if (params.get("content")) link.set("content", params.get("content"));
    return window.location.origin + window.location.pathname + "?" + link.toString();
  }
  function share() {
    var url = shareLink();
    var said = function (text) { $("share-said").textContent = text; $("end-said").textContent = text; };
    if (navigator.share) {
      navigator.share({title: document.title, text: "Walk the match on your floor", url: url}).catch(function () {});
    } else if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(url).then(function () { said("Link copied"); }, function () { said(url); });
    } else {
      said(url);
    }
  }
  function storageLine() {
    if (!navigator.storage || !navigator.storage.estimate) return;
    navigator.storage.estimate().then(function (e) {
      $("storage").textContent = e.usage ? "Kept on this phone: " + megabytes(e.usage) : "";
    }, function () {});
  }
  function save() {
    $("save-offline").disabled = true;
    progress(0, "Saving the match for offline use…");
    // Kept for good where the browser grants it (an installed app, a site the visitor uses), else until space
    // runs low.
    if (navigator.storage && navigator.storage.persist) {
      navigator.storage.persist().then(function (kept) { console.info("[page] storage kept for good: " + kept); },
                                       function () {});
    }
    whenReady(function () { Module._pw_save(); });
  }
  window.pitchwalkSaveProgress = function (fraction) {
    progress(fraction, "Saving the match for offline use: " + Math.floor(fraction * 100) + "%");
  };
  window.pitchwalkSaved = function (failure, why) {
    $("save-offline").disabled = false;
    window.pitchwalkSaveResult = failure || "saved";
    if (!failure) {
      progress(1, "Saved: this match now opens without a network.");
    } else {
      console.warn("[page] the match could not be saved: " + why);
      var kind = failure === "link" || failure === "match" ? "unavailable" : contentTrouble() || "unavailable";
      progress(null, "The match could not be saved: " + messages[kind][0].toLowerCase() + ".");
    }
    storageLine();
  };

  // --- The program ---------------------------------------------------------------------------------------------
  var ready = false, waiting = [];
  function whenReady(then) { if (ready) then(); else waiting.push(then); }
  window.pitchwalkReady = function (match) {
    ready = true;
    appLoaded = true;
    matchId = match;
    $("start-match").textContent = match ? "Match " + match : "";
    progress(started ? 1 : null, started ? "Starting…" : "");
    waiting.splice(0).forEach(function (then) { then(); });
    if (!match) message("unavailable");
  };
  window.pitchwalkFirstFrame = function () {
    if (overlay.classList.contains("at-loading")) show(null);
  };
  window.pitchwalkProblem = problem;
  window.pitchwalkQuit = function () {
    quitOrEnd = true;
    // The program's buttons go with it: a screen reader would find them on the end screen, pressing nothing.
    if (window.Module && Module.pwButtons) Module.pwButtons.count(0);
    show("end");
  };

  // Starts the experience (in AR once the session has begun); the start screen gives way to a poster with the
  // loading bar until the first frame.
  function start(ar) {
    if (started) return;
    started = true;
    if (!ar) show("loading");
    if (!appLoaded) appProgress();
    whenReady(function () { Module._pw_start(ar ? 1 : 0); });
  }

  // A waiting version of the app is taken before anything loads: the page reloads once under it.
  function takeNewVersion(then) {
    if (!("serviceWorker" in navigator) || !window.isSecureContext) return then();
    var sw = navigator.serviceWorker;
    sw.getRegistration().then(function (registration) {
      var taking = sessionStorage.getItem("pitchwalkTaking") === app.version;
      if (registration && registration.waiting && sw.controller && !taking) {
        sessionStorage.setItem("pitchwalkTaking", app.version);
        sw.addEventListener("controllerchange", function () { window.location.reload(); });
        registration.waiting.postMessage("take");
        return;
      }
      sessionStorage.removeItem("pitchwalkTaking");
      sw.register("sw.js").catch(function (e) { console.info("[page] no service worker: " + e); });
      then();
    }, function () { then(); });
  }

  window.pitchwalkPage = {
    status: status,
    instantiateWasm: instantiateWasm,
    problem: problem,
    start: start,
    // Shows the start screen (or, for the scripted visitor, the poster alone) and loads the program.
    begin: function (options) {
      overlay = $("ar");
      $("retry").onclick = $("walk-again").onclick = function () { window.location.reload(); };
      $("share").onclick = $("share-end").onclick = share;
      $("save-offline").onclick = save;
      $("save-offline").hidden = typeof caches === "undefined";
      $("view-only").onclick = function () { start(false); };
      storageLine();
      show(options.autoStart ? "loading" : "start");
      appProgress();
      takeNewVersion(function () {
        options.load();
        if (options.autoStart) start(false);
      });
    },
    // Augmented reality is offered: Start AR beside View without AR.
    offerAr: function () {
      overlay.classList.add("with-ar");
    },
    started: function () { return started; },
    show: show,
  };
})();
