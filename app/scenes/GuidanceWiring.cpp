/*
 * Binds the player's guide and starting events to the arrow and instruction managers, and unbinds
 * them again.
 */
#include "app/scenes/GuidanceWiring.h"

#include "guidance/GuideArrowManager.h"
#include "guidance/InstructionManager.h"
#include "guidance/Player.h"

namespace pw {

void ConnectGuidance(Player& player, GuideArrowManager& guideArrow, InstructionManager& instructions) {
  player.OnGuideArrowEvent.Add<&GuideArrowManager::MoveArrow>(&guideArrow);
  player.OnGuideArrowStayed.Add<&GuideArrowManager::MoveArrow>(&guideArrow);
  player.OnReachedStartingEvent.Add<&InstructionManager::OnStartingPointReached>(&instructions);
}

// Mirrors ConnectGuidance pair by pair and expects the same three objects: a connection added
// there needs its removal here, or the player would go on calling the receiver afterwards.
void DisconnectGuidance(Player& player, GuideArrowManager& guideArrow, InstructionManager& instructions) {
  player.OnGuideArrowEvent.Remove<&GuideArrowManager::MoveArrow>(&guideArrow);
  player.OnGuideArrowStayed.Remove<&GuideArrowManager::MoveArrow>(&guideArrow);
  player.OnReachedStartingEvent.Remove<&InstructionManager::OnStartingPointReached>(&instructions);
}

}  // namespace pw
