#pragma once
// The platform log: information and error lines, plain text. Sinks receive every line; the program prints them
// as "[info] TEXT" / "[error] TEXT", and tests read them through a recording sink.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pw {

enum class LogLevel { Info, Error };

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  void Info(std::string_view text);
  void Error(std::string_view text);
  void Write(LogLevel level, std::string_view text);

  // Adds a sink; the returned id removes it again.
  int AddSink(Sink sink);
  void RemoveSink(int id);

 private:
  struct Entry {
    int id;
    Sink sink;
  };
  std::vector<Entry> _sinks;
  int _nextId = 1;
};

// A sink that keeps every line, for tests and for the program's end-of-run checks.
struct LogLine {
  LogLevel level;
  std::string text;
};

class LogRecorder {
 public:
  explicit LogRecorder(Log& log);
  ~LogRecorder();
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  const std::vector<LogLine>& Lines() const { return _lines; }
  std::vector<std::string> Texts() const;
  bool Contains(std::string_view text) const;          // a line equal to text
  bool ContainsPrefix(std::string_view prefix) const;  // a line starting with prefix
  int Count(std::string_view text) const;
  void Clear() { _lines.clear(); }

 private:
  Log& _log;
  int _id;
  std::vector<LogLine> _lines;
};

}  // namespace pw
