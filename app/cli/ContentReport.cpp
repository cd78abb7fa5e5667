/*
 * Builds one HTML page about a local content root. The validator runs once and its JSON lines are
 * read back as findings; then, for each match in the catalog, the findings that concern it are
 * picked out, the match is walked headless for pictures and a duration, and its hotspots and
 * downloads are tabulated. Findings no match claims go under the root's own heading. Problems with
 * single records, clips or files are shown in the page instead of stopping it, and the output
 * folder is not touched until the whole page has been put together.
 */
#include "app/cli/ContentReport.h"

#include <simdjson.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "app/session/Options.h"
#include "app/session/Runner.h"
#include "content/FolderWriting.h"
#include "content/MatchKeys.h"
#include "content/Readers.h"
#include "content/RootTools.h"
#include "content/Validate.h"
#include "platform/assets/Catalog.h"
#include "platform/assets/FileSource.h"
#include "platform/core/FileRead.h"
#include "platform/core/Printable.h"

namespace pw::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPage = "report.html";

// Three bytes form 24 bits, which are cut into four digits of 6 bits. For "Ma" the bytes 77, 97
// and a padding 0 give the digits 19, 22 and 4, so the result is "TWE=".
std::string Base64(std::string_view bytes) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const auto byte = [&](std::size_t k) {
      // Bytes beyond the end count as 0, so the last group can be shorter than three. The step
      // through unsigned char keeps bytes above 127 from being sign-extended into the neighbouring
      // bits.
      return k < bytes.size() ? static_cast<unsigned>(static_cast<unsigned char>(bytes[k])) : 0u;
    };
    const unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    // One input byte left over gives two equals signs, two left over give one, and a full group
    // gives none.
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// The bytes a gzip answer takes: nginx's default level (1), which the published rules leave as it is.
std::size_t GzipSize(std::string_view bytes) {
  // Compresses in memory only to learn the length; the compressed bytes are thrown away. If zlib
  // cannot start or finish, the uncompressed size is returned, so the figure is then too high
  // rather than missing.
  z_stream z{};
  // Adding 16 to the window bits of 15 asks zlib for a gzip header and trailer, so their bytes are
  // counted as well.
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return bytes.size();
  // The buffer is sized by deflateBound, which lets the single call with Z_FINISH below complete
  // without a loop for more output.
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  const std::size_t size = z.total_out;
  deflateEnd(&z);
  return status == Z_STREAM_END ? size : bytes.size();
}

// A kilobyte is 1024 bytes here: 1023 gives "1023 B" and 1536 gives "1.5 KB". There is no larger
// unit.
std::string Kilobytes(std::uint64_t bytes) {
  char buf[32];
  if (bytes < 1024)
    std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
  else
    std::snprintf(buf, sizeof buf, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  return buf;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", s);
  return buf;
}

// "03-hotspot-1.png" gives "Hotspot 1", "02-field-placed.png" "The field placed".
std::string Caption(const std::string& file) {
  // Drops the last four characters unchecked, so the name must end in ".png"; WalkMatch passes
  // only such names. "03-hotspot-1.png" becomes "03-hotspot-1", then "hotspot-1", and ends as
  // "Hotspot 1: its panel open".
  std::string name = file.substr(0, file.size() - 4);
  if (name.size() > 3 && name[2] == '-') name = name.substr(3);
  if (name == "floor-found") return "The floor found: the placement indicator shows";
  if (name == "field-placed") return "The field placed";
  if (name == "tracking-lost") return "Tracking lost";
  if (name == "final-card") return "The final card";
  if (name.starts_with("hotspot-")) return "Hotspot " + name.substr(8) + ": its panel open";
  // A picture with an unknown name still appears, captioned with what is left of its file name.
  return name;
}

// What one simulated visit leaves for the page. Pictures are held as bytes in memory, since the
// folder they came from is deleted before this is returned.
struct Walk {
  bool finished = false;
  std::string end;  // the run's last line
  double seconds = 0.0;
  std::string map;                                           // field-map.png
  std::vector<std::pair<std::string, std::string>> moments;  // caption, PNG bytes
};

// The match walked headless by the simulated visitor, its pictures taken into a scratch folder.
Walk WalkMatch(const std::string& root, const std::string& match, double bound) {
  // Runs the visitor, judges the outcome from the log's last line, then loads the pictures and
  // deletes the scratch folder. Without a scratch folder no walk takes place, and the reason
  // stands in place of the log line.
  Walk walk;
  std::string pattern = (fs::temp_directory_path() / "pitchwalk-report-XXXXXX").string();
  // mkdtemp creates the folder and overwrites the six X in place, so the string holds the real
  // name afterwards.
  if (!mkdtemp(pattern.data())) {
    walk.end = "no scratch folder for the walk's pictures";
    return walk;
  }
  const fs::path pictures = pattern;
  RunOptions run;
  run.link = "pitchwalk://open?scene=kelo&match=" + match;
  run.content = root;
  run.seconds = bound;
  run.pictures = pictures.string();
  std::ostringstream log;
  walk.finished = RunHeadless(run, log) == 0;
  std::string text = log.str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // With a single line rfind returns npos, and npos + 1 wraps to 0, so the whole text is taken.
  walk.end = text.substr(text.rfind('\n') + 1);
  // This must match the wording the runner logs. If the message changes there, every walk is
  // reported as unfinished.
  constexpr std::string_view kComplete = "[app] the walk is complete after ";
  if (const std::size_t at = walk.end.find(kComplete); at != std::string::npos) {
    // atof starts right behind the phrase and stops at the first character that is not part of a
    // number, so a unit after the figure does no harm.
    walk.seconds = std::atof(walk.end.c_str() + at + kComplete.size());
  } else {
    // A zero status alone is not enough: a run that ended without the completion line counts as
    // unfinished.
    walk.finished = false;
  }
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(pictures, ec))
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  // Directory order is unspecified. The two-digit prefixes make sorting by name the order of the
  // walk.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    auto bytes = ReadWholeFile((pictures / name).string(), kContentFileLimit);
    // A picture that cannot be read is left out without a word; the rest of the walk is still
    // shown.
    if (!bytes) continue;
    if (name == "field-map.png")
      walk.map = std::move(*bytes);
    else
      walk.moments.emplace_back(Caption(name), std::move(*bytes));
  }
  fs::remove_all(pictures, ec);
  return walk;
}

