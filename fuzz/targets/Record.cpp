// One record type's reader, as the asset client calls it (the type is chosen at build time: PW_RECORD_TYPE
// and the target name PW_RECORD_TARGET). The dependencies are the pictures and clips the shipped matches use,
// so the shipped record files are valid seeds.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "content/Readers.h"
#include "fuzz/FuzzTarget.h"

namespace {

const pw::DependencyResolver& Dependencies() {
  static const pw::DependencyResolver resolver = [] {
    std::map<std::string, pw::DependencyResolver::Entry> entries;
    const auto picture = pw::Texture::Create(512, 512, false);  // as large as any shipped sheet
    for (const char* match : {"m0", "m12", "A12"}) {
      const std::string m = match;
      for (const std::string& name : {std::string("players.png"), std::string("player-12.png"),
                                      std::string("finalcard.png"), std::string("pic.png")}) {
        entries[m + "/" + name] = {picture, typeid(pw::Texture)};
      }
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

}  // namespace

#define PW_RECORD_NAME(target) PW_FUZZ_TARGET(target)
PW_RECORD_NAME(PW_RECORD_TARGET) {
  const std::string text = pw::fuzz::Text(data, size);
  pw::RecordReport report;  // as the content validator reads: the refusal's place and the unknown keys
  auto record = pw::ReadContentRecord(PW_RECORD_TYPE, text, Dependencies(), {}, &report);
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const pw::RecordNote& note : report.warnings)
    PW_FUZZ_CHECK(note.line <= lines, "an unknown key placed outside the text: " + note.text);
  if (!record) {
    pw::fuzz::Refused(record.error());
    PW_FUZZ_CHECK(!record.error().empty(), "a refusal without a reason");
    PW_FUZZ_CHECK(report.fault.has_value(), "a refusal without its place");
    PW_FUZZ_CHECK(report.fault->line <= lines, "a refusal placed outside the text");
    return 0;
  }
  PW_FUZZ_CHECK(record.value() != nullptr, "a record accepted but not built");
  const std::string type = PW_RECORD_TYPE;
  if (type == "ArrowsData") {
    for (const auto& a : static_cast<pw::ArrowsData*>(record->get())->arrowDatas)
      PW_FUZZ_CHECK(Finite(a.x) && Finite(a.y) && Finite(a.z), "an arrow point that is not finite");
  } else if (type == "HotspotData") {
    const auto& h = *static_cast<pw::HotspotData*>(record->get());
    PW_FUZZ_CHECK(
        Finite(h.x) && Finite(h.z) && Finite(h.xTrigger) && Finite(h.zTrigger) && Finite(h.yRotation),
        "a hotspot number that is not finite");
  } else if (type == "PlayerData") {
    const auto& p = *static_cast<pw::PlayerData*>(record->get());
    PW_FUZZ_CHECK(Finite(p.x) && Finite(p.z), "a player position that is not finite");
  }
  return 0;
}
