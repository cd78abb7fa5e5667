#pragma once
// Reads one goal of a match published in Metrica Sports' open format: its events, as CSV or as JSON (which is
// which is told by the content), and optionally its tracking, either as two CSV files (the home team's and
// the away team's) or as FIFA EPTS (a data file and its XML metadata).
//
// Coordinates are fractions of the pitch from 0 to 1, (0, 0) its top-left corner and (1, 1) the bottom-right,
// on a 105 x 68 m pitch; frames are counted at 25 per second, and the tracking's frames are the events'.
// Published samples are anonymised ("Player9", "Team A").
//
// Events CSV: a header line naming the columns Team, Type, Subtype, Period, Start Frame, Start Time [s],
// End Frame, End Time [s], From, To, Start X, Start Y, End X, End Y (found by name, case ignored; the end's
// frame and time may be left out), then one line per event. A Subtype holds one or more tags joined by '-'
// ("ON TARGET-GOAL", "HEAD-ON TARGET-GOAL"); a missing position is empty or NaN.
// Events JSON: {"data": [EVENT, ...]}, EVENT {"team": {"name", "id"}, "type": {"name"}, "subtypes": one
// {"name"} or a list of them or null, "period", "start": {"frame", "time", "x", "y"}, "end": {...},
// "from": {"name", "id"} or null, "to": the same}.
// Tracking CSV: per team, a line of team names and a line of shirt numbers above the header "Period, Frame,
// Time [s], Player11, , Player1, , ..., Ball, ": each player takes two columns (x, y); NaN off the pitch.
// EPTS: the metadata names the teams and players (id, team, name, shirt number, position) and lays out the
// data file's lines (DataFormatSpecification: registers split at separators, each value a player's or the
// ball's channel); the data file has one line per frame.
//
// Goal N is the N-th shot whose subtype holds GOAL, in match order. Its story: the ball's way through the
// scoring team's move that ended in it (from the ball won or the restart: its passes and the shot), the
// moments that matter (the ball won, a key pass, the assist, the shot), the players on the field at the shot
// (from the tracking when given, else where the events last put each player of the move), the shot's
// distance and the assist's length, and the final card's teams, score and scorers. Every problem is an error
// naming the file and line and what is wrong.
#include <vector>

#include "importer/GoalStory.h"
#include "importer/StatsBomb.h"
#include "platform/core/Result.h"

namespace pw::importer {

enum class MetricaTracking {
  None,
  Csv,   // tracking: the home team's CSV, then the away team's
  Epts,  // tracking: the EPTS data file, then its metadata XML
};

struct MetricaSources {
  SourceFile events;
  MetricaTracking trackingKind = MetricaTracking::None;
  std::vector<SourceFile> tracking;
};

Result<GoalStory> ReadMetricaGoal(const MetricaSources& sources, int goal, const PitchSize& pitch);

}  // namespace pw::importer