// One row of the hotspot table. When something fails, problem holds the reason and is shown in the
// length column.
struct HotspotLine {
  std::string record, title, text, narration, lang, clip, length, problem;
};

// Reads the record, then decodes its clip to learn how long it is. The first failure ends the
// chain and is kept in problem, with the fields read up to then still filled, so a broken clip
// does not hide the hotspot's texts.
HotspotLine ReadHotspot(int rootFd, const CatalogAsset& asset) {
  HotspotLine h;
  h.record = asset.file;
  auto fd = OpenContentFile(rootFd, asset.file);
  auto bytes = fd ? ReadWholeFileDescriptor(fd->Get(), asset.file, kContentFileLimit)
                  : Result<std::string>::Fail(fd.error());
  if (!bytes) {
    h.problem = bytes.error();
    return h;
  }
  simdjson::dom::parser parser;
  simdjson::dom::object top;
  if (parser.parse(*bytes).get_object().get(top) != simdjson::SUCCESS) {
    h.problem = "not a JSON object";
    return h;
  }
  auto text = [&](const char* key) {
    // A missing key and a value that is not a string both give an empty text. The result is copied
    // because the view points into the parser's memory, which ends with this function.
    std::string_view s;
    return top[key].get_string().get(s) == simdjson::SUCCESS ? std::string(s) : std::string();
  };
  h.title = text("title");
  h.text = text("subtitle");
  h.narration = text("narration");
  h.lang = text("lang");
  h.clip = text("audioClip");
  // A hotspot without a clip is not a problem: its length and its problem both stay empty.
  if (h.clip.empty()) return h;
  auto clipFd = OpenContentFile(rootFd, h.clip);
  auto clip = clipFd ? ReadWholeFileDescriptor(clipFd->Get(), h.clip, kContentFileLimit)
                     : Result<std::string>::Fail(clipFd.error());
  auto decoded =
      clip ? DecodeAudioFile(*clip, h.clip) : Result<std::shared_ptr<AudioClip>>::Fail(clip.error());
  if (decoded)
    h.length = Seconds((*decoded)->Length());
  else
    h.problem = decoded.error();
  return h;
}

// One row of the download table: size is the file on disk, served what is expected to travel.
struct Download {
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t served = 0;
  std::string problem;
};

