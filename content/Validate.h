#pragma once
// Checks a content root the way the program will read it, before an author ships it: every file the program
// reads, through the same readers, within the same limits, and every match as its loads take it.
//
//   The catalog: well formed (a byte-order mark skipped, a key given twice in one object refused), each asset
//   key once, every label either a match id, a kind label, or noted as one no load asks for.
//   The budgets: each match's download (the records and bytes of the assets carrying its id) within the
//   limits its download is held to, in the download's own words; a match over them is read no further.
//   The files: present, of their size, with their SHA-256, read one at a time with the digest streamed.
//   The records: read by the program's readers (line and column of a refusal, keys they do not know), every
//   picture judged from its header before it is decoded, every arrow path of at least three points, every
//   sprite a block a portrait can copy, every clip holding sound; items outside the pitch.
//   The matches: what the readiness gate waits for (an arrow path under M + "arrow", distance labels under
//   M + "distance", hotspots and players labelled with their kind and M); one record where the program takes
//   one (a second arrow path under M + "arrow" would never be walked), no record twice in a list; the
//   pictures a match decodes within the decoded-picture budget; every hotspot trigger near enough the path
//   for the walk to reach it; a match id that is no kind label; a pitch picture under "field".
//
// Each finding is an error (the program refuses the content or plays it wrongly) or a warning (it plays, but
// likely not as meant). Plain text is one line per finding naming the file (and the asset) or the match, a
// warning's line starting "warning: ", then a last line that sums up; every outside text in it (keys, labels,
// paths) is shown as the run's log shows it, with control characters escaped.
#include <ostream>
#include <string>

namespace pw {

struct ValidateOptions {
  // One JSON object a line per finding instead of the text lines, with no summing-up line:
  //   {"severity": "error", "file": "m0/arrows.json", "line": 3, "column": 5, "path": "/arrowDatas/1",
  //    "message": "asset \"m0arrow\" (m0/arrows.json): line 3, column 5: arrowDatas[1]: \"z\" is missing"}
  // "severity" is "error" or "warning"; "file" the file the finding is about (null: the root as a whole);
  // "line" and "column" from 1 and "path" a JSON Pointer into that file, each null when not known;
  // "message" the text line.
  bool json = false;
};

// root: a directory, or an http(s):// base URL (its files are fetched into the download cache).
// Returns 0 when the root has no error (warnings allowed: the program plays it), 1 when it has any.
int ValidateContent(const std::string& root, std::ostream& out, const ValidateOptions& options = {});

}  // namespace pw
