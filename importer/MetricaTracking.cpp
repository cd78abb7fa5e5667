// Reading where Metrica's tracking puts the players at one frame: from the two teams' CSV files or from FIFA
// EPTS (the data file laid out by its XML metadata). Every line of the files is read and checked, so that a
// malformed one is refused with its file and line whichever frame is asked for.
#include <cctype>
#include <cmath>
#include <map>
#include <memory>

#include "importer/Csv.h"
#include "importer/MetricaData.h"
#include "importer/Xml.h"

namespace pw::importer::metrica {
namespace {

// A frame this far before the one asked for still stands for it (the tracking has a gap); farther, the
// tracking and the events are not of one match.
constexpr long kMostFramesBefore = 25;

std::string Where(const SourceFile& file, std::size_t line) {
  return file.name + ": line " + std::to_string(line);
}

// One value of a position: a number within the pitch's tolerance, or missing (NaN or empty).
Result<std::optional<double>> Coordinate(const std::string& text, const std::string& where) {
  using R = Result<std::optional<double>>;
  // Missing is a normal answer here, not a failure. The range is not checked at this point,
  // because the message about a position needs both coordinates; PositionOf and EptsPlayersAt
  // check it once they have the pair.
  if (IsMissing(text)) return std::optional<double>();
  auto v = ParseNumber(text);
  if (!v || !std::isfinite(*v)) return R::Fail(where + ": \"" + text + "\" is not a number");
  return std::optional<double>(*v);
}

Result<std::optional<Point>> PositionOf(const std::string& xs, const std::string& ys,
                                        const std::string& where) {
  using R = Result<std::optional<Point>>;
  // Both texts are read before either is judged missing, so a broken y is reported even when x is
  // NaN. The result is a point only when both are there.
  auto x = Coordinate(xs, where);
  if (!x) return R::Fail(x.error());
  auto y = Coordinate(ys, where);
  if (!y) return R::Fail(y.error());
  if (!*x || !*y) return std::optional<Point>();
  if (auto outside = OutsideThePitch(**x, **y)) return R::Fail(where + ": position " + *outside);
  return std::optional<Point>(Point{**x, **y});
}

// A frame that comes out of here is at least 0, which is what lets -1 mean that no line has been
// chosen yet. The limit of 1e9 keeps the cast within a 32-bit long.
Result<long> FrameOf(const std::string& text, const std::string& where) {
  auto v = ParseNumber(text);
  if (!v || !std::isfinite(*v) || *v != std::floor(*v) || *v < 0 || *v > 1e9)
    return Result<long>::Fail(where + ": frame \"" + text + "\" is not a whole number");
  return static_cast<long>(*v);
}

// The line chosen for a frame: the last at or before it.
struct Chosen {
  // Stays at -1 until a line at or before the wanted frame is found.
  long frame = -1;
  std::vector<std::optional<Point>> positions;  // per player, as the file lists them
};

Result<void> CheckChosen(const SourceFile& file, const Chosen& chosen, long frame) {
  // Tested first, because the distance below means nothing while the frame is still -1.
  if (chosen.frame < 0)
    return Result<void>::Fail(file.name + ": no tracking line at or before frame " + std::to_string(frame) +
                              " (the goal's shot)");
  // For a shot at frame 1000, a last line of frame 975 is still accepted, being 25 frames or one
  // second away, and one of frame 974 is refused.
  if (frame - chosen.frame > kMostFramesBefore)
    return Result<void>::Fail(file.name + ": the last tracking line before the shot's frame " +
                              std::to_string(frame) + " is of frame " + std::to_string(chosen.frame) +
                              "; are the tracking and the events of one match?");
  return {};
}

// ---- CSV: one file per team ----

struct CsvPlayer {
  std::string name;
  std::string team;
  int number = 0;
  // CsvPlayersAt makes sure that column + 1 exists before it keeps a player.
  std::size_t column = 0;  // its x; its y follows
};

// Works in three steps: find the header among the first lines, turn its named columns into
// players, then go through the data lines and keep the positions of the best one. The role is the
// team name used when the file gives none.
Result<std::vector<TrackedPlayer>> CsvPlayersAt(const SourceFile& file, const char* role, long frame) {
  using R = Result<std::vector<TrackedPlayer>>;
  const std::vector<NumberedLine> lines = NonBlankLines(file.text);
  std::size_t headerAt = lines.size();
  std::vector<std::vector<std::string>> above;
  // The header may be the first, second or third non-blank line, as up to two lines may stand
  // above it. Those passed on the way are kept in above for the team names and shirt numbers.
  for (std::size_t k = 0; k < lines.size() && k < 3; ++k) {
    auto fields = SplitCsv(lines[k].text);
    if (!fields) return R::Fail(Where(file, lines[k].number) + ": an unclosed quote");
    if (!fields->empty() && Lower((*fields)[0]) == "period") {
      headerAt = k;
      break;
    }
    above.push_back(std::move(*fields));
  }
  // headerAt still has its starting value when no header was found, which is also the case for a
  // file without lines.
  if (headerAt == lines.size())
    return R::Fail(file.name +
                   ": no header line \"Period,Frame,Time [s],Player...\" in its first three lines (is it a "
                   "Metrica tracking CSV?)");
  auto header = SplitCsv(lines[headerAt].text);
  const std::string headerWhere = Where(file, lines[headerAt].number);
  if (!header) return R::Fail(headerWhere + ": an unclosed quote");
  std::vector<std::string> names;
  for (const std::string& h : *header) names.push_back(Lower(h));
  auto frameColumn = FindColumn(names, {"frame"});
  if (!frameColumn) return R::Fail(headerWhere + ": the header has no Frame column");
  // The team and shirt-number lines above the header, when there are two: names first, numbers second.
  const std::vector<std::string>* teams =
      above.size() >= 1 ? &above[above.size() >= 2 ? above.size() - 2 : 0] : nullptr;
  // With a single line above the header, that line is taken for the team names and the shirt
  // numbers stay unknown. Both pointers lead into above, which must not change from here on.
  const std::vector<std::string>* numbers = above.size() >= 2 ? &above.back() : nullptr;
  std::vector<CsvPlayer> players;
  // In "Period,Frame,Time [s],Player11,,Player1,,Ball," the first three columns are passed over,
  // Player11 gets column 3 with its y in 4, Player1 gets column 5 with its y in 6, and the ball
  // and the empty column after it are passed over.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i == *frameColumn || names[i].empty() || names[i] == "period" || names[i].starts_with("time") ||
        names[i] == "ball")
      continue;
    // An empty name is what marks the y column. The test also guarantees that the column exists,
    // so column + 1 can be read from the data lines without a check.
    if (i + 1 >= names.size() || !names[i + 1].empty())
      return R::Fail(headerWhere + ": the player column \"" + (*header)[i] +
                     "\" must be followed by an empty one (its y)");
    CsvPlayer p{(*header)[i], role, 0, i};
    if (teams && i < teams->size() && !(*teams)[i].empty()) p.team = (*teams)[i];
    // A shirt number that is missing, unreadable or outside 0 to 999 leaves the number at 0 and is
    // not an error.
    if (numbers && i < numbers->size())
      if (auto n = ParseNumber((*numbers)[i]); n && *n >= 0 && *n < 1000) p.number = static_cast<int>(*n);
    players.push_back(std::move(p));
    // Steps over the y column just claimed.
    ++i;
  }
  if (players.empty()) return R::Fail(headerWhere + ": the header names no player columns");
  Chosen chosen;
  for (std::size_t k = headerAt + 1; k < lines.size(); ++k) {
    const std::string where = Where(file, lines[k].number);
    auto fields = SplitCsv(lines[k].text);
    if (!fields) return R::Fail(where + ": an unclosed quote");
    // Keeps the lookups by column below in range, as those indexes come from the header.
    if (fields->size() != names.size())
      return R::Fail(where + ": " + std::to_string(fields->size()) + " fields, the header has " +
                     std::to_string(names.size()));
    auto f = FrameOf((*fields)[*frameColumn], where);
    if (!f) return R::Fail(f.error());
    std::vector<std::optional<Point>> positions;
    for (const CsvPlayer& p : players) {
      auto at = PositionOf((*fields)[p.column], (*fields)[p.column + 1], where + ": " + p.name);
      if (!at) return R::Fail(at.error());
      positions.push_back(*at);
    }
    // The lines need not be in order of frame. For frame 100, lines of frames 98, 99 and 101 leave
    // 99 chosen; if a frame comes twice, the first line stays, because the comparison is strict.
    if (*f <= frame && *f > chosen.frame) chosen = {*f, std::move(positions)};
  }
  // Must come before the positions are used: when no line was chosen the list is empty, and
  // indexing it by player would read past its end.
  if (auto ok = CheckChosen(file, chosen, frame); !ok) return R::Fail(ok.error());
  std::vector<TrackedPlayer> out;
  // Positions were stored in the order of players, so one index serves both. A player without a
  // position at the chosen line is off the pitch and is left out. This format gives no ids and no
  // goalkeepers, hence the empty texts and false.
  for (std::size_t n = 0; n < players.size(); ++n)
    if (chosen.positions[n])
      out.push_back(
          {players[n].name, "", players[n].team, "", players[n].number, false, *chosen.positions[n]});
  return out;
}

