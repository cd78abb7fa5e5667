// What the WebXR runs share (tests/webxr/run.mjs, the page's benchmark tests/web/bench.mjs): a server of the page
// and, under /__emulator/, the emulator's room; and the emulator put into the page before its own script.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

// The page and, under /__emulator/, the emulator's room, from this machine only.
export const types = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".json": "application/json",
               ".png": "image/png", ".webmanifest": "application/manifest+json", ".data": "application/octet-stream"};
// `modules`: the node_modules folder that holds iwer and @iwer/sem.
export function serve(root, modules) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    let file;
    if (url.pathname === "/__emulator/living_room.json") {
      file = path.join(modules, "@iwer", "sem", "captures", "living_room.json");
    } else {
      file = path.join(root, path.normalize(decodeURIComponent(url.pathname)).replace(/^([/\\])+/, ""));
      if (!file.startsWith(root)) file = undefined;
      if (file && fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, "index.html");
    }
    if (!file || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {"Content-Type": types[path.extname(file)] || "application/octet-stream"});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Put into the page before its script: the emulated device in the living room, with or without plane detection.
export function emulatorScript(modules, planes, light) {
  const iwer = fs.readFileSync(path.join(modules, "iwer", "build", "iwer.min.js"), "utf8");
  const sem = fs.readFileSync(path.join(modules, "@iwer", "sem", "build", "iwer-sem.min.js"), "utf8");
  const setup = function (withPlanes, withLight) {
    const config = Object.assign({}, IWER.metaQuest3);
    if (!withPlanes) config.supportedFeatures = config.supportedFeatures.filter((f) => f !== "plane-detection");
    if (withLight) {
      // The emulator has no light estimation: a room lit from above and to the right, at intensity 1.5, stands
      // in for a phone's estimate (WebXR's XRLightProbe and XRLightEstimate, direction toward the light).
      config.supportedFeatures = config.supportedFeatures.concat(["light-estimation"]);
      IWER.XRSession.prototype.requestLightProbe = function () {
        return this.requestReferenceSpace("local").then((space) => ({probeSpace: space}));
      };
      IWER.XRFrame.prototype.getLightEstimate = function () {
        const s = Math.sqrt(0.5);
        return {primaryLightDirection: new DOMPointReadOnly(s, s, 0, 0),
                primaryLightIntensity: new DOMPointReadOnly(1.5, 1.5, 1.5, 1),
                sphericalHarmonicsCoefficients: new Float32Array(27).fill(0.1)};
      };
    }
    const device = new IWER.XRDevice(config, {stereoEnabled: false});
    device.installRuntime({forceInstall: true});
    device.installSEM(IWER_SEM.SyntheticEnvironmentModule);
    window.__emulator = {device, ready: false, anchorsHidden: false};
    // The viewer, and the controller held at the eyes pointing where they look: a turn about y, then a pitch.
    window.__emulatorPose = (p, pitch, yaw) => {
      const rx = pitch * Math.PI / 360, ry = yaw * Math.PI / 360;
      const q = [Math.cos(ry) * Math.sin(rx), Math.sin(ry) * Math.cos(rx), -Math.sin(ry) * Math.sin(rx),
                 Math.cos(ry) * Math.cos(rx)];
      for (const t of [device, device.controllers.right]) {
        t.position.set(p[0], p[1], p[2]);
        t.quaternion.set(q[0], q[1], q[2], q[3]);
      }
    };
    // The emulator's tracking loses every anchor while anchorsHidden is set, and its own pose while viewerHidden
    // is (the frame then has no viewer pose).
    const tracked = Object.getOwnPropertyDescriptor(IWER.XRFrame.prototype, "trackedAnchors");
    Object.defineProperty(IWER.XRFrame.prototype, "trackedAnchors", {
      get() { return window.__emulator.anchorsHidden ? new Set() : tracked.get.call(this); },
    });
    const viewerPose = IWER.XRFrame.prototype.getViewerPose;
    IWER.XRFrame.prototype.getViewerPose = function (space) {
      return window.__emulator.viewerHidden ? null : viewerPose.call(this, space);
    };
    fetch("/__emulator/living_room.json").then((r) => r.json()).then((json) => {
      device.sem.loadEnvironment(json);
      window.__emulator.ready = true;
    });
  };
  return `${iwer}\n${sem}\n(${setup})(${planes}, ${light});`;
}
