#pragma once
// Reads one goal of a tracking clip published as CSV: the ball's and the players' positions per frame, one
// row per object and frame. Columns are found by their header names (case does not matter):
//   frame    frame, frame_id, frameid, frame_number
//   player   player, player_id, playerid, object, object_id, id, track_id   (the ball is one given id)
//   x, y     x, pos_x; y, pos_y: x along the pitch, y across it
//   team     team, team_id, side, club                                     (optional)
//   number   number, shirt, shirt_number, jersey, jersey_number            (optional)
//   name     name, player_name                                             (optional)
// A row whose x or y is empty or NaN (an object not seen in that frame) is skipped.
//
// The clip's goal is the ball crossing a goal line between the posts; goal N is its N-th such crossing, so a
// clip holding one goal needs no number. The story: the ball's way from the clip's start (or the restart
// after the previous goal) to the frame it crosses the line, hotspots at the touches (the last one is the
// shot), every tracked player where they stood at the goal frame, the shot's distance and the length of the
// pass before it. A touch is a sharp change of the ball's velocity, measured over a fifth of a second of its
// track and well beyond what the clip's own jitter could make, with a player within two metres of the ball
// in the frames around it: that player played it. So the same play gives the same touches and the same
// scorer at any frame rate.
#include <string>

#include "importer/GoalStory.h"
#include "importer/StatsBomb.h"
#include "platform/core/Result.h"

namespace pw::importer {

enum class TrackingUnits {
  Percent,  // 0-100 from a corner
  Unit,     // 0-1 from a corner
  Metres,   // metres from a corner
  Centred,  // metres from the centre spot
};

enum class TrackingYAxis {
  Down,  // y grows toward the right touchline of a team attacking +x (the picture's top-left is the origin)
  Up,    // y grows toward that team's left touchline (mathematical axes, origin bottom-left or centre)
};

struct TrackingOptions {
  TrackingUnits units = TrackingUnits::Percent;
  TrackingYAxis yAxis = TrackingYAxis::Down;
  std::string ballId = "0";
  double framesPerSecond = 25.0;
};

Result<GoalStory> ReadTrackingGoal(const SourceFile& file, int goal, const PitchSize& pitch,
                                   const TrackingOptions& options);

}  // namespace pw::importer
