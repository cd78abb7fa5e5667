#include "loaders/HotspotAssetsManager.h"

#include "content/Readers.h"
#include "entry/FieldManager.h"
#include "loaders/LoaderSupport.h"
#include "markers/HotspotTriggerRenderer.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/SceneObject.h"

namespace pw {

void HotspotAssetsManager::OnCreated() {
  keys = {label, matchId};
}

void HotspotAssetsManager::OnStarted() {
  StartRoutine(LoaddHotspots());
}

void HotspotAssetsManager::OnDestroyed() {
  content_detail::ReleaseThrough(GetWorld(), hotspotHandle);
}

Routine HotspotAssetsManager::LoaddHotspots() {
  AssetClient* client = GetWorld().GetService<AssetClient>();
  if (!client) {
    Log& log = GetWorld().GetLog();
    log.Info("HotspotAssetsManager: OnLoadingCompleted status ");
    // A world without an asset client is a fault of the program's set-up, not of the content: say so.
    log.Error("HotspotAssetsManager: loading error " +
              content_detail::NoClientText("the hotspots " + KeyListText(keys)));
    OnError.Raise();
    co_return;
  }
  // The callbacks reach this loader only while it lives; once it is destroyed its operation is released and
  // delivers nothing more anyway.
  Ref<HotspotAssetsManager> self(this);
  hotspotHandle = AssetListHandle<HotspotData>(
      client->LoadAssets(kHotspotDataType, keys, [self](const std::shared_ptr<void>& record) {
        if (HotspotAssetsManager* loader = self.Get())
          loader->PopulateHotspotData(std::static_pointer_cast<const HotspotData>(record));
      }));
  hotspotHandle.AddCompleted([self](const AssetListHandle<HotspotData>& obj) {
    if (HotspotAssetsManager* loader = self.Get()) loader->OnLoadingCompleted(obj);
  });
  co_await hotspotHandle;
}

void HotspotAssetsManager::PopulateHotspotData(const std::shared_ptr<const HotspotData>& hotspotdata) {
  if (!hotspotdata) return;
  World& world = GetWorld();
  world.GetLog().Info("Trigger info x " + FormatNumber(hotspotdata->xTrigger) + " " +
                      FormatNumber(hotspotdata->zTrigger));
  HotspotRenderer* marker =
      content_detail::MakeFrom(world, _hotspotRenderer, "HotspotAssetsManager", "hotspot marker");
  HotspotTriggerRenderer* trigger =
      content_detail::MakeFrom(world, _hotspotTriggerRenderer, "HotspotAssetsManager", "hotspot trigger");
  FieldManager* field = _fieldManager.Get();
  if (!field)
    world.GetLog().Error("HotspotAssetsManager: no FieldManager is set; the hotspot stays at the top level");
  // Both are attached before they are placed, so their local poses are field-space poses.
  if (field && marker) field->AddChild(marker->Object());
  if (field && trigger) field->AddChild(trigger->Object());
  if (marker) {
    marker->Init(hotspotdata);
    _markers.emplace_back(marker);
  }
  if (trigger) {
    trigger->Init(hotspotdata);
    _triggers.emplace_back(trigger);
  }
}

void HotspotAssetsManager::OnLoadingCompleted(const AssetListHandle<HotspotData>& obj) {
  Log& log = GetWorld().GetLog();
  log.Info("HotspotAssetsManager: OnLoadingCompleted status " + obj.ResultText());
  if (obj.Status() == AsyncOperationStatus::Succeeded) {
    OnCompleted.Raise();
  } else if (obj.Status() == AsyncOperationStatus::Failed) {
    // No error line for this kind: the failure goes to the anchoring controller, and the operation's text
    // (what `content validate` prints) says which hotspot failed and why. The ones that loaded stay placed.
    OnError.Raise();
  }
}

}  // namespace pw
