#pragma once
// Outside text (a link, a catalog's keys and labels, a file's name) as it may be shown on a terminal, in a
// log line or in a page.
#include <string>
#include <string_view>

namespace pw {

// Exactly the text, with control characters (C0, DEL, C1) and every byte that is not part of well-formed
// UTF-8 shown as \xNN, so that no outside text can break a line or drive the terminal.
std::string PrintableLine(std::string_view text);

// The text as HTML's text or a quoted attribute's value: & < > " and ' written as entities, all else as it is.
std::string HtmlText(std::string_view text);

}  // namespace pw
