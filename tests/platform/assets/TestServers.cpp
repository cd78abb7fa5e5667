/*
 * Runs nginx as a child process and talks to it through loopback sockets and its log files. The
 * constructor makes the folders, then calls Start, which picks a port with FreePort, writes the
 * configuration, forks, and polls with Accepts until the server answers. A pid above zero marks a
 * started server, and Stop and Alive both go by it. The log helpers poll by rereading the whole
 * file, and AwaitLogged sends its marker through HeadOfGet.
 */
#include "tests/platform/assets/TestServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace pw::test {
namespace fs = std::filesystem;

namespace {
// The search resumes after the inserted text, so a folder whose own name contains "DIR" is not
// expanded again. With "/t/x" for DIR, "root DIR/www" becomes "root /t/x/www". The searched text
// must not be empty, or the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}
}  // namespace

// A file that cannot be opened reads as an empty string, which lets the waiting helpers poll a log
// before it exists.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binding to port 0 makes the system choose, and getsockname reads the choice back. Returns 0 when
// either call fails.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

bool Accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

std::string HeadOfGet(int port, const std::string& path, const std::string& extraHeaders) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The limit holds for each recv, not for the whole exchange.
  timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
    // MSG_NOSIGNAL turns a connection closed by the server into a failed send instead of a SIGPIPE
    // that would end the test process.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (ssize_t n;
           answer.find("\r\n\r\n") == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  // Cuts off any body bytes that came with the last read. Without a blank line, find gives npos
  // and everything received is returned.
  return answer.substr(0, answer.find("\r\n\r\n"));
}

bool AwaitLogged(int port, const fs::path& log) {
  static int markers = 0;
  // The counter gives each call its own path, so a marker left in the log by an earlier call
  // cannot match.
  const std::string marker = "/.logged-" + std::to_string(++markers);
  HeadOfGet(port, marker, "X-Probe: 1\r\n");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadText(log).find(marker) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string AwaitLines(const fs::path& log, size_t lines) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string text = ReadText(log);
  // Counting newlines leaves out a last line still being written. After the time limit the text
  // may hold fewer lines than asked for.
  while (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) < lines &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = ReadText(log);
  }
  return text;
}

Nginx::Nginx(const fs::path& dir, NginxSite site) : _dir(dir), _site(std::move(site)) {
  std::string nginx = PW_NGINX_EXECUTABLE;
  if (nginx.empty() || ::access(nginx.c_str(), X_OK) != 0)
    throw std::runtime_error("nginx was not found (install nginx-light; scripts/setup.sh lists it)");
  for (const char* sub : {"www", "logs", "tmp"}) fs::create_directories(dir / sub);
  // Each attempt takes a new port and may wait ten seconds, so a failing start can take about
  // thirty.
  for (int attempt = 0; attempt < 3 && _pid <= 0; ++attempt) Start(nginx);
  if (_pid <= 0) throw std::runtime_error("nginx did not start:\n" + StartupLog());
}

Nginx::~Nginx() {
  Stop();
}

// Waiting for the child to exit is what guarantees the port is closed on return. Resetting the pid
// makes a second call, such as the destructor's, do nothing.
void Nginx::Stop() {
  if (_pid <= 0) return;
  ::kill(_pid, SIGTERM);
  ::waitpid(_pid, nullptr, 0);
  _pid = -1;
}

std::string Nginx::StartupLog() const {
  return ReadText(_dir / "logs/startup.log") + ReadText(_dir / "logs/error.log");
}

bool Nginx::Alive() const {
  return _pid > 0 && ::waitpid(_pid, nullptr, WNOHANG) == 0;
}

// Sets the pid only once the port accepts; on every other path it stays unset, which tells the
// constructor to try again.
void Nginx::Start(const std::string& nginx) {
  _port = FreePort();
  std::string d = _dir.string();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // fork. With "daemon off" nginx stays the forked child, so the pid kept here is the server's
  // own.
  std::ofstream(_dir / "nginx.conf") << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                                     << "pid " << d << "/logs/nginx.pid;\n"
                                     << "error_log " << d << "/logs/error.log info;\n"
                                     << "events { worker_connections 256; }\n"
                                     << "http {\n  access_log " << d << "/logs/access.log;\n"
                                     << "  client_body_temp_path " << d << "/tmp/body;\n"
                                     << "  proxy_temp_path " << d << "/tmp/proxy;\n"
                                     << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n"
                                     << "  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
                                     << "  scgi_temp_path " << d << "/tmp/scgi;\n"
                                     << "  default_type application/octet-stream;\n"
                                     << "  types { application/json json; image/png png; audio/ogg ogg; }\n"
                                     << Replace(_site.http, "DIR", d)
                                     << "  server {\n    listen 127.0.0.1:" << _port << _site.listen << ";\n"
                                     << Replace(_site.server, "DIR", d) << "  }\n}\n";
  // Both strings are built before the fork, leaving the child only system calls to make before
  // exec.
  std::string conf = (_dir / "nginx.conf").string();
  std::string errors = (_dir / "logs/startup.log").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    int log = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(log, 2);
    ::execl(nginx.c_str(), nginx.c_str(), "-p", d.c_str(), "-c", conf.c_str(), "-e", errors.c_str(), nullptr);
    ::_exit(127);
  }
  if (pid < 0) return;
  // Bounded wait for start-up: nginx is local and starts in milliseconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;  // exited: try another port
    if (Accepts(_port)) {
      _pid = pid;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace pw::test