// What the phone fetches for the match: the files of every asset carrying its id, and the pitch picture.
std::vector<Download> Downloads(int rootFd, const Catalog& catalog, const std::string& match) {
  // A set, so that a file shared by several assets is counted once. It also lists the paths in a
  // fixed order.
  std::set<std::string> paths;
  for (const CatalogAsset& a : catalog.Assets()) {
    // The pitch picture is let through by its key, since it need not carry the match's id.
    if (!a.Carries(match) && a.key != kFieldKey) continue;
    paths.insert(a.file);
    paths.insert(a.dependencies.begin(), a.dependencies.end());
  }
  std::vector<Download> out;
  for (const std::string& path : paths) {
    Download d{path, 0, 0, ""};
    auto fd = OpenContentFile(rootFd, path);
    auto bytes = fd ? ReadWholeFileDescriptor(fd->Get(), path, kContentFileLimit)
                    : Result<std::string>::Fail(fd.error());
    if (bytes) {
      d.size = bytes->size();
      // Only JSON is counted as compressed; other files travel at their full size.
      d.served = path.ends_with(".json") ? GzipSize(*bytes) : bytes->size();
    } else {
      // Both sizes stay 0, so an unreadable file adds nothing to the totals but still counts as a
      // file and shows its error.
      d.problem = bytes.error();
    }
    out.push_back(std::move(d));
  }
  return out;
}

// One finding of the validator, as its --json lines give it.
struct Finding {
  bool error = false;
  std::string file;  // empty: the root as a whole
  // 0 means the finding has no such place, and FindingsList then leaves it out.
  std::size_t line = 0, column = 0;
  std::string message;
};

// Runs the validator in its JSON mode and reads its output back, so the page shows what `content
// validate --json` would. The validator's status is not needed, because the findings carry it.
std::vector<Finding> Findings(const std::string& root) {
  std::ostringstream lines;
  ValidateOptions json;
  json.json = true;
  ValidateContent(root, lines, json);
  std::vector<Finding> findings;
  std::istringstream in(lines.str());
  // One parser serves all the lines. Each parse invalidates the previous document, so the texts
  // are copied into the finding before the next line is read.
  simdjson::dom::parser parser;
  for (std::string line; std::getline(in, line);) {
    simdjson::dom::object o;
    if (parser.parse(line).get_object().get(o) != simdjson::SUCCESS) continue;
    Finding f;
    std::string_view text;
    std::uint64_t n = 0;
    // A key that is absent leaves the field's default, so a finding without a severity counts as a
    // warning.
    if (o["severity"].get_string().get(text) == simdjson::SUCCESS) f.error = text == "error";
    if (o["file"].get_string().get(text) == simdjson::SUCCESS) f.file = std::string(text);
    if (o["line"].get_uint64().get(n) == simdjson::SUCCESS) f.line = n;
    if (o["column"].get_uint64().get(n) == simdjson::SUCCESS) f.column = n;
    if (o["message"].get_string().get(text) == simdjson::SUCCESS) f.message = std::string(text);
    findings.push_back(std::move(f));
  }
  return findings;
}

// A finding is the match's when it is about a file of one of its assets, or names the match or one of its
// assets.
bool AboutMatch(const Finding& finding, const Catalog& catalog, const std::string& match) {
  // The quotes belong to the search: without them match "m1" would also claim findings about
  // "m10". The text depends on how the validator words its messages.
  if (finding.message.find("match \"" + match + "\"") != std::string::npos) return true;
  for (const CatalogAsset& a : catalog.Assets()) {
    if (!a.Carries(match)) continue;
    // A finding can belong to more than one match, for instance when it concerns a file they
    // share; it is then listed under each of them.
    if (finding.message.find("\"" + a.key + "\"") != std::string::npos || finding.file == a.file) return true;
    if (std::find(a.dependencies.begin(), a.dependencies.end(), finding.file) != a.dependencies.end())
      return true;
  }
  return false;
}

// The picture is embedded as a data URI, so the page is one file that can be moved without a
// folder of images.
std::string Image(std::string_view png, const std::string& alt, const char* className) {
  return std::string("<img class=\"") + className + "\" alt=\"" + HtmlText(alt) +
         "\" src=\"data:image/png;base64," + Base64(png) + "\">";
}

// Each finding with its place in front: "m0/arrows.json, line 4, column 7".
std::string FindingsList(const std::vector<const Finding*>& findings) {
  if (findings.empty()) return "<p class=\"ok\">No findings: the validator has nothing to say.</p>\n";
  std::string s = "<ul class=\"findings\">\n";
  for (const Finding* f : findings) {
    std::string place = f->file.empty() ? "the root" : f->file;
    if (f->line) place += ", line " + std::to_string(f->line);
    if (f->column) place += ", column " + std::to_string(f->column);
    s += std::string("<li class=\"") + (f->error ? "error" : "warning") + "\"><span class=\"where\">" +
         (f->error ? "error" : "warning") + ": " + HtmlText(place) + "</span> " + HtmlText(f->message) +
         "</li>\n";
  }
  return s + "</ul>\n";
}

