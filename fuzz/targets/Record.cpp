// One record type's reader, as the asset client calls it (the type is chosen at build time: PW_RECORD_TYPE
// and the target name PW_RECORD_TARGET). The dependencies are the pictures and clips the shipped matches use,
// so the shipped record files are valid seeds.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "content/Readers.h"
#include "platform/core/Math.h"
#include "fuzz/FuzzTarget.h"

namespace {

// The table is built on the first call and then shared by every later input in the process, so its
// cost is paid once.
const pw::DependencyResolver& Dependencies() {
  static const pw::DependencyResolver resolver = [] {
    std::map<std::string, pw::DependencyResolver::Entry> entries;
    // One texture stands behind every picture key; the entries differ only in their names.
    const auto picture = pw::Texture::Create(512, 512, false);  // as large as any shipped sheet
    for (const char* match : {"m0", "m12", "A12"}) {
      const std::string m = match;
      for (const std::string& name : {std::string("players.png"), std::string("player-12.png"),
                                      std::string("finalcard.png"), std::string("pic.png")}) {
        entries[m + "/" + name] = {picture, typeid(pw::Texture)};
      }
      // Adds a picture and a clip per number, such as m12/hotspot-3.png and m12/hotspot-3.ogg.
      // With the four pictures above, each match has 12 entries, 36 in all.
      for (int i = 1; i <= 4; ++i) {
        const std::string n = m + "/hotspot-" + std::to_string(i);
        entries[n + ".png"] = {picture, typeid(pw::Texture)};
        entries[n + ".ogg"] = {pw::AudioClip::Silence(n + ".ogg", 480), typeid(pw::AudioClip)};
      }
    }
    return pw::DependencyResolver("fuzz/record", "fuzz/record.json", std::move(entries));
  }();
  return resolver;
}

bool Finite(float v) {
  return std::isfinite(v);
}

bool InRoom(float v) {
  return pw::WithinRoom(v);
}

}  // namespace

// The extra macro makes PW_RECORD_TARGET expand before PW_FUZZ_TARGET stringizes and pastes its
// argument. Used directly, the replay build would register the target under the literal text
// PW_RECORD_TARGET.
#define PW_RECORD_NAME(target) PW_FUZZ_TARGET(target)
PW_RECORD_NAME(PW_RECORD_TARGET) {
  const std::string text = pw::fuzz::Text(data, size);
  pw::RecordReport report;  // as the content validator reads: the refusal's place and the unknown keys
  auto record = pw::ReadContentRecord(PW_RECORD_TYPE, text, Dependencies(), {}, {}, &report);
  // Newlines plus one: empty text has 1 line, and a text ending in a newline counts the empty line
  // after it, so a note placed at the very end still fits.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  // Checked before the outcome is looked at, so the rule covers refused and accepted records
  // alike.
  for (const pw::RecordNote& note : report.warnings)
    PW_FUZZ_CHECK(note.line <= lines, "an unknown key placed outside the text: " + note.text);
  if (!record) {
    pw::fuzz::Refused(record.error());
    PW_FUZZ_CHECK(!record.error().empty(), "a refusal without a reason");
    // Must come before the next check, which reads the line through this optional.
    PW_FUZZ_CHECK(report.fault.has_value(), "a refusal without its place");
    PW_FUZZ_CHECK(report.fault->line <= lines, "a refusal placed outside the text");
    return 0;
  }
  // The casts below dereference this pointer, so null has to be ruled out first.
  PW_FUZZ_CHECK(record.value() != nullptr, "a record accepted but not built");
  const std::string type = PW_RECORD_TYPE;
  // The static casts are not checked at run time: they rely on the reader returning the type named
  // by PW_RECORD_TYPE. A type without a branch here is tested only for being built.
  if (type == "ArrowsData") {
    for (const auto& a : static_cast<pw::ArrowsData*>(record->get())->arrowDatas)
      PW_FUZZ_CHECK(InRoom(a.x) && InRoom(a.y) && InRoom(a.z), "an arrow point outside the room");
  } else if (type == "HotspotData") {
    const auto& h = *static_cast<pw::HotspotData*>(record->get());
    PW_FUZZ_CHECK(
        InRoom(h.x) && InRoom(h.z) && InRoom(h.xTrigger) && InRoom(h.zTrigger) && Finite(h.yRotation),
        "a hotspot position outside the room, or a heading that is not finite");
  } else if (type == "PlayerData") {
    const auto& p = *static_cast<pw::PlayerData*>(record->get());
    PW_FUZZ_CHECK(InRoom(p.x) && InRoom(p.z), "a player position outside the room");
  } else if (type == "DistancesData") {
    for (const auto& d : static_cast<pw::DistancesData*>(record->get())->distanceDatas) {
      // The bound is tested on the computed label position, not on the record's raw fields.
      const pw::Vec3 at = d.getLocalPosition();
      PW_FUZZ_CHECK(InRoom(at.x) && InRoom(at.y) && InRoom(at.z), "a label outside the room");
    }
  }
  return 0;
}