// ---- EPTS: a data file laid out by its metadata ----

// One part of a data line's layout: a split into parts, a named text (the frame), or a channel's value.
struct Register {
  // The kind decides which other members count: separator and parts belong to a Split, name to a
  // Text or a Player, and a Ball uses none.
  enum class Kind { Split, Text, Player, Ball } kind = Kind::Split;
  std::string separator;
  std::string name;  // Text: its name; Player: the player channel's id
  // In the order of the parts in a data line, which Split relies on. A vector of the type being
  // defined is allowed since C++17.
  std::vector<Register> parts;
};

// Builds the tree of registers from the XML by calling itself for the children of a split. The
// three leaf kinds return early; the specification element is accepted as well, because
// ReadMetadata passes it in as the root.
Result<Register> ReadRegister(const SourceFile& file, const XmlElement& e) {
  using R = Result<Register>;
  const std::string where = Where(file, e.line) + ": " + e.name;
  Register r;
  if (e.name == "StringRegister") {
    r.kind = Register::Kind::Text;
    r.name = e.Attribute("name");
    return r;
  }
  if (e.name == "PlayerChannelRef") {
    r.kind = Register::Kind::Player;
    r.name = e.Attribute("playerChannelId");
    if (r.name.empty()) return R::Fail(where + " has no playerChannelId");
    return r;
  }
  if (e.name == "BallChannelRef") {
    r.kind = Register::Kind::Ball;
    return r;
  }
  if (e.name != "SplitRegister" && e.name != "DataFormatSpecification")
    return R::Fail(where +
                   ": not a register of the data format (SplitRegister, StringRegister, "
                   "PlayerChannelRef, BallChannelRef)");
  r.separator = e.Attribute("separator");
  for (const XmlElement& child : e.children) {
    auto part = ReadRegister(file, child);
    if (!part) return R::Fail(part.error());
    r.parts.push_back(std::move(*part));
  }
  // The DataFormatSpecification element itself holds one register, or is a split of its own.
  if (e.name == "DataFormatSpecification" && r.separator.empty()) {
    if (r.parts.size() != 1) return R::Fail(where + " must hold one register, or give a separator");
    return std::move(r.parts[0]);
  }
  // Split depends on this: searching for an empty separator finds it at once without moving on,
  // and its loop would not end.
  if (r.separator.empty()) return R::Fail(where + " has no separator");
  if (r.parts.empty()) return R::Fail(where + " holds no register");
  return r;
}

