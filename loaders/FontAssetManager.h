#pragma once
// Loads the fonts and the word lists that came with the match (every Font and Words asset that carries the
// match id, as `content publish` lists them) and hands each to the world's ContentFonts, from which the
// renderer draws the texts no built-in face covers and breaks Thai between its words. A match with neither
// asks for nothing. The loads are requested as soon as the component is created, side by side; the operations
// are released when it is destroyed, as the other loaders do.
#include <string>

#include "content/Records.h"
#include "platform/assets/AssetOperation.h"
#include "platform/routines/Routine.h"
#include "platform/scene/Component.h"

namespace pw {

class FontAssetManager : public Component {
 public:
  // Authoring data.
  std::string matchId;  // the match the scene was opened for (empty: none)

  AssetListHandle<FontData> _handleFonts;
  AssetListHandle<WordsData> _handleWords;

  void OnCreated() override;
  void OnDestroyed() override;

 private:
  Routine LoadFonts();
};

}  // namespace pw
