// A match laid out to start from, and its narration spoken again only where its text changed.
#include <gtest/gtest.h>

#include <sstream>

#include "content/Validate.h"
#include "importer/NewMatch.h"
#include "platform/assets/Catalog.h"
#include "tests/importer/ImportSupport.h"

namespace pw::importer::test {
namespace {

// Speaks nothing: every clip is the sample's first narration, and what was asked is written down.
struct Spoken {
  // Entry i here and entry i of the voices belong to the same request, because the fake narrator
  // appends to both lists together.
  std::vector<std::string> texts;
  std::vector<std::string> voices;
};

// Makes a narrator factory for the options' narrator field. The first argument is ignored, and
// only the voice is kept, by its name. Each call makes a new narrator, but all of them append to
// the one record, so what was asked adds up over several runs until the test clears it. The record
// is held by reference and must outlive the options and every narrator made from them.
std::function<std::unique_ptr<Narrator>(const std::string&, const SpeechVoice&)> Recording(Spoken& spoken) {
  class Fake final : public Narrator {
   public:
    Fake(Spoken& s, std::string voice) : _s(s), _voice(std::move(voice)) {}
    // Answers with one clip per text, in the order given. The bytes are those of a real Ogg file
    // rather than filler, so the roots laid out with this narrator hold a clip that can be
    // validated.
    std::vector<Result<NarrationClip>> Speak(const std::vector<std::string>& texts) override {
      std::vector<Result<NarrationClip>> clips;
      for (const std::string& t : texts) {
        _s.texts.push_back(t);
        _s.voices.push_back(_voice);
        clips.emplace_back(
            NarrationClip{ReadText(std::string(PW_DATA_DIR) + "/content/m0/hotspot-1.ogg"), ".ogg"});
      }
      return clips;
    }

   private:
    Spoken& _s;
    std::string _voice;
  };
  return [&spoken](const std::string&, const SpeechVoice& voice) {
    return std::make_unique<Fake>(spoken, voice.Name());
  };
}

// A catalog that does not parse becomes an exception, which GoogleTest reports as a failure of the
// running test, so callers can use the result without a check of their own.
Catalog CatalogAt(const fs::path& root) {
  auto c = Catalog::Parse(ReadText(root / "catalog.json"));
  if (!c) throw std::runtime_error(c.error());
  return std::move(*c);
}

// Gives back the validator's own lines when it returns other than 0, so a comparison with the
// empty string prints what was found wrong and not just that something was.
std::string Validated(const fs::path& root) {
  std::ostringstream lines;
  return ValidateContent(root.string(), lines) == 0 ? "" : lines.str();
}

// A file's time set back, so that what is written next is newer.
void MakeOlder(const fs::path& file) {
  // An hour is far more than the step of a file system's clock, so the order of the two times is
  // certain without the test having to sleep between writes.
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
}

// Two matches laid out into one root, each valid as it is, the pitch picture shared; what would overwrite
// anything is refused and writes nothing.
TEST(NewMatch, LaysOutMatchesThatValidateAndRefusesToOverwrite) {
  Scratch scratch;
  const fs::path root = scratch / "root";
  Spoken spoken;
  // The same options serve the whole test: later steps change only the id, the language or the
  // narrator, so the root and the field picture stay the same for every match.
  NewMatchOptions o{root.string(), "club1", "", "", ShippedFieldPicture(), Recording(spoken)};
  auto first = NewMatch(o);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(Validated(root), "");
  ASSERT_EQ(spoken.texts.size(), 1u);
  EXPECT_NE(spoken.texts[0].find("The panel shows this text"), std::string::npos)
      << "spoken from the subtitle";
  EXPECT_EQ(spoken.voices, std::vector<std::string>{"en-gb"});

  o.matchId = "club2";
  o.lang = "de";
  auto second = NewMatch(o);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(Validated(root), "");
  // The record still holds the first match's voice, so only the last entry tells about the second
  // match.
  EXPECT_EQ(spoken.voices.back(), "de");
  EXPECT_NE(ReadText(root / "club2/hotspot-1.json").find("\"lang\": \"de\""), std::string::npos);
  const Catalog catalog = CatalogAt(root);
  std::size_t fields = 0, matches = 0;
  // Each comparison adds 0 or 1. Two matches were laid out with the same pitch picture, so its key
  // must be listed once, while the ArrowsData entries must number two, one for each match.
  for (const CatalogAsset& a : catalog.Assets()) {
    fields += a.key == "field";
    matches += a.type == "ArrowsData";
  }
  EXPECT_EQ(fields, 1u);
  EXPECT_EQ(matches, 2u);

  // Taken after both good matches. Each refusal below, and the failed narration at the end, must
  // leave the catalog equal to this text byte for byte.
  const std::string catalogText = ReadText(root / "catalog.json");
  // The before step puts the root into the state the case needs, and runs just ahead of the call
  // that must be refused.
  struct Refused {
    const char* what;
    std::string match;
    std::function<void()> before;
    const char* error;
  };
  // The first case is refused for what the root already holds. For club3 an empty folder is
  // enough, though the catalog knows no such match. The last two fail on the id itself, whatever
  // the root holds.
  const Refused refused[] = {
      {"a match the root holds", "club1", [] {}, "match club1 is in"},
      {"a folder of the id's name", "club3", [&] { fs::create_directory(root / "club3"); },
       "club3: exists already"},
      {"an id with a slash", "a/b", [] {}, "match id \"a/b\""},
      {"a kind label", "player", [] {}, "the match id \"player\" is a kind label"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    r.before();
    o.matchId = r.match;
    auto made = NewMatch(o);
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().find(r.error), std::string::npos) << made.error();
    EXPECT_EQ(ReadText(root / "catalog.json"), catalogText);
  }
  // The folder was made by the case's own before step, so it must still be there, and still empty.
  EXPECT_TRUE(fs::is_empty(root / "club3")) << "a refused match writes nothing";

  // A narration that fails takes back what was laid out.
  class Mute final : public Narrator {
   public:
    // Fails each text separately and still returns as many results as texts, so the failure
    // reaches the caller through the clips and not through a wrong count.
    std::vector<Result<NarrationClip>> Speak(const std::vector<std::string>& texts) override {
      return std::vector<Result<NarrationClip>>(texts.size(), Result<NarrationClip>::Fail("no voice"));
    }
  };
  o.matchId = "club4";
  // Making this narrator succeeds and only speaking fails, so the error has to name the record
  // whose text could not be spoken.
  o.narrator = [](const std::string&, const SpeechVoice&) { return std::make_unique<Mute>(); };
  auto mute = NewMatch(o);
  ASSERT_FALSE(mute);
  EXPECT_NE(mute.error().find("club4/hotspot-1.json: narration failed: no voice"), std::string::npos)
      << mute.error();
  EXPECT_FALSE(fs::exists(root / "club4"));
  EXPECT_EQ(ReadText(root / "catalog.json"), catalogText);
}

// Only a clip that is missing or older than its record is spoken again, in the record's language, from its
// narration when it has one; the catalog follows.
TEST(Narrate, SpeaksWhatChangedInItsRecordsLanguage) {
  Scratch scratch;
  const fs::path root = scratch / "root";
  Spoken spoken;
  ASSERT_TRUE(NewMatch({root.string(), "club1", "", "", "", Recording(spoken)}));
  NarrateOptions o;
  o.root = root.string();
  o.narrator = Recording(spoken);
  // The clip was laid out together with its record and nothing was edited since, so the one clip
  // counts as up to date, no narrator is asked and the catalog is left alone.
  auto unchanged = NarrateContent(o);
  ASSERT_TRUE(unchanged) << unchanged.error();
  EXPECT_TRUE(unchanged->spoken.empty());
  EXPECT_EQ(unchanged->upToDate, 1u);
  EXPECT_FALSE(unchanged->catalog.written);

  // An edited text, and a second hotspot in German with a narration of its own.
  std::string hotspot = ReadText(root / "club1/hotspot-1.json");
  // The record is written back with the same text. Being newer than its clip is enough to have it
  // spoken again: file times decide, not a comparison of texts.
  MakeOlder(root / "club1/hotspot-1.ogg");
  WriteText(root / "club1/hotspot-1.json", hotspot);
  const std::size_t lang = hotspot.find("\"lang\": \"en-gb\"");
  ASSERT_NE(lang, std::string::npos);
  // The counts are the lengths of the pieces replaced: 15 for the language entry, 13 for the
  // clip's name, 14 for the words of the title. The new clip name has no file yet, which makes the
  // second hotspot a missing clip where the first is an outdated one.
  hotspot.replace(lang, 15, "\"lang\": \"de\", \"narration\": \"So wird es gesagt.\"");
  hotspot.replace(hotspot.find("hotspot-1.ogg"), 13, "hotspot-2.ogg");
  hotspot.replace(hotspot.find("The first stop"), 14, "The second stop");
  WriteText(root / "club1/hotspot-2.json", hotspot);
  // Emptied in place, since the narrator factory refers to this very object. What is read below is
  // then only what the second run asked for.
  spoken = {};
  o.lang = "fr";  // for records that name no language: both do
  o.voice = "f3";
  auto again = NarrateContent(o);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->spoken.size(), 2u);
  // The variant f3 is joined to each record's own language, and the fr given as the default
  // appears nowhere. The German text comes first although its record is the second file, so the
  // order of speaking is not that of the file numbers.
  EXPECT_EQ(spoken.voices, (std::vector<std::string>{"de+f3", "en-gb+f3"}));
  EXPECT_EQ(spoken.texts.front(), "So wird es gesagt.");
  EXPECT_TRUE(again->catalog.written);
  EXPECT_EQ(Validated(root), "");
  bool listed = false;
  // The second record was written by hand and was in no catalog, so its key can only be there if
  // the narration run listed it.
  const Catalog written = CatalogAt(root);
  for (const CatalogAsset& a : written.Assets()) listed = listed || a.key == "club1/hotspot/2";
  EXPECT_TRUE(listed);

  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* error;
  };
  const std::string first = ReadText(root / "club1/hotspot-1.json");
  // Starts from the good text each time, so one case's damage does not carry over into the next.
  // The text sought must be in the record: otherwise find gives npos and replace throws
  // std::out_of_range.
  auto withFirst = [&](const std::string& from, const std::string& to) {
    std::string text = first;
    text.replace(text.find(from), from.size(), to);
    WriteText(root / "club1/hotspot-1.json", text);
  };
  const Case cases[] = {
      {"a clip that is not Ogg", [&] { withFirst("hotspot-1.ogg", "hotspot-1.wav"); }, "name the clip .ogg"},
      {"two hotspots in one clip", [&] { withFirst("hotspot-1.ogg", "hotspot-2.ogg"); },
       "give each hotspot a clip of its own"},
      {"nothing to say",
       [&] {
         std::string text = first;
         const std::size_t from = text.find("\"subtitle\"");
         // Removes the whole line of the subtitle; the + 1 takes its newline too. This record has
         // no narration entry, so without the subtitle no text is left to speak.
         text.erase(from, text.find('\n', from) - from + 1);
         WriteText(root / "club1/hotspot-1.json", text);
       },
       "nothing to speak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    auto refused = NarrateContent(o);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(c.error), std::string::npos) << refused.error();
  }
  // The good record goes back first, so that the refusal below comes from the unknown match and
  // not from the last case's damage.
  WriteText(root / "club1/hotspot-1.json", first);
  o.match = "club9";
  auto none = NarrateContent(o);
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("match club9 has no hotspot"), std::string::npos) << none.error();
}

// espeak-ng is asked which languages and variants it has, so a misspelt one fails before anything is spoken.
TEST(Narrate, RefusesAVoiceEspeakDoesNotHave) {
  Scratch scratch;
  // A null error marks a voice that must be accepted. Of the others, zz is well formed but unknown
  // to espeak-ng, nosuch is an unknown variant of a known language, and "en gb;x" gets a different
  // message, about the form of the name.
  const std::pair<SpeechVoice, const char*> cases[] = {
      {{"en-gb", ""}, nullptr},
      {{"de", "f3"}, nullptr},
      {{"zz", ""}, "espeak-ng has no language \"zz\""},
      {{"en-gb", "nosuch"}, "espeak-ng has no voice variant \"nosuch\""},
      {{"en gb;x", ""}, "language \"en gb;x\": give one of espeak-ng's"},
  };
  for (const auto& [voice, error] : cases) {
    SCOPED_TRACE(voice.Name());
    auto checked = CheckVoice(voice, scratch.Path().string());
    if (!error) {
      EXPECT_TRUE(checked) << checked.error();
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find(error), std::string::npos) << checked.error();
  }
}

}  // namespace
}  // namespace pw::importer::test