struct Layout {
  // Both ends belong to the range: EptsPlayersAt accepts a line of startFrame and one of endFrame.
  long startFrame = 0;
  long endFrame = 0;
  Register root;
};

// A data line's values: its frame text and every player channel's text.
struct LineValues {
  std::string frame;
  std::map<std::string, std::string> players;
};

// Walks the register tree and the text together, cutting the text at a split and handing the
// pieces to its parts. With separators ":", ";" and ",", the line "1234:0.1,0.2;0.3,0.4:0.5,0.5"
// gives the frame 1234, two players' channels in pairs and the ball, which is dropped.
Result<void> Split(const Register& r, std::string_view text, LineValues& values, const std::string& where) {
  switch (r.kind) {
    case Register::Kind::Text:
      // The first text register is taken for the frame unless a later one has "frame" in its name,
      // which then replaces it. So a layout whose text register has another name, or none, still
      // yields a frame.
      if (Lower(r.name).find("frame") != std::string::npos || values.frame.empty()) values.frame = Trim(text);
      return {};
    case Register::Kind::Player: values.players[r.name] = Trim(text); return {};
    case Register::Kind::Ball: return {};
    case Register::Kind::Split: break;
  }
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(r.separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + r.separator.size();
  }
  // "a;b;" cut at ";" gives three parts for two registers, the last one empty, and that one is
  // dropped. Just one extra part is forgiven, and only when blank; other differences are an error.
  if (parts.size() == r.parts.size() + 1 && Trim(parts.back()).empty())
    parts.pop_back();  // a closing separator
  if (parts.size() != r.parts.size())
    return Result<void>::Fail(where + ": " + std::to_string(parts.size()) + " parts separated by \"" +
                              r.separator + "\", the metadata's data format has " +
                              std::to_string(r.parts.size()));
  // The counts are equal by now, so part i belongs to register i.
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (auto ok = Split(r.parts[i], parts[i], values, where); !ok) return ok;
  return {};
}

