#pragma once
// Start links a club can print: for each match of a content root, the page's deep link, a QR code of it and a
// small printable sheet. `pitchwalk content link ROOT --base URL [--match ID] --out DIR` writes, per match M,
// into DIR/M/:
//
//   link.txt       the deep link: BASE?scene=kelo&match=M (or BASE&scene=... when BASE has a query already)
//   qr.png, qr.svg the link as a QR code (black on white, with its quiet zone)
//   finalcard.png  the picture of the match's final card, as the card shows it
//   sheet.html     one printable page: the match's title (its final card's), the picture, the code, the link
//
// Nothing is written unless every match asked for has its link and card in order; files of other names in DIR
// are left alone, and the files above are replaced whole.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"

namespace pw {

struct StartLinkOptions {
  std::string root;   // a content root: a directory or an http(s) URL
  std::string base;   // the page's address, http(s), as visitors open it (with content=URL when not its own)
  std::string match;  // one match; empty: every match of the root
  std::string out;    // the folder to write into (made when absent)
};

struct StartLinkSheet {
  std::string match;
  std::string link;
  std::string title;     // the final card's title; the match id when the match has no final card
  bool picture = false;  // whether the match has a final card picture on its sheet
  std::string folder;    // where its files went
};

// The deep link of match `match` on the page at `base`, or why there can be none: `base` must be an http(s)
// URL without a fragment that names neither a scene nor a match itself, and the match id must pass through a
// link unchanged (letters, digits, '-', '.' and '_'; not "." or ".."). The link is ASCII: bytes of `base`
// beyond it are percent-encoded.
Result<std::string> MatchStartLink(std::string_view base, std::string_view match);

Result<std::vector<StartLinkSheet>> WriteStartLinks(const StartLinkOptions& options);

}  // namespace pw
