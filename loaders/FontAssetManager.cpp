#include "loaders/FontAssetManager.h"

#include <memory>

#include "content/Readers.h"
#include "loaders/LoaderSupport.h"
#include "platform/render/ContentFonts.h"

namespace pw {

void FontAssetManager::OnCreated() {
  StartRoutine(LoadFonts());  // at creation, with the other loaders
}

void FontAssetManager::OnDestroyed() {
  content_detail::ReleaseThrough(GetWorld(), _handleFonts);
}

Routine FontAssetManager::LoadFonts() {
  World& world = GetWorld();
  AssetClient* client = world.GetService<AssetClient>();
  ContentFonts* fonts = world.GetService<ContentFonts>();
  if (!client || !fonts || !client->GetCatalog() || matchId.empty()) co_return;
  bool any = false;
  for (const CatalogAsset& asset : client->GetCatalog()->Assets())
    any = any || (asset.type == kFontType && asset.Carries(matchId));
  if (!any) co_return;  // the built-in and the system's fonts draw every text of this match
  _handleFonts = client->LoadAssetsAsync<FontData>({matchId}, [fonts](const FontData& font) {
    fonts->Add(font.file, std::make_shared<const std::string>(font.bytes));
  });
  co_await _handleFonts;
  if (_handleFonts.Status() == AsyncOperationStatus::Failed)
    world.GetLog().Error("loading fonts error " + _handleFonts.ExceptionText());
}

}  // namespace pw
