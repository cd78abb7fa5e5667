#pragma once
// Reads one goal of a match published in the StatsBomb open-data format: the match's events (a JSON array of
// events with type, possession, team, player, location [x, y] on a 120 × 80 pitch with the origin at the
// top-left, each team's events drawn as if it attacked +x) and its lineups (a JSON array of two teams with
// their players' ids, names and shirt numbers).
//
// Goals are numbered 1, 2, … in match time (penalty shoot-outs left out), own goals included. Goal N becomes
// a GoalStory: the ball's way through the possession that ended in the goal (the start and end of its
// passes and carries, then the shot and where it went), the moments that matter (the ball won, the key pass,
// the assist, the shot), the players where the shot's freeze frame puts them, the shot's distance and the
// assist's length, and the final card's teams, score and scorers.
//
// Every problem is an error naming the file, the event (its place in the array, its index and time) and
// what is wrong.
#include <string>
#include <vector>

#include "importer/GoalStory.h"
#include "platform/core/Result.h"

namespace pw::importer {

struct SourceFile {
  std::string name;  // for messages: the path as the user gave it
  std::string text;
};

// The two files in either order: which is which is told by their content.
Result<GoalStory> ReadStatsBombGoal(const std::vector<SourceFile>& files, int goal, const PitchSize& pitch);

// The goals of a match's events, for the report of an import that asks for one that does not exist.
struct GoalListing {
  int count = 0;
  std::vector<std::string> lines;  // "1: 23' Jane Doe (Harbour City)"
};
Result<GoalListing> ListStatsBombGoals(const std::vector<SourceFile>& files);

}  // namespace pw::importer
