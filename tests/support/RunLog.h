#pragma once
// A headless run of the program read back from its log: the exit code and every line, with the searches the
// end-to-end tests ask of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/session/Runner.h"

namespace pw::testing {

struct RunLog {
  int code = -1;
  std::vector<std::string> lines;
  // Index of the first line at or after `from` that contains `text`, or -1.
  int Find(const std::string& text, int from = 0) const {
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
      if (lines[static_cast<std::size_t>(i)].find(text) != std::string::npos) return i;
    return -1;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (auto& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }
  std::string All() const {
    std::string s;
    for (auto& l : lines) s += l + "\n";
    return s;
  }
};

// Runs the program headless with these options, in this process, and splits what it logged into lines.
inline RunLog RunAndLog(const app::RunOptions& options) {
  std::ostringstream out;
  RunLog run;
  run.code = app::RunHeadless(options, out);
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) run.lines.push_back(line);
  return run;
}

// The road of events, in order: each text must stand on a line after the one where the text before it was
// found.
inline void ExpectInOrder(const RunLog& run, const std::vector<std::string>& road) {
  int at = 0;
  for (const auto& text : road) {
    int found = run.Find(text, at);
    ASSERT_GE(found, 0) << "\"" << text << "\" missing after line " << at << "\n" << run.All();
    at = found + 1;
  }
}

}  // namespace pw::testing
