/*
 * Registers a match's own fonts and word lists with ContentFonts. One routine, started at
 * creation, checks the catalog for each kind, requests the kinds it finds and then waits on them
 * in turn. The per-record callbacks do the handing over; the waits serve to log a failure.
 * Destruction releases both handles.
 */
#include "loaders/FontAssetManager.h"

#include <memory>

#include "content/Readers.h"
#include "loaders/LoaderSupport.h"
#include "platform/render/ContentFonts.h"

namespace pw {

namespace {

// Reads the catalog unchecked, so LoadFonts makes sure there is one before calling.
bool CarriesAny(const AssetClient& client, std::string_view type, const std::string& matchId) {
  for (const CatalogAsset& asset : client.GetCatalog()->Assets())
    if (asset.type == type && asset.Carries(matchId)) return true;
  return false;
}

}  // namespace

void FontAssetManager::OnCreated() {
  StartRoutine(LoadFonts());  // at creation, with the other loaders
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
  // Without fonts the built-in and the system's draw every text of this match; without words Thai breaks as
  // the system's dictionary has it, or at its spaces.
  const bool anyFonts = CarriesAny(*client, kFontType, matchId);
  const bool anyWords = CarriesAny(*client, kWordsType, matchId);
  if (anyFonts) {
    // The bytes are copied into a string of their own, so an added font does not depend on its
    // record, which the operation owns.
    _handleFonts = client->LoadAssetsAsync<FontData>({matchId}, [fonts](const FontData& font) {
      fonts->Add(font.file, std::make_shared<const std::string>(font.bytes));
    });
  }
  if (anyWords) {
    _handleWords = client->LoadAssetsAsync<WordsData>(
        {matchId}, [fonts](const WordsData& words) { fonts->AddWords(words.words); });
  }
  if (anyFonts) {
    co_await _handleFonts;
    if (_handleFonts.Status() == AsyncOperationStatus::Failed)
      world.GetLog().Error("loading fonts error " + _handleFonts.ExceptionText());
  }
  // Reached after a font failure too: neither kind's failure stops the other.
  if (anyWords) {
    co_await _handleWords;
    if (_handleWords.Status() == AsyncOperationStatus::Failed)
      world.GetLog().Error("loading words error " + _handleWords.ExceptionText());
  }
}

}  // namespace pw