constexpr const char* kStyle =
    R"(body{font:15px/1.45 system-ui,sans-serif;margin:0 auto;max-width:1200px;padding:16px;color:#1d2327;background:#f6f7f4}
h1{font-size:1.6em}h2{border-top:3px solid #2e7d3d;padding-top:12px;margin-top:32px}
.map{display:flex;gap:20px;flex-wrap:wrap;align-items:flex-start}.field-map{max-width:520px;width:100%;border:1px solid #bbb}
.moments{display:grid;grid-template-columns:repeat(auto-fill,minmax(300px,1fr));gap:12px}
.moments img{width:100%;border:1px solid #bbb}figure{margin:0}figcaption{font-size:.9em;color:#555}
table{border-collapse:collapse;margin:8px 0;width:100%}td,th{border:1px solid #ccc;padding:4px 8px;text-align:left;vertical-align:top}
th{background:#e8ece4}td.n{text-align:right;white-space:nowrap}.ok{color:#2e7d3d}
.findings li.error{color:#a4161a}.findings li.warning{color:#8a5a00}.where{font-weight:bold;display:block}
.walk{font-size:1.1em}.unfinished{color:#a4161a;font-weight:bold})";

}  // namespace

// Fails only when the root cannot be opened or is remote, or when the page cannot be written. A
// broken match, a bad catalog or an unfinished walk still gives a page, with the trouble told in
// it and in the summary.
Result<ReportSummary> WriteContentReport(const ReportOptions& options) {
  using R = Result<ReportSummary>;
  // The report reads files through an open folder, which a URL does not offer, so a remote root is
  // refused before any work.
  if (assets_detail::IsRemoteRoot(options.root))
    return R::Fail(options.root +
                   ": the report reads a local root (a folder); publish one from it afterwards");
  auto root = OpenFolderAt(options.root);
  if (!root) return R::Fail(root.error());
  if (options.out.empty()) return R::Fail("no folder for the report given");

  // The validator's findings, each with its file, line and column.
  const std::vector<Finding> findings = Findings(options.root);
  // Stays empty when catalog.json is absent or cannot be parsed. The report then has no match
  // sections, and the findings all land under the root.
  Catalog catalog;
  if (auto fd = OpenContentFile(root->Get(), std::string(kCatalogFileName))) {
    if (auto text = ReadWholeFileDescriptor(fd->Get(), std::string(kCatalogFileName), kCatalogFileLimit))
      if (auto parsed = Catalog::Parse(*text)) catalog = std::move(*parsed);
  }
  const std::vector<std::string> matches = MatchIds(catalog.Assets());

  ReportSummary summary;
  summary.matches = matches.size();
  for (const Finding& f : findings) ++(f.error ? summary.errors : summary.warnings);
  // Runs parallel to the findings and marks those at least one match has claimed. The unmarked
  // ones form the root's list at the end.
  std::vector<bool> placed(findings.size(), false);
  std::string body;
  for (const std::string& match : matches) {
    // Points into the findings vector, which is const and therefore never moves its elements.
    std::vector<const Finding*> own;
    for (std::size_t i = 0; i < findings.size(); ++i)
      if (AboutMatch(findings[i], catalog, match)) {
        own.push_back(&findings[i]);
        placed[i] = true;
      }
    const Walk walk = WalkMatch(options.root, match, options.walkSeconds);
    if (!walk.finished) summary.unfinished.push_back(match);
    body += "<section class=\"match\" id=\"match-" + HtmlText(match) + "\">\n<h2>Match " + HtmlText(match) +
            "</h2>\n";
    body +=
        walk.finished
            ? "<p class=\"walk\">The walk takes " + Seconds(walk.seconds) +
                  " from the placement to the final card (the simulated visitor, stopping at every "
                  "hotspot until its narration ends).</p>\n"
            : "<p class=\"walk unfinished\">The walk did not reach the final card: " + HtmlText(walk.end) +
                  "</p>\n";
    body += "<div class=\"map\">";
    if (!walk.map.empty())
      body += "<figure>" + Image(walk.map, "Field map of match " + match, "field-map") +
              "<figcaption>The field from above: the path, the hotspots and their triggers, the players, the "
              "labels and the visitor's track.</figcaption></figure>";
    body += "<div>\n<h3>Validation</h3>\n" + FindingsList(own) + "</div></div>\n";
    if (!walk.moments.empty()) {
      body += "<h3>The walk</h3>\n<div class=\"moments\">\n";
      for (const auto& [caption, png] : walk.moments)
        body += "<figure>" + Image(png, caption, "moment") + "<figcaption>" + HtmlText(caption) +
                "</figcaption></figure>\n";
      body += "</div>\n";
    }
    body +=
        "<h3>Hotspots</h3>\n<table class=\"hotspots\"><tr><th>Title</th><th>Text</th><th>Spoken</th>"
        "<th>Language</th><th>Clip</th><th>Length</th></tr>\n";
    for (const CatalogAsset& a : catalog.Assets()) {
      // A hotspot belongs in this table only when it has the record type and carries both the
      // hotspot label and this match's id.
      if (a.type != kHotspotDataType || !a.CarriesAll({std::string(kHotspotLabel), match})) continue;
      const HotspotLine h = ReadHotspot(root->Get(), a);
      body += "<tr><td>" + HtmlText(h.title) + "</td><td>" + HtmlText(h.text) + "</td><td>" +
              HtmlText(h.narration.empty() ? "the text" : h.narration) + "</td><td>" +
              HtmlText(h.lang.empty() ? "(en-gb)" : h.lang) + "</td><td>" + HtmlText(h.clip) +
              "</td><td class=\"n\">" + HtmlText(h.problem.empty() ? h.length : h.problem) + "</td></tr>\n";
    }
    body += "</table>\n";
    const std::vector<Download> downloads = Downloads(root->Get(), catalog, match);
    std::uint64_t size = 0, served = 0;
    for (const Download& d : downloads) size += d.size, served += d.served;
    body += "<h3>What the phone downloads</h3>\n<p>" + std::to_string(downloads.size()) + " files, " +
            Kilobytes(size) + "; " + Kilobytes(served) +
            " travel, JSON gzipped as the published server rules send it (nginx-pitchwalk.conf).</p>\n"
            "<table class=\"downloads\"><tr><th>File</th><th>Size</th><th>Travels</th></tr>\n";
    for (const Download& d : downloads)
      body += "<tr><td>" + HtmlText(d.path) + "</td><td class=\"n\">" +
              (d.problem.empty() ? Kilobytes(d.size) : HtmlText(d.problem)) + "</td><td class=\"n\">" +
              Kilobytes(d.served) + "</td></tr>\n";
    body += "</table>\n</section>\n";
  }
  // Can be gathered only after the loop over the matches, when it is known which findings none of
  // them claimed.
  std::vector<const Finding*> general;
  for (std::size_t i = 0; i < findings.size(); ++i)
    if (!placed[i]) general.push_back(&findings[i]);
  const auto count = [](std::size_t n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
  };
  const std::string verdict =
      summary.errors == 0 && summary.warnings == 0
          ? "The validator finds it in order."
          : "The validator finds " + count(summary.errors, "error") + " and " +
                count(summary.warnings, "warning") +
                (summary.errors == 0 ? ": the program plays it."
                                     : ": the program refuses or misplays what the errors name.");

  std::string page =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Content report: " +
      HtmlText(options.root) + "</title>\n<style>\n" + kStyle + "\n</style>\n</head>\n<body>\n";
  page += "<h1>Content report</h1>\n<p>The root " + HtmlText(options.root) + ": " +
          std::to_string(matches.size()) + (matches.size() == 1 ? " match" : " matches") + ". " + verdict +
          "</p>\n";
  page += "<section class=\"root\">\n<h2>The root</h2>\n" + FindingsList(general) + "</section>\n";
  // The match sections were built first but come last, because the lines above need the root's
  // findings, known only after the loop.
  page += body + "</body>\n</html>\n";

  std::error_code ec;
  // The error code is not looked at here: if the folder could not be made, opening it on the next
  // line fails and gives the message.
  fs::create_directories(options.out, ec);
  auto out = OpenFolderAt(options.out);
  if (!out) return R::Fail(out.error());
  auto part = PartFolder::Open(out->Get(), options.out);
  if (!part) return R::Fail(part.error());
  summary.page = (fs::path(options.out) / kPage).string();
  if (auto ok = part->Replace(out->Get(), kPage, page, summary.page); !ok) return R::Fail(ok.error());
  return summary;
}

}  // namespace pw::app