struct EptsPlayer {
  // The name is the id when the metadata gives no name, so it is not empty.
  std::string name, id, teamId;
  int number = 0;
  bool goalkeeper = false;
};

struct EptsChannel {
  std::string playerId;
  // False means y, because ReadMetadata keeps no channels other than those it takes for x or y.
  bool isX = false;
};

// ReadMetadata returns this only when the players of all channels are in players and there is at
// least one layout; EptsPlayersAt looks players up without a check because of the first.
struct Metadata {
  std::map<std::string, std::string> teamNames;  // by id
  std::map<std::string, EptsPlayer> players;     // by id
  std::map<std::string, EptsChannel> channels;   // by player channel id
  std::vector<Layout> layouts;
};

// The order of the sections matters: the players are read before the channels, which are checked
// against them. The teams are optional, while missing players, channels or data formats are
// errors, because without them no position can be worked out.
Result<Metadata> ReadMetadata(const SourceFile& file) {
  using R = Result<Metadata>;
  auto xml = ParseXml(file);
  if (!xml) return R::Fail(xml.error());
  Metadata m;
  if (const XmlElement* teams = xml->Find("Teams"))
    for (const XmlElement* t : teams->Children("Team"))
      if (const XmlElement* name = t->Child("Name")) m.teamNames[t->Attribute("id")] = name->text;
  const XmlElement* players = xml->Find("Players");
  if (!players) return R::Fail(file.name + ": no <Players> (is it the EPTS metadata of a match?)");
  for (const XmlElement* p : players->Children("Player")) {
    EptsPlayer player;
    player.id = p->Attribute("id");
    player.teamId = p->Attribute("teamId");
    if (player.id.empty()) return R::Fail(Where(file, p->line) + ": a <Player> without an id");
    if (const XmlElement* name = p->Child("Name")) player.name = name->text;
    if (player.name.empty()) player.name = player.id;
    if (const XmlElement* shirt = p->Child("ShirtNumber"))
      if (auto n = ParseNumber(shirt->text); n && *n >= 0 && *n < 1000) player.number = static_cast<int>(*n);
    if (const XmlElement* params = p->Child("ProviderPlayerParameters"))
      for (const XmlElement* param : params->Children("ProviderParameter")) {
        const XmlElement* name = param->Child("Name");
        const XmlElement* value = param->Child("Value");
        if (name && value && Lower(name->text) == "position_type" && Lower(value->text) == "goalkeeper")
          player.goalkeeper = true;
      }
    // Should an id occur twice, the later player replaces the earlier.
    m.players[player.id] = std::move(player);
  }
  const XmlElement* channels = xml->Find("PlayerChannels");
  if (!channels) return R::Fail(file.name + ": no <PlayerChannels>, so no player's position can be read");
  for (const XmlElement* c : channels->Children("PlayerChannel")) {
    const std::string channel = Lower(c->Attribute("channelId"));
    const std::string playerId = c->Attribute("playerId");
    if (channel.empty() || (channel.back() != 'x' && channel.back() != 'y'))
      continue;  // speed, distance, ...
    // Refused here, with the metadata's line, so that the later lookups by players.at cannot
    // throw.
    if (!m.players.count(playerId))
      return R::Fail(Where(file, c->line) + ": PlayerChannel \"" + c->Attribute("id") + "\" names player \"" +
                     playerId + "\", who is not among the <Players>");
    // Stored under the channel's own id, since that is what a PlayerChannelRef in the data format
    // names.
    m.channels[c->Attribute("id")] = {playerId, channel.back() == 'x'};
  }
  const XmlElement* formats = xml->Find("DataFormatSpecifications");
  if (!formats)
    return R::Fail(file.name + ": no <DataFormatSpecifications>, so the data file cannot be read");
  for (const XmlElement* f : formats->Children("DataFormatSpecification")) {
    const std::string where = Where(file, f->line) + ": DataFormatSpecification";
    Layout layout;
    // Both ends are required, because EptsPlayersAt uses them to tell which layout a data line
    // belongs to.
    auto start = ParseNumber(f->Attribute("startFrame"));
    auto end = ParseNumber(f->Attribute("endFrame"));
    if (!start || !end || *start > *end || *start < 0 || *end > 1e9)
      return R::Fail(where + " needs a startFrame and an endFrame");
    layout.startFrame = static_cast<long>(*start);
    layout.endFrame = static_cast<long>(*end);
    auto root = ReadRegister(file, *f);
    if (!root) return R::Fail(root.error());
    layout.root = std::move(*root);
    m.layouts.push_back(std::move(layout));
  }
  // Without a layout no data line could be read, and EptsPlayersAt would fail with an empty
  // message, as it takes its message from the layouts it has tried.
  if (m.layouts.empty()) return R::Fail(file.name + ": no DataFormatSpecification");
  return m;
}

