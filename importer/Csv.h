#pragma once
// The plain-text pieces every importer of CSV data shares: lines numbered as an editor shows them, fields
// split at commas (double quotes around a field, "" inside it), numbers read whole, and the texts that mean
// "no value" in published data ("", NaN, null, NA).
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pw::importer {

std::string Lower(std::string_view s);
std::string Trim(std::string_view s);

// Splits one CSV line, each field trimmed; an unclosed quote gives nullopt.
std::optional<std::vector<std::string>> SplitCsv(std::string_view line);

// The whole text as a number (strtod's forms); nullopt when it is empty or anything follows the number.
std::optional<double> ParseNumber(const std::string& text);

// "", "nan", "null" and "na", in any case: the object was not seen, the event has no such value.
bool IsMissing(const std::string& text);

// The first of the names found in the (lower-cased) header, in the order of names.
std::optional<std::size_t> FindColumn(const std::vector<std::string>& header,
                                      std::initializer_list<const char*> names);

// A line that holds anything, numbered from 1 in the file.
struct NumberedLine {
  std::size_t number = 0;
  std::string_view text;
};

// The lines of a text that hold anything, without a byte-order mark and without their line ends. The lines
// point into the text.
std::vector<NumberedLine> NonBlankLines(std::string_view text);

}  // namespace pw::importer
