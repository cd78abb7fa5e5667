/*
 * Passes each line to the registered sinks in the order they were added, within the call that
 * wrote it. LogRecorder is one such sink, registered for as long as it lives, so the log must
 * outlive it.
 */
#include "platform/core/Log.h"

#include <algorithm>

namespace pw {

void Log::Info(std::string_view text) {
  Write(LogLevel::Info, text);
}
void Log::Error(std::string_view text) {
  Write(LogLevel::Error, text);
}

void Log::Write(LogLevel level, std::string_view text) {
  // Walk a copy: a sink may remove itself while a line is written.
  auto sinks = _sinks;
  for (auto& entry : sinks) entry.sink(level, text);
}

int Log::AddSink(Sink sink) {
  // Ids are not reused, so removing one a second time matches nothing.
  int id = _nextId++;
  _sinks.push_back({id, std::move(sink)});
  return id;
}

void Log::RemoveSink(int id) {
  std::erase_if(_sinks, [id](const Entry& e) { return e.id == id; });
}

LogRecorder::LogRecorder(Log& log) : _log(log) {
  // The sink holds this recorder's address, which is why the destructor must remove it.
  _id = _log.AddSink([this](LogLevel level, std::string_view text) {
    // The view may not outlast the call, so the text is copied.
    _lines.push_back({level, std::string(text)});
  });
}

LogRecorder::~LogRecorder() {
  _log.RemoveSink(_id);
}

std::vector<std::string> LogRecorder::Texts() const {
  std::vector<std::string> out;
  out.reserve(_lines.size());
  for (auto& l : _lines) out.push_back(l.text);
  return out;
}

bool LogRecorder::Contains(std::string_view text) const {
  return Count(text) > 0;
}

bool LogRecorder::ContainsPrefix(std::string_view prefix) const {
  return std::any_of(_lines.begin(), _lines.end(),
                     [&](const LogLine& l) { return l.text.starts_with(prefix); });
}

int LogRecorder::Count(std::string_view text) const {
  return static_cast<int>(
      std::count_if(_lines.begin(), _lines.end(), [&](const LogLine& l) { return l.text == text; }));
}

}  // namespace pw
