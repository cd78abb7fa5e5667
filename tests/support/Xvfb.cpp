/*
 * Finds the Xvfb program, runs it as a child process and learns its display number through a pipe.
 * Start hands the pipe's write end to the child, blocks until a line arrives and keeps the text as
 * the display name. The destructor terminates and reaps whatever child Start left in _pid,
 * including one that ran but reported no number.
 */
#include "tests/support/Xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pw::testing {

std::string FindXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/Xvfb";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

std::string VirtualDisplay::Start() {
  const std::string xvfb = FindXvfb();
  if (xvfb.empty()) return "Xvfb is not installed (apt-get install xvfb)";
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {xvfb.c_str(),  "-displayfd", fd.c_str(), "-screen",  "0",
                        "1280x720x24", "-nolisten",  "tcp",      "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&_pid, xvfb.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end: otherwise the read below would never see end of file
  // if the server exited without reporting.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    _pid = 0;
    return "cannot start " + xvfb;
  }
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (number.empty()) return "Xvfb did not report a display";
  _display = ":" + number;
  return {};
}

VirtualDisplay::~VirtualDisplay() {
  if (_pid > 0) {
    kill(_pid, SIGTERM);
    waitpid(_pid, nullptr, 0);
  }
}

}  // namespace pw::testing
