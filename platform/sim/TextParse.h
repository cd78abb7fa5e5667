#pragma once
// Small helpers for the simulator's line-based text files (rooms, trajectories): reading a whole file, splitting
// a line into fields, and numbers that must be finite. Every error names the file and the line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"

namespace pw::sim {

Result<std::string> ReadTextFile(const std::string& path);

// Splits at blanks and tabs; a '#' starts a comment that runs to the end of the line.
std::vector<std::string_view> SplitFields(std::string_view line);

// A finite number written in full (no trailing characters); nothing for text, NaN or infinity.
std::optional<double> ParseFinite(std::string_view field);

// "FILE:LINE: what"
std::string Where(const std::string& source, int line, const std::string& what);

}  // namespace pw::sim