// For each data line it finds the layout that fits, pairs the x and y channels by player and keeps
// the positions if the line is the best so far. Names, teams and numbers are added from the
// metadata at the end, for the chosen line alone.
Result<std::vector<TrackedPlayer>> EptsPlayersAt(const SourceFile& data, const SourceFile& metadataFile,
                                                 long frame) {
  using R = Result<std::vector<TrackedPlayer>>;
  auto metadata = ReadMetadata(metadataFile);
  if (!metadata) return R::Fail(metadata.error());
  const Metadata& m = *metadata;
  long chosenFrame = -1;
  std::map<std::string, Point> chosen;  // by player id
  // Neighbouring lines mostly share a layout, so starting from the last one that fitted spares
  // needless attempts.
  std::size_t lastLayout = 0;
  for (const NumberedLine& line : NonBlankLines(data.text)) {
    const std::string where = Where(data, line.number);
    // The layout whose frames hold the line's frame; the one of the line before is tried first.
    LineValues values;
    std::string problem;
    bool laidOut = false;
    long f = -1;
    for (std::size_t tried = 0; tried < m.layouts.size() && !laidOut; ++tried) {
      // The remainder wraps the search round: with two layouts and lastLayout 1, layout 1 is tried
      // first and then layout 0.
      const Layout& layout = m.layouts[(lastLayout + tried) % m.layouts.size()];
      // New for each attempt, so that values read before a layout failed do not mix with those of
      // the next.
      LineValues v;
      auto ok = Split(layout.root, line.text, v, where);
      // A failed split is turned into a failed frame, so that one test below handles both.
      auto got = ok ? FrameOf(v.frame, where) : Result<long>::Fail(ok.error());
      if (!got) {
        // The first problem is kept, that is, the one from the layout that fitted the line before.
        // It is reported only if no layout fits.
        if (problem.empty()) problem = got.error();
        continue;
      }
      if (*got < layout.startFrame || *got > layout.endFrame) {
        if (problem.empty())
          problem = where + ": frame " + std::to_string(*got) + " lies in no DataFormatSpecification of " +
                    metadataFile.name;
        continue;
      }
      laidOut = true;
      // The layout is a reference into the vector, so its distance from the first element is its
      // index.
      lastLayout = static_cast<std::size_t>(&layout - m.layouts.data());
      values = std::move(v);
      f = *got;
    }
    if (!laidOut) return R::Fail(problem);
    // The x and y of a player arrive as separate channels and in any order, so they are gathered
    // here by player id before a point is made.
    std::map<std::string, std::pair<std::optional<double>, std::optional<double>>> xy;
    for (const auto& [channelId, text] : values.players) {
      auto found = m.channels.find(channelId);
      // Values of channels that ReadMetadata passed over, such as speed, are left aside without
      // being checked as numbers.
      if (found == m.channels.end()) continue;
      auto v = Coordinate(text, where);
      if (!v) return R::Fail(v.error());
      (found->second.isX ? xy[found->second.playerId].first : xy[found->second.playerId].second) = *v;
    }
    std::map<std::string, Point> positions;
    for (const auto& [playerId, p] : xy) {
      // A player with just one of the two coordinates counts as off the pitch.
      if (!p.first || !p.second) continue;
      if (auto outside = OutsideThePitch(*p.first, *p.second))
        return R::Fail(where + ": " + m.players.at(playerId).name + ": position " + *outside);
      positions[playerId] = {*p.first, *p.second};
    }
    // The same rule as for the CSV files: the latest frame not after the wanted one, and the first
    // line if a frame is repeated.
    if (f <= frame && f > chosenFrame) {
      chosenFrame = f;
      chosen = std::move(positions);
    }
  }
  // Only the frame is handed over, since CheckChosen does not look at the positions.
  if (auto ok = CheckChosen(data, Chosen{chosenFrame, {}}, frame); !ok) return R::Fail(ok.error());
  std::vector<TrackedPlayer> out;
  // The players come out in the order of their ids, because the map is sorted by them, and not in
  // the order of the metadata.
  for (const auto& [id, at] : chosen) {
    const EptsPlayer& p = m.players.at(id);
    auto team = m.teamNames.find(p.teamId);
    // The team's id stands in for its name when the metadata does not name the team.
    out.push_back({p.name, p.id, team == m.teamNames.end() ? p.teamId : team->second, p.teamId, p.number,
                   p.goalkeeper, at});
  }
  return out;
}

}  // namespace

