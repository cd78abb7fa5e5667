#pragma once
// The connections the experience's authoring makes between the guidance components.
namespace pw {

class GuideArrowManager;
class InstructionManager;
class Player;

// The connections a build makes itself: the user's guide notifications (the guide arrow met, and staying in
// the user's volume) to MoveArrow, and the user's starting notification to OnStartingPointReached.
// DisconnectGuidance takes them out again.
void ConnectGuidance(Player& player, GuideArrowManager& guideArrow, InstructionManager& instructions);
void DisconnectGuidance(Player& player, GuideArrowManager& guideArrow, InstructionManager& instructions);

}  // namespace pw
