#pragma once
// The page a content lead looks at before a root is published: one self-contained HTML file (its pictures
// inside it, no script, nothing fetched) that opens from disk. Per match of the root: the map of the field
// and the pictures of every moment a visitor remembers, from a headless walk of the match as `run --pictures`
// draws them; how long that walk takes; each hotspot's title, text, narration and language with its clip's
// length; what the phone downloads (each file's size and what travels, JSON gzipped as the published nginx
// rules serve it); and the validator's findings about the match, each with its file, line and column.
// Findings about the root as a whole come first.
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace pw::app {

struct ReportOptions {
  std::string root;            // a local content root
  std::string out;             // the folder the page goes into (made when absent)
  double walkSeconds = 600.0;  // the longest walk of a match
};

struct ReportSummary {
  std::string page;  // OUT/report.html
  std::size_t matches = 0;
  std::size_t errors = 0;  // the validator's findings
  std::size_t warnings = 0;
  std::vector<std::string> unfinished;  // matches whose walk did not reach the final card
};

Result<ReportSummary> WriteContentReport(const ReportOptions& options);

}  // namespace pw::app
