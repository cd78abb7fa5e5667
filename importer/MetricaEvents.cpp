// Reading a Metrica match's events, from CSV or from JSON, into one list in match order.
#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "importer/Csv.h"
#include "importer/MetricaData.h"
#include "platform/json/JsonText.h"

namespace pw::importer::metrica {
namespace {

// Trims first, then upper-cases in place, so that types and tags compare as plain text however the
// file spells them. The cast to unsigned char is needed because std::toupper is undefined for a
// negative char, which a byte of an accented letter can be.
std::string Upper(std::string_view s) {
  std::string out = Trim(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// "HEAD-ON TARGET-GOAL" gives HEAD, ON TARGET, GOAL.
void AddTags(std::string_view subtype, std::vector<std::string>& tags) {
  std::size_t from = 0;
  // In "HEAD-ON TARGET-GOAL" the dashes stand at 4 and 14, so the pieces start at 0, 5 and 15. For
  // the last piece the end of the text stands in for a dash, and from becomes 20, past the size of
  // 19, which ends the loop.
  while (from <= subtype.size()) {
    std::size_t dash = subtype.find('-', from);
    if (dash == std::string_view::npos) dash = subtype.size();
    std::string tag = Upper(subtype.substr(from, dash - from));
    // An empty piece adds no tag; it comes from an empty subtype, a dash at either end or two
    // dashes in a row.
    if (!tag.empty()) tags.push_back(std::move(tag));
    from = dash + 1;
  }
}

// For messages only: %g drops trailing zeros, so 1.0 reads "1" and 0.25 reads "0.25", where
// std::to_string would give six decimals.
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A whole number of a frame or a period, or why it is not one.
std::optional<std::string> NotWhole(double v, const char* what, double least) {
  // Infinity equals its own floor, hence the separate finite test. The limit of 1e9 lets the
  // callers cast the value to a 32-bit int or long without overflow.
  if (!std::isfinite(v) || v != std::floor(v) || v < least || v > 1e9)
    return std::string(what) + " " + Number(v) + " is not a whole number of at least " + Number(least);
  return std::nullopt;
}

// ---- CSV ----

struct CsvColumns {
  // The header's number of fields. ReadCsvEvents demands the same number of an event line before
  // it uses the indexes below on it.
  std::size_t count = 0;
  // The zeros are placeholders: ReadCsvHeader either sets all twelve indexes or fails, so a column
  // left at 0 by mistake does not reach the reading of events.
  std::size_t team = 0, type = 0, subtype = 0, period = 0, startFrame = 0, startTime = 0, from = 0, to = 0,
              startX = 0, startY = 0, endX = 0, endY = 0;
};

Result<CsvColumns> ReadCsvHeader(const SourceFile& file, const NumberedLine& line) {
  using R = Result<CsvColumns>;
  const std::string where = file.name + ": line " + std::to_string(line.number);
  auto fields = SplitCsv(line.text);
  if (!fields) return R::Fail(where + ": an unclosed quote");
  std::vector<std::string> header;
  // The names are lowered once here, so the spellings passed to need below must be in lower case
  // to match.
  for (const std::string& f : *fields) header.push_back(Lower(f));
  CsvColumns c;
  c.count = header.size();
  std::string missing;
  // A column that is not found does not stop the search. Its shown name is added to missing, so
  // that one error lists all the absent columns together, as in "From, To".
  auto need = [&](std::size_t& column, std::initializer_list<const char*> names, const char* shown) {
    if (auto at = FindColumn(header, names))
      column = *at;
    else
      missing += std::string(missing.empty() ? "" : ", ") + shown;
  };
  need(c.team, {"team"}, "Team");
  need(c.type, {"type"}, "Type");
  need(c.subtype, {"subtype"}, "Subtype");
  need(c.period, {"period"}, "Period");
  need(c.startFrame, {"start frame"}, "Start Frame");
  need(c.startTime, {"start time [s]", "start time"}, "Start Time [s]");
  need(c.from, {"from"}, "From");
  need(c.to, {"to"}, "To");
  need(c.startX, {"start x"}, "Start X");
  need(c.startY, {"start y"}, "Start Y");
  need(c.endX, {"end x"}, "End X");
  need(c.endY, {"end y"}, "End Y");
  if (!missing.empty())
    return R::Fail(where + ": the header lacks the column(s) " + missing +
                   " (a Metrica events file starts with Team,Type,Subtype,Period,Start Frame,...)");
  return c;
}

// There are three outcomes: a failure for bad text, an empty optional for a position the file does
// not give, and a point. The caller tests the Result first and then stores the optional in the
// event as it is.
Result<std::optional<Point>> CsvPoint(const std::string& xs, const std::string& ys, const std::string& where,
                                      const char* which) {
  using R = Result<std::optional<Point>>;
  // One missing coordinate makes the whole position missing, since half a point is of no use. The
  // other coordinate is then not parsed at all.
  if (IsMissing(xs) || IsMissing(ys)) return std::optional<Point>();
  auto x = ParseNumber(xs);
  auto y = ParseNumber(ys);
  if (!x || !y)
    return R::Fail(where + ": the " + which + " position (" + xs + ", " + ys + ") is not two numbers");
  if (auto outside = OutsideThePitch(*x, *y))
    return R::Fail(where + ": the " + which + " position " + *outside);
  return std::optional<Point>(Point{*x, *y});
}

// The first non-blank line is the header and the rest are events, kept in the order of the file,
// as nothing here sorts them. The first bad line ends the reading with an error, so a caller gets
// the whole list or none of it.
Result<Events> ReadCsvEvents(const SourceFile& file) {
  using R = Result<Events>;
  const std::vector<NumberedLine> lines = NonBlankLines(file.text);
  if (lines.empty()) return R::Fail(file.name + ": the file is empty; a header line and events are expected");
  auto columns = ReadCsvHeader(file, lines[0]);
  if (!columns) return R::Fail(columns.error());
  const CsvColumns& c = *columns;
  Events events{file.name, {}};
  for (std::size_t k = 1; k < lines.size(); ++k) {
    // The number stored with the line is used, not k, because blank lines have been dropped and k
    // no longer matches what an editor shows.
    const std::string where = file.name + ": line " + std::to_string(lines[k].number);
    auto fields = SplitCsv(lines[k].text);
    if (!fields) return R::Fail(where + ": an unclosed quote");
    // This makes the unchecked f[...] lookups below stay in range, as the column indexes come from
    // a header of c.count fields.
    if (fields->size() != c.count)
      return R::Fail(where + ": " + std::to_string(fields->size()) + " fields, the header has " +
                     std::to_string(c.count));
    const std::vector<std::string>& f = *fields;
    Event e;
    e.line = lines[k].number;
    e.team = f[c.team];
    e.type = Upper(f[c.type]);
    if (e.team.empty()) return R::Fail(where + ": the event has no Team");
    if (e.type.empty()) return R::Fail(where + ": the event has no Type");
    AddTags(f[c.subtype], e.tags);
    auto period = ParseNumber(f[c.period]);
    if (!period) return R::Fail(where + ": Period \"" + f[c.period] + "\" is not a number");
    // Periods count from 1, while the start frame below may be 0.
    if (auto bad = NotWhole(*period, "Period", 1)) return R::Fail(where + ": " + *bad);
    e.period = static_cast<int>(*period);
    auto frame = ParseNumber(f[c.startFrame]);
    if (!frame) return R::Fail(where + ": Start Frame \"" + f[c.startFrame] + "\" is not a number");
    if (auto bad = NotWhole(*frame, "Start Frame", 0)) return R::Fail(where + ": " + *bad);
    e.startFrame = static_cast<long>(*frame);
    auto time = ParseNumber(f[c.startTime]);
    if (!time || !std::isfinite(*time) || *time < 0 || *time > 1e7)
      return R::Fail(where + ": Start Time [s] \"" + f[c.startTime] + "\" is not a number of seconds");
    e.startTime = *time;
    e.from = f[c.from];
    e.to = f[c.to];
    auto start = CsvPoint(f[c.startX], f[c.startY], where, "start");
    if (!start) return R::Fail(start.error());
    auto end = CsvPoint(f[c.endX], f[c.endY], where, "end");
    if (!end) return R::Fail(end.error());
    e.start = *start;
    e.end = *end;
    events.list.push_back(std::move(e));
  }
  return events;
}

// ---- JSON ----

namespace dom = simdjson::dom;

// A member that may be absent or null: nullopt then.
std::optional<dom::element> Member(dom::object obj, std::string_view key) {
  dom::element e;
  // The order matters: e holds a value only after get has succeeded, so is_null must come second.
  if (obj[key].get(e) != simdjson::SUCCESS || e.is_null()) return std::nullopt;
  return e;
}

Result<std::optional<double>> NumberOf(dom::object obj, std::string_view key, const std::string& where) {
  using R = Result<std::optional<double>>;
  auto m = Member(obj, key);
  if (!m) return std::optional<double>();
  double d = 0;
  // get_double also takes a JSON integer, so a frame written 1234 and a time written 49.36 both
  // pass; a number in quotes does not.
  if (m->get_double().get(d) != simdjson::SUCCESS)
    return R::Fail(where + ": \"" + std::string(key) + "\" must be a number");
  if (!std::isfinite(d)) return R::Fail(where + ": \"" + std::string(key) + "\" is not a finite number");
  return std::optional<double>(d);
}

// {"name": ..., "id": ...}: the name and the id (a text or a number), either may be absent.
Result<std::pair<std::string, std::string>> NameAndId(dom::object obj, std::string_view key,
                                                      const std::string& where) {
  using R = Result<std::pair<std::string, std::string>>;
  auto m = Member(obj, key);
  if (!m) return std::pair<std::string, std::string>();
  dom::object inner;
  const std::string what = where + ": \"" + std::string(key) + "\"";
  if (m->get_object().get(inner) != simdjson::SUCCESS)
    return R::Fail(what + " must be an object {\"name\": ...}");
  std::pair<std::string, std::string> out;
  if (auto name = Member(inner, "name")) {
    std::string_view s;
    if (name->get_string().get(s) != simdjson::SUCCESS) return R::Fail(what + ": \"name\" must be a text");
    // The view points into memory owned by the JSON parser, which is gone once ReadJsonEvents
    // returns, so the text is copied.
    out.first = std::string(s);
  }
  if (auto id = Member(inner, "id")) {
    std::string_view s;
    std::int64_t n = 0;
    if (id->get_string().get(s) == simdjson::SUCCESS)
      out.second = std::string(s);
    else if (id->get_int64().get(n) == simdjson::SUCCESS)
      out.second = std::to_string(n);
    else
      return R::Fail(what + ": \"id\" must be a text or a whole number");
  }
  return out;
}

// "start" or "end": {"frame", "time", "x", "y"}.
struct Moment {
  // Kept optional so that the caller can tell an absent frame, which is an error for "start", from
  // frame 0.
  std::optional<double> frame, time;
  std::optional<Point> at;
};

Result<Moment> MomentOf(dom::object obj, std::string_view key, const std::string& where) {
  using R = Result<Moment>;
  auto m = Member(obj, key);
  Moment out;
  // An absent moment is returned empty, not as a failure, because "end" may be left out; JsonEvent
  // then refuses a "start" without a frame.
  if (!m) return out;
  dom::object inner;
  const std::string what = where + ": \"" + std::string(key) + "\"";
  if (m->get_object().get(inner) != simdjson::SUCCESS)
    return R::Fail(what + " must be an object {\"frame\", \"time\", \"x\", \"y\"}");
  auto frame = NumberOf(inner, "frame", what);
  if (!frame) return R::Fail(frame.error());
  auto time = NumberOf(inner, "time", what);
  if (!time) return R::Fail(time.error());
  auto x = NumberOf(inner, "x", what);
  if (!x) return R::Fail(x.error());
  auto y = NumberOf(inner, "y", what);
  if (!y) return R::Fail(y.error());
  out.frame = *frame;
  out.time = *time;
  // The position is set only when both coordinates are there. In **x the first star opens the
  // Result and the second the optional.
  if (*x && *y) {
    if (auto outside = OutsideThePitch(**x, **y)) return R::Fail(what + ": the position " + *outside);
    out.at = Point{**x, **y};
  }
  return out;
}

Result<void> AddSubtypes(dom::object obj, const std::string& where, std::vector<std::string>& tags) {
  auto subtypes = Member(obj, "subtypes");
  if (!subtypes) return {};
  const std::string what = where + ": \"subtypes\"";
  auto addOne = [&](dom::element v) -> Result<void> {
    dom::object s;
    if (v.get_object().get(s) != simdjson::SUCCESS)
      return Result<void>::Fail(what + " must hold objects {\"name\": ...}");
    auto name = Member(s, "name");
    // A subtype object without a name adds no tag, but a null inside the list has already failed
    // the object test above.
    if (!name) return {};
    std::string_view text;
    if (name->get_string().get(text) != simdjson::SUCCESS)
      return Result<void>::Fail(what + ": \"name\" must be a text");
    AddTags(text, tags);
    return {};
  };
  dom::array list;
  // Not being a list is no error yet: the value is then tried as a single object, and addOne
  // refuses it if it is not one either.
  if (subtypes->get_array().get(list) != simdjson::SUCCESS) return addOne(*subtypes);
  for (dom::element item : list)
    if (auto ok = addOne(item); !ok) return ok;
  return {};
}

Result<Event> JsonEvent(dom::object obj, const std::string& where) {
  using R = Result<Event>;
  Event e;
  auto team = NameAndId(obj, "team", where);
  if (!team) return R::Fail(team.error());
  e.team = team->first;
  e.teamId = team->second;
  if (e.team.empty() && e.teamId.empty()) return R::Fail(where + ": the event has no \"team\"");
  // The id stands in for a missing name, so e.team is not empty in an event that is returned. The
  // test before it has refused the case where both are missing.
  if (e.team.empty()) e.team = e.teamId;
  auto type = NameAndId(obj, "type", where);
  if (!type) return R::Fail(type.error());
  e.type = Upper(type->first);
  if (e.type.empty()) return R::Fail(where + ": the event's \"type\" has no \"name\"");
  if (auto ok = AddSubtypes(obj, where, e.tags); !ok) return R::Fail(ok.error());
  auto period = NumberOf(obj, "period", where);
  if (!period) return R::Fail(period.error());
  if (!*period) return R::Fail(where + ": the event has no \"period\"");
  if (auto bad = NotWhole(**period, "\"period\"", 1)) return R::Fail(where + ": " + *bad);
  e.period = static_cast<int>(**period);
  auto start = MomentOf(obj, "start", where);
  if (!start) return R::Fail(start.error());
  // This also catches an event with no "start" at all, since MomentOf returns an empty moment for
  // it.
  if (!start->frame) return R::Fail(where + ": the event has no \"start\": {\"frame\"}");
  if (auto bad = NotWhole(*start->frame, "\"start\": \"frame\"", 0)) return R::Fail(where + ": " + *bad);
  e.startFrame = static_cast<long>(*start->frame);
  // Unlike the CSV, where the start time is required, a missing time here counts as 0 seconds.
  e.startTime = start->time.value_or(0.0);
  if (e.startTime < 0 || e.startTime > 1e7)
    return R::Fail(where + ": \"start\": \"time\" " + Number(e.startTime) + " is not a number of seconds");
  e.start = start->at;
  auto end = MomentOf(obj, "end", where);
  if (!end) return R::Fail(end.error());
  e.end = end->at;
  auto from = NameAndId(obj, "from", where);
  if (!from) return R::Fail(from.error());
  // A player given by id alone gets the id as name too, so that there is a text to show. With
  // "from" null both stay empty.
  e.from = from->first.empty() ? from->second : from->first;
  e.fromId = from->second;
  auto to = NameAndId(obj, "to", where);
  if (!to) return R::Fail(to.error());
  e.to = to->first.empty() ? to->second : to->first;
  e.toId = to->second;
  return e;
}

Result<Events> ReadJsonEvents(const SourceFile& file) {
  using R = Result<Events>;
  // The parser owns the document: doc, the elements taken from it and their string views are valid
  // only while it lives and parses nothing else.
  dom::parser parser;
  dom::element doc;
  if (auto fault = json::ParseDocument(parser, file.text, doc))
    return R::Fail(file.name + ": " + fault->Text());
  const std::string shape = " (Metrica's events JSON is {\"data\": [events]})";
  dom::object root;
  if (doc.get_object().get(root) != simdjson::SUCCESS)
    return R::Fail(file.name + ": not a JSON object" + shape);
  dom::array data;
  // A missing "data" and a "data" that is not a list both end here, as simdjson passes the
  // lookup's error on through get_array.
  if (root["data"].get_array().get(data) != simdjson::SUCCESS)
    return R::Fail(file.name + ": has no \"data\" list of events" + shape);
  // Each event's line, for the messages: the events are found in the text in their order, in one pass.
  json::TextLocator locator(file.text);
  Events events{file.name, {}};
  std::size_t k = 0;
  for (dom::element item : data) {
    const auto at = locator.Find("/data/" + std::to_string(k));
    const std::string where = file.name + ": " + (at ? "line " + std::to_string(at->line) + ": " : "") +
                              "data[" + std::to_string(k) + "]";
    dom::object obj;
    if (item.get_object().get(obj) != simdjson::SUCCESS) return R::Fail(where + ": not an event object");
    auto e = JsonEvent(obj, where);
    if (!e) return R::Fail(e.error());
    // The line is 0 when the locator could not place the event; the messages then name it by its
    // index in data alone.
    e->line = at ? at->line : 0;
    events.list.push_back(std::move(*e));
    ++k;
  }
  return events;
}

}  // namespace

// Compares whole tags, and they are stored in upper case: with "ON TARGET" in the list, "TARGET"
// and "on target" are both not found.
bool Event::Has(std::string_view tag) const {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Returns the end of a sentence, which the callers put after their own "position". With the
// tolerance of 0.1, an x of 1.05 passes, which is 5.25 m beyond the goal line of a 105 m pitch,
// while 1.2 is refused. NaN and infinity are refused as well.
std::optional<std::string> OutsideThePitch(double x, double y) {
  if (std::isfinite(x) && std::isfinite(y) && x >= -kTolerance && x <= 1 + kTolerance && y >= -kTolerance &&
      y <= 1 + kTolerance)
    return std::nullopt;
  return "(" + Number(x) + ", " + Number(y) +
         ") lies far outside the pitch (Metrica's positions are fractions of it, 0 to 1)";
}

bool SamePlayer(std::string_view nameA, std::string_view idA, std::string_view nameB, std::string_view idB) {
  // Two ids settle it even when the names differ or agree. If either side lacks one, as in CSV
  // files, the names decide.
  if (!idA.empty() && !idB.empty()) return idA == idB;
  auto squeeze = [](std::string_view s) {
    std::string out;
    for (char c : s)
      if (!std::isspace(static_cast<unsigned char>(c)))
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string a = squeeze(nameA);
  // Two empty names are not a match; otherwise two events that name no player would seem to be by
  // the same one.
  return !a.empty() && a == squeeze(nameB);
}

Result<Events> ReadEvents(const SourceFile& file) {
  std::string_view text = file.text;
  // A UTF-8 byte order mark is skipped for this look at the first character; the readers are given
  // the file itself, not this shortened view.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // A text starting with '[' goes to the JSON reader although that one wants an object, because
  // its message about the expected shape is of more help than one about missing CSV columns. A
  // blank text goes to the CSV reader.
  if (first != std::string_view::npos && (text[first] == '{' || text[first] == '['))
    return ReadJsonEvents(file);
  return ReadCsvEvents(file);
}

}  // namespace pw::importer::metrica
