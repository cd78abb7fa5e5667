#pragma once
// Servers the remote-root tests start on loopback: nginx from Debian, as an origin serving a folder or as a
// caching reverse proxy in front of another server.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace pw::test {

std::string ReadText(const std::filesystem::path& path);

// A free loopback port: bound by the system, then let go for the server to take.
int FreePort();
// Something accepts connections on the loopback port.
bool Accepts(int port);
// The head of the answer (status line and headers) to a GET of PATH on the loopback port, with the request's
// extra header lines (each ending in CRLF); empty when no answer came within two seconds.
std::string HeadOfGet(int port, const std::string& path, const std::string& extraHeaders = {});
// Waits until every answer the plain-HTTP server on the port gave before the call is in its access log: nginx
// (one single-threaded worker) writes a request's line just after its answer, so a client can read the answer
// before the line is there, but the line of a later request comes after it. So a marker request is sent (with
// "X-Probe: 1") and the log read until the marker's line is in it. False when it is not there in ten seconds.
bool AwaitLogged(int port, const std::filesystem::path& log);
// Reads the log until it holds at least `lines` lines, for at most ten seconds; then returns what it holds.
std::string AwaitLines(const std::filesystem::path& log, size_t lines);

// What goes into the configuration besides the fixed frame (pid, logs, temporary folders, the listen line).
struct NginxSite {
  // Inside the http block, before the server (a proxy_cache_path, say). DIR stands for the server's folder.
  std::string http;
  // Inside the server block; by default the server serves DIR/www.
  std::string server = "root DIR/www;\n";
  // After the address on the listen line (" ssl http2").
  std::string listen;
};

// nginx on 127.0.0.1, in the foreground as a single process of the current user, with every path it writes
// inside its own folder. Start-up is over once the port accepts; if nginx exits first (the port was taken in
// between, or the configuration is refused) it is tried again on another port, then the constructor throws
// with nginx's own log. The access log (logs/access.log) is written line by line.
class Nginx {
 public:
  explicit Nginx(const std::filesystem::path& dir, NginxSite site = {});
  ~Nginx();
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
  int Port() const { return _port; }
  std::filesystem::path WebRoot() const { return _dir / "www"; }
  std::filesystem::path AccessLog() const { return _dir / "logs/access.log"; }
  std::string StartupLog() const;
  // Still running: a test that fails against a dead server says so.
  bool Alive() const;
  // Ends the server (a CDN's origin going down); the port no longer accepts once it returns.
  void Stop();

 private:
  void Start(const std::string& nginx);

  std::filesystem::path _dir;
  NginxSite _site;
  int _port = 0;
  pid_t _pid = -1;
};

}  // namespace pw::test
