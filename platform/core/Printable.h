#pragma once
// Outside text (a link, a catalog's keys and labels, a file's name) as it may be shown on a terminal or in a
// log line.
#include <string>
#include <string_view>

namespace pw {

// Exactly the text, with control characters (C0, DEL, C1) and every byte that is not part of well-formed
// UTF-8 shown as \xNN, so that no outside text can break a line or drive the terminal.
std::string PrintableLine(std::string_view text);

}  // namespace pw
