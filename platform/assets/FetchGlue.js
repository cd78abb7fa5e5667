// The browser's side of the content source (platform/assets/FetchSource.cpp), run inside the page's program
// (linked ahead of it): the catalog and the files through fetch(), with the Cache API as the download cache.
//
// - The catalog is asked for network first (revalidated by the browser's HTTP cache: an unchanged one costs a
//   304). When the server cannot be reached (no answer, 5xx, 408, 429), the last good catalog, kept in the
//   cache, is handed over instead, marked offline with the failure's status. Any other answer is the answer.
//   The program keeps a catalog it has parsed and opened (keepCatalog): it becomes the last good one, and
//   every cached file that it no longer names is removed.
// - Files are cached by their SHA-256 (content-addressed): the catalog the run opened names each file's
//   digest, so a file is looked up by it first; a hit the program finds damaged is thrown away and fetched
//   again. A file fetched from the network is cached once the program has verified it. Offline, only cached
//   files are used.
// - A request that gets no answer is told apart: the browser refused the answer (the server is reachable,
//   but does not allow this page's origin: CORS) or the server cannot be reached at all.
//
// One cache per content root ("pitchwalk-content " + the root's address). Without the Cache API (a page
// that is not a secure context) nothing is kept and there is no offline start.
//
// Statuses handed to the program: an HTTP status, or 0 (no answer: unreachable), -1 (the browser blocked
// the answer: CORS), -2 (larger than the limit), -3 (not in the cache, and offline), -4 (not arrived by the
// download deadline).
(function () {
  "use strict";
  var NO_ANSWER = 0, BLOCKED = -1, TOO_LARGE = -2, NOT_CACHED = -3, TIMED_OUT = -4;
  var content = {
    root: "",             // the content root's address, ending in "/"
    offline: false,       // the catalog came from the cache: files come from it only
    trouble: null,        // the worst that happened to a request: "blocked", "offline" or "unreachable"
    fresh: null,          // the catalog text from the network, until the program keeps it
    writes: [],           // the cache's writes under way
  };
  Module.pwContent = content;
  var store = typeof caches !== "undefined" ? caches : null;

  function note(what) {
    var rank = {unreachable: 1, offline: 2, blocked: 3};
    if (!content.trouble || rank[what] > rank[content.trouble]) content.trouble = what;
  }
  function open() {
    if (!store) return Promise.resolve(null);
    return store.open("pitchwalk-content " + content.root).catch(function () { return null; });
  }
  // Runs a write to the cache; idle() resolves once every write so far has ended.
  function writing(promise) {
    var done = promise.catch(function () {}).then(function () {
      content.writes.splice(content.writes.indexOf(done), 1);
    });
    content.writes.push(done);
    return done;
  }
  content.idle = function () { return Promise.all(content.writes.slice()); };
  function catalogKey() { return content.root + "catalog.json"; }
  function fileKey(sha256) { return content.root + "sha256/" + sha256; }
  function unreachableStatus(status) { return status >= 500 || status === 408 || status === 429; }

  // A fetch that got no answer: a request the page may not read (no-cors) still reaches a server that answers,
  // so when it does the browser blocked the first one.
  function whyNoAnswer(url) {
    if (new URL(url).origin === location.origin || navigator.onLine === false) return Promise.resolve(NO_ANSWER);
    return fetch(url, {mode: "no-cors", cache: "no-store"}).then(function () { return BLOCKED; },
                                                                  function () { return NO_ANSWER; });
  }
  function noted(status) {
    if (status === BLOCKED) note("blocked");
    else if (status === NOT_CACHED) note("offline");
    else if (status === NO_ANSWER || status === TIMED_OUT || status >= 400) note("unreachable");
    return status;
  }

  // The body, at most `limit` bytes (one more tells that there was more): a Uint8Array.
  function readBody(response, limit) {
    if (!response.body) return response.arrayBuffer().then(function (b) { return new Uint8Array(b); });
    var reader = response.body.getReader(), chunks = [], length = 0;
    function pump() {
      return reader.read().then(function (step) {
        if (step.done) return join();
        chunks.push(step.value);
        length += step.value.length;
        if (length > limit) { reader.cancel(); return join(); }
        return pump();
      });
    }
    function join() {
      var out = new Uint8Array(length), at = 0;
      chunks.forEach(function (c) { out.set(c, at); at += c.length; });
      return out;
    }
    return pump();
  }

  // The bytes in the program's memory (it frees them), or 0 for none.
  function copyIn(bytes) {
    if (!bytes) return 0;
    var ptr = _malloc(Math.max(bytes.length, 1));
    HEAPU8.set(bytes, ptr);
    return ptr;
  }

  content.readCatalog = function (root, limit) {
    content.root = new URL(root, document.baseURI).href.replace(/\/?$/, "/");
    var url = catalogKey(), arrived = false;
    function arrive(status, bytes, offlineStatus) {
      if (arrived) return;
      arrived = true;
      content.offline = offlineStatus !== null;
      _pw_catalog_arrived(status, copyIn(bytes), bytes ? bytes.length : 0, offlineStatus === null ? 0 : 1,
                          offlineStatus === null ? 0 : offlineStatus);
    }
    function fallback(status) {
      return open().then(function (cache) { return cache ? cache.match(url) : null; })
        .then(function (kept) { return kept ? kept.arrayBuffer() : null; })
        .then(function (kept) { if (kept) arrive(200, new Uint8Array(kept), status); else arrive(status, null, null); });
    }
    fetch(url, {cache: "no-cache"}).then(function (response) {
      if (response.ok) {
        return readBody(response, limit).then(function (bytes) {
          if (bytes.length > limit) return arrive(TOO_LARGE, null, null);
          content.fresh = bytes;
          arrive(200, bytes, null);
        });
      }
      if (unreachableStatus(response.status)) return fallback(noted(response.status));
      arrive(noted(response.status), null, null);
    }, function () {
      return whyNoAnswer(url).then(function (status) {
        noted(status);
        if (status === NO_ANSWER) return fallback(status);
        arrive(status, null, null);
      });
    }).catch(function (e) { console.error("[app] catalog.json: " + e); arrive(NO_ANSWER, null, null); });
  };

  // The catalog in use is the last good one from now on; files it does not name are removed.
  content.keepCatalog = function () {
    var text = content.fresh;
    content.fresh = null;
    if (!text) return;
    var named = {};
    try {
      JSON.parse(new TextDecoder().decode(text)).files.forEach(function (f) { named[f.sha256] = true; });
    } catch (e) { return; }
    writing(open().then(function (cache) {
      if (!cache) return;
      return cache.put(catalogKey(), new Response(text, {headers: {"Content-Type": "application/json"}}))
        .then(function () { return cache.keys(); })
        .then(function (keys) {
          var prefix = fileKey("");
          return Promise.all(keys.filter(function (k) {
            return k.url.indexOf(prefix) === 0 && !named[k.url.slice(prefix.length)];
          }).map(function (k) { return cache.delete(k); }));
        });
    }).catch(function (e) { console.info("[app] the catalog could not be kept for starts without a network: " + e); }));
  };

  // One file: from the cache by its digest, else (online) from the network. The program answers each
  // arrival: 1 taken, 0 refused (a damaged cached copy: it is removed and the file fetched again).
  content.fetchFile = function (id, url, sha256, size, deadlineMs) {
    var key = fileKey(sha256), ended = false;
    function handOverFile(status, bytes, fromCache) {
      if (ended) return 1;
      var taken = _pw_content_arrived(id, status, copyIn(bytes), bytes ? bytes.length : 0, fromCache);
      ended = taken !== 0 || !fromCache;
      return taken;
    }
    // The whole transfer must end by the download deadline.
    function network(cache) {
      if (content.offline) return handOverFile(noted(NOT_CACHED), null, 0);
      var abort = typeof AbortController !== "undefined" ? new AbortController() : null, late = false;
      var timer = setTimeout(function () { late = true; if (abort) abort.abort(); }, deadlineMs);
      return fetch(url, abort ? {signal: abort.signal} : {}).then(function (response) {
        if (!response.ok) return handOverFile(noted(response.status), null, 0);
        return readBody(response, size).then(function (bytes) {
          if (late) return handOverFile(noted(TIMED_OUT), null, 0);
          var taken = handOverFile(200, bytes, 0);
          if (taken && cache) writing(cache.put(key, new Response(bytes)));
        });
      }).catch(function () {
        if (late) return handOverFile(noted(TIMED_OUT), null, 0);
        return whyNoAnswer(url).then(function (status) { handOverFile(noted(status), null, 0); });
      }).then(function () { clearTimeout(timer); });
    }
    open().then(function (cache) {
      var hit = cache ? cache.match(key).catch(function () { return null; }) : Promise.resolve(null);
      return hit.then(function (found) {
        if (!found) return network(cache);
        return found.arrayBuffer().then(function (buffer) {
          if (handOverFile(200, new Uint8Array(buffer), 1)) return;
          return cache.delete(key).then(function () { return network(cache); });
        });
      });
    }).catch(function (e) {
      console.error("[app] " + url + ": " + e);
      handOverFile(NO_ANSWER, null, 0);
    });
  };
})();
