#pragma once
// A virtual X server (Xvfb) that a test starts on a free display of its own, stopped when the test is done
// with it.
#include <sys/types.h>

#include <string>

namespace pw::testing {

// The Xvfb program's path, or empty when it is not installed.
std::string FindXvfb();

// Xvfb picks the first free display itself and writes its number to -displayfd once it accepts clients, so
// waiting for it is a blocking read, never a sleep.
class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  // Stops the server, if it was started.
  ~VirtualDisplay();

  // Starts the server on a 1280x720 screen; returns what went wrong, empty when it accepts clients.
  std::string Start();
  // ":N", once started.
  const std::string& Display() const { return _display; }

 private:
  pid_t _pid = 0;
  std::string _display;
};

}  // namespace pw::testing
