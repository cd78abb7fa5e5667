// The WebXR session's side of the tracking device (platform/webxr/WebXrDevice.h), run inside the page's program
// (linked ahead of it). The page starts the immersive-ar session on the visitor's tap and leaves it in
// window.pitchwalkXrSession; the program calls Module.pitchwalkXr.start() once its world stands. From then on
// every XR animation frame is read into one list of numbers and handed to _pw_webxr_frame, which steps the
// world and draws into the session's layer. The list, in WebXR's reference space ('local'):
//   time (ms), viewer (0/1), viewer position xyz, orientation xyzw, the view's projection (16),
//   framebuffer id, framebuffer width, height;
//   centre hits: n, then n matrices (16);
//   planes: given (0/1), n, then per plane: id, vertical (0/1), pose (7), k, k points (x, z of plane space);
//   anchors: n, then per anchor: id, state (0 being made, 1 tracked, 2 not tracked, 3 not made), pose (7);
//   light: flags (1 direction, 2 intensity, 4 harmonics), direction xyz, intensity rgb, harmonics (27);
//   selects: n, then per event: start (1) or end (0), source, ray origin xyz, ray direction xyz;
//   tap rays: n, then per ray: source, origin xyz, direction xyz, h, h matrices (16);
//   floor: given (0/1), the height of the 'local-floor' space's origin (where the browser offers that space).
(function () {
  "use strict";
  var xr = {
    state: {tracking: false, centreHits: 0, placed: false},
    granted: [],
  };
  Module.pitchwalkXr = xr;

  var session = null, gl = null, layer = null, refSpace = null, viewerSpace = null, floorSpace = null;
  var centreSource = null, transientSource = null, lightProbe = null;
  var framebuffer = null, framebufferId = 0;
  var planeIds = new WeakMap(), nextPlaneId = 1;
  var sourceIds = new WeakMap(), nextSourceId = 1;
  var pointerSources = new Map();  // tracked-pointer input source -> its hit-test source (or null while asked)
  var anchors = new Map();          // id -> {anchor, state}
  var selects = [];
  var currentFrame = null, centreResults = [], tapResults = [];
  var heap = 0, heapCount = 0;
  var quitting = false;  // the app quit: no more sessions

  function sourceId(source) {
    if (!sourceIds.has(source)) sourceIds.set(source, nextSourceId++);
    return sourceIds.get(source);
  }
  function pushTransform(out, t) {
    out.push(t.position.x, t.position.y, t.position.z, t.orientation.x, t.orientation.y, t.orientation.z,
             t.orientation.w);
  }
  function pushMatrix(out, m) { for (var i = 0; i < 16; ++i) out.push(m[i]); }
  function pushRay(out, t) {
    // The ray leaves the space's origin along its -z.
    var m = t.matrix;
    out.push(t.position.x, t.position.y, t.position.z, -m[8], -m[9], -m[10]);
  }
  function onSelect(start) {
    return function (e) {
      var pose = e.frame.getPose(e.inputSource.targetRaySpace, refSpace);
      if (!pose) return;
      var entry = [start ? 1 : 0, sourceId(e.inputSource)];
      pushRay(entry, pose.transform);
      selects.push(entry);
    };
  }

  // The narration pauses with the experience: while the session is hidden (the phone's own UI over it) or over.
  function sound(on) {
    var audio = Module.pwAudio && Module.pwAudio.context;
    if (!audio) return;
    if (on && audio.state === "suspended") audio.resume();
    if (!on && audio.state === "running") audio.suspend();
  }

  function forgetFramebuffer() {
    if (framebufferId) GL.framebuffers[framebufferId] = null;
    framebuffer = null;
    framebufferId = 0;
  }

  function ensureFramebuffer() {
    var fb = layer.framebuffer;
    if (fb === framebuffer) return;
    forgetFramebuffer();
    framebuffer = fb;
    if (!fb) return;
    framebufferId = GL.getNewId(GL.framebuffers);
    fb.name = framebufferId;
    GL.framebuffers[framebufferId] = fb;
  }

  function updatePointerSources() {
    for (var i = 0; i < session.inputSources.length; ++i) {
      var source = session.inputSources[i];
      if (source.targetRayMode !== "tracked-pointer" || pointerSources.has(source)) continue;
      pointerSources.set(source, null);
      (function (s) {
        session.requestHitTestSource({space: s.targetRaySpace}).then(function (hit) {
          if (pointerSources.has(s)) pointerSources.set(s, hit); else hit.cancel();
        }, function () {});
      })(source);
    }
    pointerSources.forEach(function (hit, source) {
      var present = false;
      for (var i = 0; i < session.inputSources.length; ++i) present = present || session.inputSources[i] === source;
      if (!present) { if (hit) hit.cancel(); pointerSources.delete(source); }
    });
  }

  function onFrame(time, frame) {
    session.requestAnimationFrame(onFrame);
    layer = session.renderState.baseLayer || layer;  // a layer asked for (setLayer) takes effect in a later frame
    ensureFramebuffer();
    updatePointerSources();
    var out = [time];
    var pose = frame.getViewerPose(refSpace);
    var view = pose && pose.views.length > 0 ? pose.views[0] : null;
    var viewport = view ? layer.getViewport(view) : null;
    if (view) {
      out.push(1);
      pushTransform(out, pose.transform);
      pushMatrix(out, view.projectionMatrix);
    } else {
      out.push(0, 0, 0, 0, 0, 0, 0, 1);
      for (var i = 0; i < 16; ++i) out.push(0);
    }
    out.push(framebufferId, viewport ? viewport.width : layer.framebufferWidth,
             viewport ? viewport.height : layer.framebufferHeight);

    centreResults = centreSource ? frame.getHitTestResults(centreSource) : [];
    var centre = [];
    centreResults = centreResults.filter(function (r) {
      var p = r.getPose(refSpace);
      if (p) pushMatrix(centre, p.transform.matrix);
      return !!p;
    });
    out.push(centreResults.length);
    Array.prototype.push.apply(out, centre);

    var planes = frame.detectedPlanes;
    if (planes) {
      var list = [];
      planes.forEach(function (plane) {
        var p = frame.getPose(plane.planeSpace, refSpace);
        if (!p) return;
        if (!planeIds.has(plane)) planeIds.set(plane, nextPlaneId++);
        list.push(planeIds.get(plane), plane.orientation === "vertical" ? 1 : 0);
        pushTransform(list, p.transform);
        list.push(plane.polygon.length);
        plane.polygon.forEach(function (q) { list.push(q.x, q.z); });
        list.count = (list.count || 0) + 1;
      });
      out.push(1, list.count || 0);
      Array.prototype.push.apply(out, list);
    } else {
      out.push(0, 0);
    }

    out.push(anchors.size);
    var tracked = frame.trackedAnchors;
    anchors.forEach(function (entry, id) {
      var state = entry.state, p = null;
      if (entry.anchor) {
        p = tracked && tracked.has(entry.anchor) ? frame.getPose(entry.anchor.anchorSpace, refSpace) : null;
        state = p ? 1 : 2;
      }
      out.push(id, state);
      if (p) pushTransform(out, p.transform); else out.push(0, 0, 0, 0, 0, 0, 1);
    });

    var estimate = lightProbe ? frame.getLightEstimate(lightProbe) : null;
    if (estimate) {
      var d = estimate.primaryLightDirection, c = estimate.primaryLightIntensity;
      var sh = estimate.sphericalHarmonicsCoefficients;
      var flags = (d ? 1 : 0) | (c ? 2 : 0) | (sh && sh.length >= 27 ? 4 : 0);
      // The direction is in the probe's space: turned into the reference space.
      var dir = d ? [d.x, d.y, d.z] : [0, 0, 0];
      var probePose = d ? frame.getPose(lightProbe.probeSpace, refSpace) : null;
      if (probePose) {
        var m = probePose.transform.matrix;
        dir = [m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
               m[2] * d.x + m[6] * d.y + m[10] * d.z];
      }
      out.push(flags, dir[0], dir[1], dir[2], c ? c.x : 0, c ? c.y : 0, c ? c.z : 0);
      for (var k = 0; k < 27; ++k) out.push(flags & 4 ? sh[k] : 0);
    } else {
      out.push(0, 0, 0, 0, 0, 0, 0);
      for (var k2 = 0; k2 < 27; ++k2) out.push(0);
    }

    out.push(selects.length);
    selects.forEach(function (e) { Array.prototype.push.apply(out, e); });
    selects = [];

    tapResults = [];
    var taps = [];
    function addTap(source, results) {
      var rayPose = frame.getPose(source.targetRaySpace, refSpace);
      if (!rayPose) return;
      var kept = [], matrices = [];
      results.forEach(function (r) {
        var p = r.getPose(refSpace);
        if (p) { kept.push(r); pushMatrix(matrices, p.transform.matrix); }
      });
      taps.push(sourceId(source));
      pushRay(taps, rayPose.transform);
      taps.push(kept.length);
      Array.prototype.push.apply(taps, matrices);
      tapResults.push(kept);
    }
    if (transientSource) {
      frame.getHitTestResultsForTransientInput(transientSource).forEach(function (r) {
        addTap(r.inputSource, r.results);
      });
    }
    pointerSources.forEach(function (hit, source) { if (hit) addTap(source, frame.getHitTestResults(hit)); });
    out.push(tapResults.length);
    Array.prototype.push.apply(out, taps);

    var floor = floorSpace ? frame.getPose(floorSpace, refSpace) : null;
    if (floor) out.push(1, floor.transform.position.y); else out.push(0, 0);

    if (out.length > heapCount) {
      if (heap) _free(heap);
      heapCount = out.length * 2;
      heap = _malloc(heapCount * 8);
    }
    HEAPF64.set(out, heap >> 3);
    currentFrame = frame;
    try {
      _pw_webxr_frame(heap, out.length);
    } finally {
      currentFrame = null;
    }
  }

  function begin(s) {
    session = s;
    selects = [];
    session.addEventListener("selectstart", onSelect(true));
    session.addEventListener("selectend", onSelect(false));
    session.addEventListener("visibilitychange", function () { sound(s.visibilityState === "visible"); });
    session.addEventListener("end", function () {
      if (s !== session) return;
      anchors.forEach(function (entry) { if (entry.anchor) entry.anchor.delete(); });
      anchors.clear();
      pointerSources.clear();
      centreSource = transientSource = lightProbe = floorSpace = null;
      forgetFramebuffer();
      layer = null;
      session = null;
      sound(false);
      _pw_webxr_end();
      if (window.pitchwalkXrEnded) window.pitchwalkXrEnded(quitting);
    });
    var granted = session.enabledFeatures ? Array.from(session.enabledFeatures) : [];
    xr.granted = granted;
    var planes = granted.indexOf("plane-detection") >= 0;
    console.info("[app] AR session: " + (granted.length ? granted.join(", ") : "features not listed"));
    return gl.makeXRCompatible().then(function () {
      layer = makeLayer();
      session.updateRenderState({baseLayer: layer});
      return session.requestReferenceSpace("local");
    }).then(function (space) {
      refSpace = space;
      // Where the floor is, if the browser knows: not every AR session offers it.
      return session.requestReferenceSpace("local-floor").then(function (f) { return f; }, function () { return null; });
    }).then(function (space) {
      floorSpace = space;
      return session.requestReferenceSpace("viewer");
    }).then(function (space) {
      viewerSpace = space;
      return session.requestHitTestSource({space: viewerSpace});
    }).then(function (source) {
      centreSource = source;
      if (session.requestHitTestSourceForTransientInput) {
        session.requestHitTestSourceForTransientInput({profile: "generic-touchscreen"}).then(function (t) {
          transientSource = t;
        }, function () {});
      }
      if (session.requestLightProbe && granted.indexOf("light-estimation") >= 0) {
        session.requestLightProbe().then(function (probe) { lightProbe = probe; }, function () {});
      }
      _pw_webxr_begin(planes ? 1 : 0);
      sound(true);
      session.requestAnimationFrame(onFrame);
    }).catch(function (e) {
      console.error("[app] the AR session could not start: " + e);
      session.end();
    });
  }

  // The session's layer at the scale and multisampling the program's governor chose for it: fewer pixels
  // (framebufferScaleFactor, and fixed foveation where offered) when the frames do not keep to the session's
  // rate.
  var layerScale = 1, layerAntialias = true;
  function makeLayer() {
    var made = new XRWebGLLayer(session, gl, {alpha: true, depth: true, antialias: layerAntialias,
                                              framebufferScaleFactor: layerScale});
    if ("fixedFoveation" in made) made.fixedFoveation = layerScale < 1 ? 0.5 : 0;
    return made;
  }
  xr.setLayer = function (scale, antialias) {
    layerScale = scale;
    layerAntialias = antialias;
    if (session && gl) session.updateRenderState({baseLayer: makeLayer()});
  };

  // The program's world stands: run the session the page started.
  xr.start = function () {
    gl = GL.currentContext.GLctx;
    if (window.pitchwalkXrSession) begin(window.pitchwalkXrSession);
  };
  // The page started another session (after the first one ended).
  xr.resume = function (s) { if (gl && !quitting) begin(s); else s.end(); };
  xr.quit = function () {
    quitting = true;
    if (session) session.end();
  };

  xr.createAnchor = function (list, index, id, px, py, pz, qx, qy, qz, qw) {
    var entry = {anchor: null, state: 0};
    anchors.set(id, entry);
    var result = index < 0 ? null : list < 0 ? centreResults[index] : (tapResults[list] || [])[index];
    var made;
    try {
      made = result && result.createAnchor ? result.createAnchor()
             : currentFrame.createAnchor(new XRRigidTransform({x: px, y: py, z: pz}, {x: qx, y: qy, z: qz, w: qw}),
                                         refSpace);
    } catch (e) {
      made = Promise.reject(e);
    }
    made.then(function (anchor) {
      if (anchors.get(id) === entry) entry.anchor = anchor; else anchor.delete();
    }, function (e) {
      entry.state = 3;
      console.warn("[app] the browser could not make an anchor: " + e);
    });
  };
  xr.deleteAnchor = function (id) {
    var entry = anchors.get(id);
    if (entry && entry.anchor) entry.anchor.delete();
    anchors.delete(id);
  };
})();
