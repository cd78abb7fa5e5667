#pragma once
// How an address delivers the deep link, one rule for the program and the page. A launch link is handed to the
// link handling as it is, undecoded (a percent escape or a "#..." stays part of the value that holds it), but
// for one thing: an address whose query has a parameter named "link" carries its deep link there. Written out
// (link=pitchwalk://open?scene=kelo&match=m12), that link runs to the end of the address, its own "&" and "#"
// included; percent-encoded as one parameter (link=pitchwalk%3A%2F%2Fopen%3F...), its value is decoded once,
// which gives back the link as it was written.
#include <string>
#include <string_view>

namespace pw {

// The deep link that `address` delivers.
std::string LaunchLinkOf(std::string_view address);

// Whether a page's address names a link at all (a "scene" or a "link" parameter in its query); a page opened
// without one plays its default link.
bool NamesALink(std::string_view address);

}  // namespace pw
