// The screen walk's side in the page (platform/screen/ScreenWalk.h), run inside the page's program (linked
// ahead of it). The program calls Module.pitchwalkScreen.start() once its walk stands; from then on the
// phone's orientation (the window's deviceorientation events, with the screen's angle) goes to
// _pw_screen_orientation, and next() (the page's "Next") to _pw_screen_next. The program keeps the walk's
// state in Module.pitchwalkScreen.state ({walk: "placing", "standing", "walking" or "done", stages, yaw,
// pitch}) and calls onChange(state), where the page sets one, when the walk's part changes.
(function () {
  "use strict";
  var walk = {state: null, onChange: null};
  Module.pitchwalkScreen = walk;
  var started = false;
  walk.start = function () {
    if (started) return;
    started = true;
    window.addEventListener("deviceorientation", function (e) {
      // A browser without the sensor may send events with no angles.
      if (e.alpha === null || e.beta === null || e.gamma === null) return;
      var angle = screen.orientation ? screen.orientation.angle : (window.orientation || 0);
      _pw_screen_orientation(e.alpha, e.beta, e.gamma, angle);
    });
  };
  walk.next = function () { if (started) _pw_screen_next(); };
})();
