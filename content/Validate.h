#pragma once
// Checks a content root the way its author needs before shipping it: the catalog is well formed; every file
// it lists is present with the listed size and SHA-256; every record reads through the same readers the app
// uses; every arrow path has at least three points; every sprite lies inside its texture with a texture
// rectangle of the size of its own rectangle (a player portrait copies exactly that block); every clip
// decodes and holds sound; and every match of the catalog finds what the readiness gate waits for (an arrow
// path under M + "arrow", distance labels under M + "distance", hotspots and players labelled with their kind
// and M), since a kind that finds nothing keeps the match at its intro screen for good. Each problem is one
// line naming the file (and the asset) or the match and what is wrong; a last line sums up.
#include <ostream>
#include <string>

namespace pw {

// root: a directory, or an http(s):// base URL (its files are fetched into a temporary cache).
// Returns 0 when the root is in order, 1 when any problem was found.
int ValidateContent(const std::string& root, std::ostream& out);

}  // namespace pw
