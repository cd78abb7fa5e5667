#pragma once
// What an import learns of one goal, whatever the source format: the ball's way through the move that ended
// in the goal, the moments worth stopping at, where the players stood, the distances worth a label and the
// texts of the final card. The readers of each format (StatsBomb events, tracking CSV) fill it; the staging
// turns it into match content.
//
// Positions are metres on the pitch in the scoring team's attacking frame: `along` runs from the goal line
// that team defends (0) to the one it attacks (the pitch's length), `across` from the attacker's left
// touchline (0) to the right one (the pitch's width). Both sources publish frames of their own; each reader
// turns them into this one, so that what comes after never has to ask which way a team was playing.
#include <cstddef>
#include <string>
#include <vector>

namespace pw::importer {

struct PitchSize {
  double length = 105.0;  // metres, goal line to goal line
  double width = 68.0;    // metres, touchline to touchline
};

// The half-width of a goal mouth: 7.32 m between the posts.
inline constexpr double kGoalHalfWidth = 3.66;

struct PitchPoint {
  double along = 0.0;
  double across = 0.0;
};

enum class MomentKind { BallWon, KeyPass, Assist, Shot, Touch };

struct StoryMoment {
  MomentKind kind = MomentKind::Touch;
  std::size_t pathIndex = 0;  // the vertex of GoalStory::ballPath where it happens
  std::string title;          // the panel's title, unique within the goal: "23' Ball won"
  std::string minute;         // what the card shows large: "23'"
  std::string caption;        // a few words for the card: "BALL WON"
  std::string text;           // the panel's text, also spoken
};

struct StoryPlayer {
  std::string name;
  int number = 0;  // shirt number; 0 when unknown
  bool scoringTeam = false;
  bool goalkeeper = false;
  PitchPoint at;
};

struct StoryDistance {
  double metres = 0.0;
  std::size_t pathIndex = 0;  // the label stands beside this vertex of the ball path
};

struct GoalStory {
  std::vector<PitchPoint> ballPath;  // in time order, from where the move began to the goal
  std::vector<StoryMoment> moments;  // in path order
  std::vector<StoryPlayer> players;
  std::vector<StoryDistance> distances;
  std::string headline;      // one line for the import's report: "goal 2: 67' J. Doe (Harbour City), 1-1"
  std::string scoreLine;     // the final score, large on the card: "2-1"
  std::string cardCaption;   // under it: "HARBOUR CITY - MILLBROOK"
  std::string finalTitle;    // the final card's title
  std::string finalContent;  // its text: teams, score, scorers
};

}  // namespace pw::importer