Result<std::vector<TrackedPlayer>> PlayersAtFrame(const MetricaSources& sources, long frame) {
  using R = Result<std::vector<TrackedPlayer>>;
  // Without tracking the answer is an empty list, not an error, and the files are not looked at.
  if (sources.trackingKind == MetricaTracking::None) return std::vector<TrackedPlayer>();
  if (sources.tracking.size() != 2)
    return R::Fail(std::string("metrica: ") +
                   (sources.trackingKind == MetricaTracking::Csv
                        ? "--tracking takes the home and the away CSV"
                        : "--epts takes the data file and its metadata") +
                   " (got " + std::to_string(sources.tracking.size()) + " files)");
  if (sources.trackingKind == MetricaTracking::Epts)
    return EptsPlayersAt(sources.tracking[0], sources.tracking[1], frame);
  // The order of the two files matters: the first is read as the home team's and the second as the
  // away team's. The role shows in the result only where a file has no team name above a player's
  // column.
  auto home = CsvPlayersAt(sources.tracking[0], "Home", frame);
  if (!home) return home;
  auto away = CsvPlayersAt(sources.tracking[1], "Away", frame);
  if (!away) return away;
  // The away players are added to the home list, which is returned, so the home team comes first.
  home->insert(home->end(), away->begin(), away->end());
  return home;
}

}  // namespace pw::importer::metrica
