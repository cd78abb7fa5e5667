#include "loaders/FontAssetManager.h"

#include <memory>

#include "content/Readers.h"
#include "loaders/LoaderSupport.h"
#include "platform/render/ContentFonts.h"

namespace pw {

namespace {

bool CarriesAny(const AssetClient& client, std::string_view type, const std::string& matchId) {
  for (const CatalogAsset& asset : client.GetCatalog()->Assets())
    if (asset.type == type && asset.Carries(matchId)) return true;
  return false;
}

}  // namespace

void FontAssetManager::OnCreated() {
  StartRoutine(LoadFonts());  // at creation, with the other loaders
  StartRoutine(LoadWords());
}

void FontAssetManager::OnDestroyed() {
  content_detail::ReleaseThrough(GetWorld(), _handleFonts);
  content_detail::ReleaseThrough(GetWorld(), _handleWords);
}

Routine FontAssetManager::LoadFonts() {
  World& world = GetWorld();
  AssetClient* client = world.GetService<AssetClient>();
  ContentFonts* fonts = world.GetService<ContentFonts>();
  if (!client || !fonts || !client->GetCatalog() || matchId.empty()) co_return;
  // Without fonts the built-in and the system's draw every text of this match.
  if (!CarriesAny(*client, kFontType, matchId)) co_return;
  _handleFonts = client->LoadAssetsAsync<FontData>({matchId}, [fonts](const FontData& font) {
    fonts->Add(font.file, std::make_shared<const std::string>(font.bytes));
  });
  co_await _handleFonts;
  if (_handleFonts.Status() == AsyncOperationStatus::Failed)
    world.GetLog().Error("loading fonts error " + _handleFonts.ExceptionText());
}

Routine FontAssetManager::LoadWords() {
  World& world = GetWorld();
  AssetClient* client = world.GetService<AssetClient>();
  ContentFonts* fonts = world.GetService<ContentFonts>();
  if (!client || !fonts || !client->GetCatalog() || matchId.empty()) co_return;
  if (!CarriesAny(*client, kWordsType, matchId)) co_return;
  _handleWords = client->LoadAssetsAsync<WordsData>({matchId},
                                                    [fonts](const WordsData& words) { fonts->AddWords(words.words); });
  co_await _handleWords;
  if (_handleWords.Status() == AsyncOperationStatus::Failed)
    world.GetLog().Error("loading words error " + _handleWords.ExceptionText());
}

}  // namespace pw
