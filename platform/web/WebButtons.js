// The page's side of the screen's buttons (platform/web/WebCanvas.h), run inside the page's program (linked
// ahead of it): the program tells count() how many buttons show now and set() each one's label, place (CSS
// pixels from the page's top left) and whether it takes taps, and each becomes a real button of the page there:
// transparent over the drawn one, named by its label, disabled while the drawn one takes no taps; a click
// presses the drawn one (_pw_web_button). They stand in #pw-buttons, above the canvas; in an AR session the
// page moves it into the DOM overlay, where a tap on one is not a tap on the AR view too. inset(side) tells the
// page's safe-area insets (0 left, 1 top, 2 right, 3 bottom) in CSS pixels, insetsChanged() a count that
// grows each time they change.
(function () {
  "use strict";
  var buttons = {elements: []};
  Module.pwButtons = buttons;
  var container = null, probe = null;

  function ensure() {
    if (container) return container;
    var style = document.createElement("style");
    style.textContent =
      "#pw-buttons { position: fixed; inset: 0; z-index: 6; pointer-events: none; }" +
      "#pw-buttons button { position: absolute; margin: 0; padding: 0; border: 0; border-radius: 4px;" +
      " background: transparent; color: transparent; font: 16px sans-serif; overflow: hidden;" +
      " pointer-events: auto; cursor: pointer; -webkit-tap-highlight-color: transparent; }" +
      "#pw-buttons button:disabled { pointer-events: none; cursor: default; }" +
      "#pw-buttons button:focus-visible { outline: 3px solid #fff; outline-offset: -3px; }";
    document.head.appendChild(style);
    // The page's own container where it has one (it moves it into an AR session's overlay), else one here.
    container = document.getElementById("pw-buttons");
    if (!container) {
      container = document.createElement("div");
      container.id = "pw-buttons";
      document.body.appendChild(container);
    }
    container.addEventListener("beforexrselect", function (e) { e.preventDefault(); });
    return container;
  }

  // As many buttons as show now.
  buttons.count = function (n) {
    var c = ensure();
    while (buttons.elements.length > n) c.removeChild(buttons.elements.pop());
    while (buttons.elements.length < n) {
      var e = document.createElement("button");
      e.type = "button";
      (function (index) {
        e.addEventListener("click", function (event) {
          event.preventDefault();
          _pw_web_button(index);
        });
      })(buttons.elements.length);
      c.appendChild(e);
      buttons.elements.push(e);
    }
  };
  // The button at a place of the list: its label, where it stands (CSS pixels), whether it takes taps.
  buttons.set = function (i, label, left, top, width, height, enabled) {
    var e = buttons.elements[i];
    if (!e) return;
    e.textContent = label;
    e.setAttribute("aria-label", label);
    e.style.left = left + "px";
    e.style.top = top + "px";
    e.style.width = width + "px";
    e.style.height = height + "px";
    e.disabled = !enabled;
  };

  // The insets change with the phone's orientation; insetsVersion counts the changes seen.
  buttons.insetsVersion = 0;
  function ensureProbe() {
    if (probe) return;
    probe = document.createElement("div");
    probe.style.cssText = "position: fixed; left: 0; top: 0; width: 0; height: 0; visibility: hidden;" +
      " padding: env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom)" +
      " env(safe-area-inset-left);";
    document.body.appendChild(probe);
    // The padding is the insets: the box around it changes with them.
    if (window.ResizeObserver) {
      new ResizeObserver(function () { ++buttons.insetsVersion; }).observe(probe, {box: "border-box"});
    }
  }
  buttons.insetsChanged = function () {
    ensureProbe();
    return buttons.insetsVersion;
  };
  buttons.inset = function (side) {
    ensureProbe();
    var s = getComputedStyle(probe);
    var value = [s.paddingLeft, s.paddingTop, s.paddingRight, s.paddingBottom][side];
    return parseFloat(value) || 0;
  };
})();
