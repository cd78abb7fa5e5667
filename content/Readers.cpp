/*
 * Turns the bytes of content files into typed objects: JSON records into their data structs,
 * pictures and clips into decoded media, fonts and word lists into wrapped assets. ReadRecord
 * drives a JSON record: a Reading parses it, a body takes the fields out through helpers that each
 * return a Result, and Finish puts the line and column on a refusal. The first failure ends a
 * read, so a caller gets a whole record or an error. The typed public readers and
 * ReadContentRecord, which can also fill a report, share the same bodies and rules.
 * RegisterContentReaders connects them to an AssetClient.
 */
#include "content/Readers.h"

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/assets/ContentPath.h"
#include "platform/core/Math.h"
#include "platform/core/Utf8.h"
#include "platform/json/JsonFields.h"
#include "platform/json/JsonText.h"
#include "platform/media/AudioCodec.h"
#include "platform/media/Png.h"
#include "platform/render/WordBreak.h"

namespace pw {
namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// The text goes in unescaped, so the result suits messages and is not valid JSON for every input.
std::string Quote(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// std::to_string always writes six decimals, so 3.5 arrives as "3.500000" and leaves as "3.5". The
// decimal point stops the loop, which keeps the zeros of whole numbers: "100.000000" becomes
// "100." and then "100".
std::string Trimmed(double v) {
  std::string s = std::to_string(v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// A number of the record as a text: "1e+20", "3.5".
using json::NumberText;

// The keys each object of a record may hold; any other is noted as unknown (a misspelt optional key would
// otherwise be passed over without a word).
constexpr std::string_view kArrowsKeys[] = {"arrowDatas"};
constexpr std::string_view kArrowKeys[] = {"x", "y", "z"};
constexpr std::string_view kDistancesKeys[] = {"distanceDatas"};
// The order matters here: ReadDistances walks this array by index, takes entries 1 to 3 as
// positions and hands the values to the label in this order. A key put in between shifts them all.
constexpr std::string_view kDistanceKeys[] = {"distance", "x", "y", "z", "yRotation"};
constexpr std::string_view kFinalCardKeys[] = {"finalCardSprite", "title", "content"};
// A hotspot's "narration" and "lang" are for the narration tool (content narrate), checked here all the same.
constexpr std::string_view kHotspotKeys[] = {"hotspotSprite", "title",     "subtitle", "narration",
                                             "lang",          "x",         "z",        "xTrigger",
                                             "zTrigger",      "yRotation", "audioClip"};
constexpr std::string_view kPlayerKeys[] = {"playerName", "playerImage", "x", "z"};
// Shared by the sprites of final cards, hotspots and players. Only "texture" is required;
// SpriteField has a default for the other two.
constexpr std::string_view kSpriteKeys[] = {"texture", "textureRect", "rect"};

// One record file being read. A reader stops at its first fault, and says through Fail which value it lies
// in (a JSON Pointer: "/arrowDatas/3"): the error text then names that value's line and column. With a
// report (the content validator's) the reading also notes the keys it does not know.
class Reading {
 public:
  // Bytes and deps are held by reference and must outlive the Reading. The report may be null, and
  // then unknown keys are not looked for.
  Reading(const std::string& bytes, const DependencyResolver& deps, RecordReport* report)
      : _bytes(bytes), _deps(deps), _report(report) {}

  const DependencyResolver& Deps() const { return _deps; }

  // The top-level object of the file. The parser is per worker thread, and what it returns lives until the
  // thread's next parse, which is after the reader has finished.
  Result<object> Top() {
    // Keeping the parser spares its buffers from being allocated anew for each file. Nothing that
    // runs while a record is read may parse on this thread with it, or the elements in use would
    // dangle.
    thread_local simdjson::dom::parser parser;
    element root;
    if (auto fault = json::ParseDocument(parser, _bytes, root)) {
      _fault = RecordNote{json::PointerText(fault->path), fault->at ? fault->at->line : 0,
                          fault->at ? fault->at->column : 0, fault->problem};
      // A text in _faultText marks the refusal as a parse fault, which Finish then passes on as it
      // is instead of locating a value in a document that did not parse.
      _faultText = fault->Text();
      return Result<object>::Fail(_faultText);
    }
    object obj;
    // The empty pointer stands for the whole record, so Finish puts no line and column in front of
    // this refusal.
    if (root.get_object().get(obj) != simdjson::SUCCESS)
      return Result<object>::Fail(Fail("", json::TopLevelMustBeObject(root.type())));
    return obj;
  }

  // The refusal of the value at pointer; the first one is the record's.
  std::string Fail(const std::string& pointer, std::string message) {
    // The note is kept without a position, since finding one means going through the text again;
    // Finish does that once the read has ended. The message comes back unchanged so that a caller
    // can refuse and note in one expression.
    if (!_fault) _fault = RecordNote{pointer, 0, 0, message};
    return message;
  }

  // The keys of obj (at pointer) that are not among known, when there is a report to note them in.
  void Known(object obj, const std::string& pointer, std::span<const std::string_view> known) {
    if (_report == nullptr) return;
    for (const json::UnknownKey& unknown : json::UnknownKeys(obj, known)) {
      // One note per key and file: a misspelling repeated in every point of a path is one mistake.
      auto [count, fresh] = _unknownCounts.try_emplace(unknown.key, 0);
      // Repeats are dropped from the notes but still counted. A key "w" in three points makes the
      // count 3 and leaves one note, at the first of them; Finish adds the "(3 times)".
      if (++count->second > 1) continue;
      _unknown.push_back({pointer + json::PointerText({json::PathStep::Member(unknown.key, unknown.ordinal)}),
                          json::UnknownKeyText(unknown, _deps.RecordFile())});
    }
  }

  // The record as the reader made it, or its refusal with the line and column of the value in front.
  template <typename T>
  Result<std::shared_ptr<T>> Finish(Result<std::shared_ptr<T>> made) {
    // Made at the first note that needs a position and then reused, so a record read without
    // faults or notes never pays for it.
    std::optional<json::TextLocator> locator;
    auto place = [&](RecordNote& note) {
      if (note.pointer.empty() || note.line != 0) return;  // the whole record, or placed already
      if (!locator) locator.emplace(_bytes);
      // When the pointer is not found the line stays 0, and the message goes out without a
      // position.
      if (auto at = locator->Find(note.pointer)) {
        note.line = at->line;
        note.column = at->column;
      }
    };
    // The warnings are handed over before the outcome is looked at, so a refused record still
    // reports the unknown keys met up to its fault.
    if (_report != nullptr) {
      for (auto& [pointer, message] : _unknown) {
        RecordNote note{pointer, 0, 0, message};
        // The counts are kept by plain key while the note holds a pointer, so the key is first
        // recovered from the pointer's last step.
        const std::size_t times = _unknownCounts[UnknownKeyOf(pointer)];
        if (times > 1) note.text += " (" + std::to_string(times) + " times)";
        place(note);
        _report->warnings.push_back(std::move(note));
      }
    }
    if (made) return made;
    std::string text = made.error();
    if (_fault) {
      // An empty _faultText means that a reader refused a value in a document that did parse, so
      // its pointer can be looked up in the bytes.
      if (_faultText.empty()) {
        place(*_fault);
        if (_fault->line != 0) text = json::LineColumnText({_fault->line, _fault->column, 0}) + ": " + text;
      } else {
        text = _faultText;  // a parse fault says where it stands itself
      }
      // Copied only after place() has run, so that the report's fault carries the line and column
      // too. A refusal without a report has them in its text alone.
      if (_report != nullptr) _report->fault = *_fault;
    }
    return Result<std::shared_ptr<T>>::Fail(text);
  }

 private:
  // Undoes the escapes of a JSON Pointer step, "~0" for '~' and "~1" for '/'. The pointer
  // "/arrowDatas/0/a~1b" ends in the step "a~1b", which gives the key "a/b". Cutting at the last
  // '/' works because a slash inside a key is never written plainly.
  static std::string UnknownKeyOf(const std::string& pointer) {
    std::string key;
    const std::string_view last = std::string_view(pointer).substr(pointer.rfind('/') + 1);
    for (std::size_t i = 0; i < last.size(); ++i) {
      // A '~' at the very end has no partner and is kept as it stands.
      if (last[i] == '~' && i + 1 < last.size()) {
        key += last[++i] == '0' ? '~' : '/';
      } else {
        key += last[i];
      }
    }
    return key;
  }

  const std::string& _bytes;
  const DependencyResolver& _deps;
  RecordReport* _report;
  // The first refusal only; Fail leaves it alone once it is set.
  std::optional<RecordNote> _fault;
  std::string _faultText;
  std::vector<std::pair<std::string, std::string>> _unknown;  // pointer, message
  // Counted by key over the whole file, whatever object it stands in: the same unknown key at the
  // top level and in a sprite counts as 2 and is noted once.
  std::map<std::string, std::size_t> _unknownCounts;
};

// The name is appended without escaping, which holds because callers pass fixed field names that
// contain neither '/' nor '~'. With the empty pointer of the top-level object, "x" gives "/x".
std::string MemberPointer(const std::string& pointer, std::string_view name) {
  return pointer + "/" + std::string(name);
}

// A JSON number as a finite float, or why it cannot be one.
Result<float> ToFloat(Reading& r, element e, const std::string& pointer, const std::string& what) {
  const std::optional<double> number = json::Number(e);
  if (!number) return Result<float>::Fail(r.Fail(pointer, what + " " + json::MustBe(json::kANumber, e)));
  const double v = *number;
  // The range is tested on the double, before the cast, because converting a value beyond the
  // float range is undefined. So 1e39 is refused here, FLT_MAX being about 3.4e38, instead of
  // reaching a record as infinity.
  if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(FLT_MAX))
    return Result<float>::Fail(r.Fail(pointer, what + " " + json::OutOfFloatRange(v)));
  return static_cast<float>(v);
}

// The member `name` of obj (at pointer); where: how messages name obj ("arrowDatas[3]: ").
Result<element> Field(Reading& r, object obj, const std::string& pointer, std::string_view name,
                      const std::string& where) {
  std::optional<element> e = json::Member(obj, name);
  // The refusal points at the object that lacks the member, as an absent value has no place of its
  // own. Optional members must therefore be tested for before a helper built on this one is
  // called.
  if (!e) return Result<element>::Fail(r.Fail(pointer, where + Quote(name) + " is missing"));
  return *e;
}

// Bounded only by what a float can hold. Values that place something on the field go through
// PositionField instead.
Result<float> NumberField(Reading& r, object obj, const std::string& pointer, std::string_view name,
                          const std::string& where) {
  auto e = Field(r, obj, pointer, name, where);
  if (!e) return Result<float>::Fail(e.error());
  return ToFloat(r, *e, MemberPointer(pointer, name), where + Quote(name));
}

// A coordinate of a position on the field: a number within the room's bound.
Result<float> PositionField(Reading& r, object obj, const std::string& pointer, std::string_view name,
                            const std::string& where) {
  auto v = NumberField(r, obj, pointer, name, where);
  if (!v) return v;
  // Checked after the conversion, so the value compared with the bound is the very float that the
  // record will hold.
  if (!WithinRoom(*v))
    return Result<float>::Fail(
        r.Fail(MemberPointer(pointer, name),
               where + Quote(name) + " " +
                   json::OutsideRoom(static_cast<double>(*v), static_cast<double>(kMaxRoomCoordinate))));
  return v;
}

// A text field; bounded in bytes (a path) or, when maxCharacters is set, in characters (a text people read).
Result<std::string> TextField(Reading& r, object obj, const std::string& pointer, std::string_view name,
                              const std::string& where, std::size_t maxBytes = kMaxPathTextBytes,
                              std::size_t maxCharacters = 0) {
  auto e = Field(r, obj, pointer, name, where);
  if (!e) return Result<std::string>::Fail(e.error());
  const std::string at = MemberPointer(pointer, name);
  std::string_view s;
  if (e->get_string().get(s) != simdjson::SUCCESS)
    return Result<std::string>::Fail(r.Fail(at, where + Quote(name) + " " + json::MustBe(json::kAText, *e)));
  // A maxCharacters above 0 replaces the byte bound altogether. Counting characters gives every
  // script the same room: a Thai letter takes three bytes in UTF-8 where a Latin one takes one.
  if (maxCharacters > 0) {
    if (const std::size_t count = CountCharacters(s); count > maxCharacters)
      return Result<std::string>::Fail(r.Fail(at, where + Quote(name) + " is " + std::to_string(count) +
                                                      " characters long; it may hold at most " +
                                                      std::to_string(maxCharacters)));
  } else if (s.size() > maxBytes) {
    return Result<std::string>::Fail(r.Fail(at, where + Quote(name) + " is " + std::to_string(s.size()) +
                                                    " bytes long; it may hold at most " +
                                                    std::to_string(maxBytes)));
  }
  // Copied out because the view points into the parser's own storage, which the next parse on this
  // thread reuses. An empty text passes both bounds; a caller that needs more has to check for it.
  return std::string(s);
}

// A text people read, bounded in characters.
Result<std::string> ReadableTextField(Reading& r, object obj, const std::string& pointer,
                                      std::string_view name, const std::string& where,
                                      std::size_t maxCharacters) {
  // The byte bound of 0 is never looked at as long as maxCharacters is positive. With 0 for both,
  // TextField would fall back to bytes and accept nothing but the empty text.
  return TextField(r, obj, pointer, name, where, 0, maxCharacters);
}

// The array returned is a view into the parsed document and not a copy, so it has to be used up
// before the Reading's work is done.
Result<array> ArrayField(Reading& r, object obj, const std::string& pointer, std::string_view name,
                         const std::string& where) {
  auto e = Field(r, obj, pointer, name, where);
  if (!e) return Result<array>::Fail(e.error());
  array a;
  if (e->get_array().get(a) != simdjson::SUCCESS)
    return Result<array>::Fail(
        r.Fail(MemberPointer(pointer, name), where + Quote(name) + " " + json::MustBe(json::kAnArray, *e)));
  return a;
}

// A list of a record (a member of its top-level object): an array of at most `most` entries, counted before
// any entry is read.
Result<array> ListField(Reading& r, object top, std::string_view name, std::size_t most,
                        const char* entries) {
  auto a = ArrayField(r, top, "", name, "");
  if (!a) return a;
  const std::size_t count = a->size();
  // Exactly `most` entries still pass, and so does an empty list: no record type here asks for a
  // minimum.
  if (count > most)
    return Result<array>::Fail(
        r.Fail(MemberPointer("", name), Quote(name) + " holds " + std::to_string(count) + " " + entries +
                                            "; a record may hold at most " + std::to_string(most)));
  return a;
}

// Each entry of a record's list as an object: its pointer, the name messages give it ("arrowDatas[3]") and
// the object; shape says what an entry should be, for the error.
template <typename Each>
Result<void> ForEachObject(Reading& r, array list, const std::string& pointer, const char* name,
                           const char* shape, std::span<const std::string_view> known, Each each) {
  std::size_t i = 0;
  for (element item : list) {
    const std::string at = pointer + "/" + std::to_string(i);
    // The index goes up only after the pointer above was built from it, so both name the same
    // entry: "/arrowDatas/3" for the lookup and "arrowDatas[3]" for the reader of the message.
    const std::string where = std::string(name) + "[" + std::to_string(i++) + "]";
    object entry;
    if (item.get_object().get(entry) != simdjson::SUCCESS)
      return Result<void>::Fail(r.Fail(at, where + " " + json::MustBe(shape, item)));
    // Noted before the fields are read, so that an entry with "X" for "x" gives the warning about
    // "X" as well as the refusal for the missing "x".
    r.Known(entry, at, known);
    // The first entry refused ends the walk. Entries taken before it are already in the record,
    // which ReadRecord then throws away.
    if (auto ok = each(entry, at, where + ": "); !ok) return ok;
  }
  return {};
}

// A fixed-length array of numbers ("textureRect": [x, y, w, h]).
Result<std::vector<float>> NumberList(Reading& r, element e, const std::string& pointer, size_t count,
                                      const std::string& what, const char* shape) {
  using R = Result<std::vector<float>>;
  array a;
  if (e.get_array().get(a) != simdjson::SUCCESS)
    return R::Fail(r.Fail(
        pointer, what + " " + json::MustBe("an array of " + std::to_string(count) + " numbers " + shape, e)));
  // The length must match exactly, since callers index the result without checking it again: four
  // numbers for a textureRect, two for a rect.
  if (a.size() != count)
    return R::Fail(r.Fail(pointer, what + " must be an array of " + std::to_string(count) + " numbers " +
                                       shape + ", found " + std::to_string(a.size())));
  std::vector<float> out;
  size_t i = 0;
  for (element item : a) {
    // Each number has a pointer and a name of its own, so a bad height in a textureRect is
    // reported as element [3] at its own column and not at the start of the array.
    auto v = ToFloat(r, item, pointer + "/" + std::to_string(i), what + "[" + std::to_string(i) + "]");
    ++i;
    if (!v) return R::Fail(v.error());
    out.push_back(*v);
  }
  return out;
}

// Whole pixels print without decimals: 64 gives "64", 12.5 gives "12.5".
std::string PixelText(float v) {
  return Trimmed(static_cast<double>(v));
}

std::string RectText(const Rect& r) {
  return "[" + PixelText(r.x) + ", " + PixelText(r.y) + ", " + PixelText(r.width) + ", " +
         PixelText(r.height) + "]";
}

// SPRITE: {"texture": PATH, "textureRect": [x, y, w, h], "rect": [w, h]}.
Result<std::shared_ptr<Sprite>> SpriteField(Reading& r, object obj, std::string_view name) {
  using R = Result<std::shared_ptr<Sprite>>;
  // Sprites are members of the top-level object in every record that has one, hence the empty
  // pointer and the empty name of the parent.
  auto e = Field(r, obj, "", name, "");
  if (!e) return R::Fail(e.error());
  const std::string at = MemberPointer("", name);
  object sprite;
  if (e->get_object().get(sprite) != simdjson::SUCCESS)
    return R::Fail(r.Fail(at, Quote(name) + " " + json::MustBe("an object {\"texture\": ...}", *e)));
  r.Known(sprite, at, kSpriteKeys);
  const std::string where = std::string(name) + ": ";
  auto path = TextField(r, sprite, at, "texture", where);
  if (!path) return R::Fail(path.error());
  const std::string texturePointer = MemberPointer(at, "texture");
  // Two separate refusals: a path that the asset does not list as a dependency fails here, while
  // one that is listed but leads to another kind of file, such as a clip, fails at the next check.
  if (!r.Deps().Has(*path))
    return R::Fail(
        r.Fail(texturePointer, where + "texture " + Quote(*path) + " is not a dependency of the asset"));
  auto texture = r.Deps().Get<Texture>(*path);
  // The lookup can fail or hold an empty pointer; both are refused before the double dereference
  // below.
  if (!texture || !*texture)
    return R::Fail(r.Fail(texturePointer,
                          where + "texture " + Quote(*path) + " is not a picture (textures are .png files)"));
  const Texture& t = **texture;
  const float tw = static_cast<float>(t.Width());
  const float th = static_cast<float>(t.Height());

  // Without a "textureRect" the sprite covers the whole picture.
  Rect textureRect{0.0f, 0.0f, tw, th};
  element rectElement;
  // Only an absent key falls back to the default. One that is present with a wrong value, null
  // included, is refused by NumberList.
  if (sprite["textureRect"].get(rectElement) == simdjson::SUCCESS) {
    const std::string rectPointer = MemberPointer(at, "textureRect");
    auto v = NumberList(r, rectElement, rectPointer, 4, where + "\"textureRect\"", "[x, y, w, h]");
    if (!v) return R::Fail(v.error());
    textureRect = {(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
    if (textureRect.width <= 0.0f || textureRect.height <= 0.0f)
      return R::Fail(r.Fail(rectPointer, where + "textureRect " + RectText(textureRect) +
                                             " must have a positive width and height"));
    // Touching the edge is allowed. On a texture 256 wide, x 192 with width 64 ends at 256 and
    // passes; width 65 ends at 257 and is refused.
    if (textureRect.x < 0.0f || textureRect.y < 0.0f || textureRect.x + textureRect.width > tw ||
        textureRect.y + textureRect.height > th)
      return R::Fail(r.Fail(
          rectPointer, where + "textureRect " + RectText(textureRect) + " lies outside its texture " + *path +
                           " (" + std::to_string(t.Width()) + " x " + std::to_string(t.Height()) + ")"));
  }
  // Without a "rect" nothing was trimmed, and the sprite is as large as its pixels.
  float width = textureRect.width;
  float height = textureRect.height;
  element sizeElement;
  // This size is not held against the texture's, because it counts the trimmed border as well and
  // may be larger than what was packed. A textureRect of [10, 20, 50, 40] with a rect of [64, 48]
  // gives a sprite rectangle of 64 x 48 at 10, 20.
  if (sprite["rect"].get(sizeElement) == simdjson::SUCCESS) {
    const std::string sizePointer = MemberPointer(at, "rect");
    auto v = NumberList(r, sizeElement, sizePointer, 2, where + "\"rect\"", "[w, h]");
    if (!v) return R::Fail(v.error());
    width = (*v)[0];
    height = (*v)[1];
    if (width <= 0.0f || height <= 0.0f)
      return R::Fail(r.Fail(sizePointer, where + "rect [" + PixelText(width) + ", " + PixelText(height) +
                                             "] must have a positive width and height"));
  }
  // The sprite's own rectangle stands where its pixels are; it differs from textureRect only in size, when
  // packing trimmed a transparent border away.
  Rect rect{textureRect.x, textureRect.y, width, height};
  return std::make_shared<Sprite>(*texture, rect, textureRect, *path);
}

Result<std::shared_ptr<AudioClip>> ClipField(Reading& r, object obj, std::string_view name) {
  using R = Result<std::shared_ptr<AudioClip>>;
  auto path = TextField(r, obj, "", name, "");
  if (!path) return R::Fail(path.error());
  const std::string at = MemberPointer("", name);
  // The same two steps as for a sprite's texture: first that the path is a dependency, then that
  // what it leads to is a clip.
  if (!r.Deps().Has(*path))
    return R::Fail(r.Fail(at, Quote(name) + ": clip " + Quote(*path) + " is not a dependency of the asset"));
  auto clip = r.Deps().Get<AudioClip>(*path);
  if (!clip || !*clip)
    return R::Fail(r.Fail(at, Quote(name) + ": " + Quote(*path) +
                                  " is not an audio clip (clips are .ogg, .wav or .flac files)"));
  // The record shares the clip that the dependency holds; nothing is decoded here.
  return *clip;
}

// T cannot be deduced from an error text, so callers have to name it: Failed<T>(...).
template <typename T>
Result<std::shared_ptr<T>> Failed(const std::string& error) {
  return Result<std::shared_ptr<T>>::Fail(error);
}

// A view and not a copy: it is valid only while the string lives unchanged, which holds for a
// decoder called on the spot.
std::span<const std::uint8_t> Bytes(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// A record of type T read by body(reading, top-level object, record): the file parsed, its top-level keys
// checked, its refusal placed.
template <typename T, typename Body>
Result<std::shared_ptr<T>> ReadRecord(const std::string& bytes, const DependencyResolver& deps,
                                      RecordReport* report, std::span<const std::string_view> topKeys,
                                      Body body) {
  Reading r(bytes, deps, report);
  // The steps run inside a lambda so that every early return still passes through Finish. A plain
  // return from here would lose the line and column and leave the report empty.
  auto made = [&]() -> Result<std::shared_ptr<T>> {
    auto top = r.Top();
    if (!top) return Failed<T>(top.error());
    // Unknown top-level keys are noted before the body runs, and so are reported even when the
    // body refuses the first field.
    r.Known(*top, "", topKeys);
    auto record = std::make_shared<T>();
    // The name comes from the asset's key and not from the file, so no record type lists "name"
    // among its known keys.
    record->name = deps.AssetKey();
    // On a refusal the half-filled record is dropped here; a caller never sees one.
    if (auto ok = body(r, *top, *record); !ok) return Failed<T>(ok.error());
    return record;
  }();
  return r.Finish(std::move(made));
}

// Points are appended in the order of the file, and that order is the path's. The limit is
// captured by reference, which is sound because ReadRecord calls the body before it returns.
Result<std::shared_ptr<ArrowsData>> ReadArrows(const std::string& bytes, const DependencyResolver& deps,
                                               const ContentLimits& limits, RecordReport* report) {
  return ReadRecord<ArrowsData>(
      bytes, deps, report, kArrowsKeys,
      [&limits](Reading& r, object top, ArrowsData& record) -> Result<void> {
        auto points = ListField(r, top, "arrowDatas", limits.maxPathPoints, "points");
        if (!points) return Result<void>::Fail(points.error());
        return ForEachObject(
            r, *points, "/arrowDatas", "arrowDatas", "an object {\"x\", \"y\", \"z\"}", kArrowKeys,
            [&](object point, const std::string& at, const std::string& where) -> Result<void> {
              ArrowData data;
              // Pairs of a field's name and the place it goes to. All three are required, and each
              // must lie within the room.
              for (auto [field, out] :
                   {std::pair{"x", &data.x}, std::pair{"y", &data.y}, std::pair{"z", &data.z}}) {
                auto v = PositionField(r, point, at, field, where);
                if (!v) return Result<void>::Fail(v.error());
                *out = *v;
              }
              record.arrowDatas.push_back(data);
              return {};
            });
      });
}

Result<std::shared_ptr<DistancesData>> ReadDistances(const std::string& bytes, const DependencyResolver& deps,
                                                     const ContentLimits& limits, RecordReport* report) {
  return ReadRecord<DistancesData>(
      bytes, deps, report, kDistancesKeys,
      [&limits](Reading& r, object top, DistancesData& record) -> Result<void> {
        auto labels = ListField(r, top, "distanceDatas", limits.maxDistanceLabels, "labels");
        if (!labels) return Result<void>::Fail(labels.error());
        return ForEachObject(
            r, *labels, "/distanceDatas", "distanceDatas", "an object", kDistanceKeys,
            [&](object label, const std::string& at, const std::string& where) -> Result<void> {
              // Filled in the order of kDistanceKeys: {"distance": 11, "x": 1, "y": 0, "z": -2,
              // "yRotation": 90} gives 11, 1, 0, -2, 90, whatever order the file has them in.
              float values[5] = {};
              for (std::size_t f = 0; f < 5; ++f) {
                // Only the coordinates have to lie within the room. The distance and the turn are
                // plain numbers, for which that bound would make no sense.
                const bool position = f >= 1 && f <= 3;  // x, y, z
                auto v = position ? PositionField(r, label, at, kDistanceKeys[f], where)
                                  : NumberField(r, label, at, kDistanceKeys[f], where);
                if (!v) return Result<void>::Fail(v.error());
                values[f] = *v;
              }
              record.distanceDatas.emplace_back(values[0], values[1], values[2], values[3], values[4]);
              return {};
            });
      });
}

Result<std::shared_ptr<FinalCardData>> ReadFinalCard(const std::string& bytes, const DependencyResolver& deps,
                                                     RecordReport* report) {
  return ReadRecord<FinalCardData>(
      bytes, deps, report, kFinalCardKeys, [](Reading& r, object top, FinalCardData& record) -> Result<void> {
        // Fields are read in a fixed order and the first fault ends the read. A card with a bad
        // sprite and an overlong title reports the sprite, and the title only once the sprite is
        // mended.
        auto sprite = SpriteField(r, top, "finalCardSprite");
        if (!sprite) return Result<void>::Fail(sprite.error());
        record.finalCardSprite = *sprite;
        for (auto [field, out, most] : {std::tuple{"title", &record.title, kMaxTitleCharacters},
                                        std::tuple{"content", &record.content, kMaxCardTextCharacters}}) {
          auto v = ReadableTextField(r, top, "", field, "", most);
          if (!v) return Result<void>::Fail(v.error());
          *out = std::move(*v);
        }
        return {};
      });
}

Result<std::shared_ptr<HotspotData>> ReadHotspot(const std::string& bytes, const DependencyResolver& deps,
                                                 RecordReport* report) {
  return ReadRecord<HotspotData>(
      bytes, deps, report, kHotspotKeys, [](Reading& r, object top, HotspotData& record) -> Result<void> {
        auto sprite = SpriteField(r, top, "hotspotSprite");
        if (!sprite) return Result<void>::Fail(sprite.error());
        record.hotspotSprite = *sprite;
        // Both texts must be present but may be empty. Each has its own bound, in characters.
        for (auto [field, out, most] : {std::tuple{"title", &record.title, kMaxTitleCharacters},
                                        std::tuple{"subtitle", &record.subtitle, kMaxSubtitleCharacters}}) {
          auto v = ReadableTextField(r, top, "", field, "", most);
          if (!v) return Result<void>::Fail(v.error());
          *out = std::move(*v);
        }
        // The trigger has a position of its own, apart from the hotspot's, and is held to the same
        // bound.
        for (auto [field, out] :
             {std::pair{"x", &record.x}, std::pair{"z", &record.z}, std::pair{"xTrigger", &record.xTrigger},
              std::pair{"zTrigger", &record.zTrigger}}) {
          auto v = PositionField(r, top, "", field, "");
          if (!v) return Result<void>::Fail(v.error());
          *out = *v;
        }
        // An angle is not a coordinate, so it is read without the room's bound.
        auto turn = NumberField(r, top, "", "yRotation", "");
        if (!turn) return Result<void>::Fail(turn.error());
        record.yRotation = *turn;
        // What the narration tool speaks and in which language: texts when given, the app reads no more.
        if (json::Member(top, "narration"))
          if (auto v = ReadableTextField(r, top, "", "narration", "", kMaxSubtitleCharacters); !v)
            return Result<void>::Fail(v.error());
        // Tested for first, because TextField refuses a missing member. A null counts as given and
        // is refused as not being a text.
        if (json::Member(top, "lang")) {
          auto lang = TextField(r, top, "", "lang", "", kMaxLangBytes);
          if (!lang) return Result<void>::Fail(lang.error());
          // Letters, digits, '-' and '_' only, and at least one of them: "en-gb" passes, "en gb"
          // and "" do not. The cast is needed because isalnum is undefined for negative values,
          // which the bytes of non-ASCII characters can be as plain chars.
          const bool plain = !lang->empty() && std::all_of(lang->begin(), lang->end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
          });
          if (!plain)
            return Result<void>::Fail(r.Fail(
                "/lang",
                Quote("lang") + " is \"" + *lang + "\": a language as espeak-ng names it (en-gb, de, fr)"));
        }
        // The clip is required, unlike the two narration fields: a hotspot without "audioClip" is
        // refused.
        auto clip = ClipField(r, top, "audioClip");
        if (!clip) return Result<void>::Fail(clip.error());
        record.audioClip = *clip;
        return {};
      });
}

Result<std::shared_ptr<PlayerData>> ReadPlayer(const std::string& bytes, const DependencyResolver& deps,
                                               RecordReport* report) {
  return ReadRecord<PlayerData>(
      bytes, deps, report, kPlayerKeys, [](Reading& r, object top, PlayerData& record) -> Result<void> {
        auto name = ReadableTextField(r, top, "", "playerName", "", kMaxPlayerNameCharacters);
        if (!name) return Result<void>::Fail(name.error());
        record.playerName = std::move(*name);
        auto sprite = SpriteField(r, top, "playerImage");
        if (!sprite) return Result<void>::Fail(sprite.error());
        record.playerImage = *sprite;
        // A player's position has no "y". With a report, one found in the file is noted as an
        // unknown key; without a report it is passed over.
        for (auto [field, out] : {std::pair{"x", &record.x}, std::pair{"z", &record.z}}) {
          auto v = PositionField(r, top, "", field, "");
          if (!v) return Result<void>::Fail(v.error());
          *out = *v;
        }
        return {};
      });
}

}  // namespace

// This and the four readers after it pass no report: unknown keys go unmentioned, but a refusal
// still names its line and column.
Result<std::shared_ptr<ArrowsData>> ReadArrowsData(const std::string& bytes, const DependencyResolver& deps,
                                                   const ContentLimits& limits) {
  return ReadArrows(bytes, deps, limits, nullptr);
}

Result<std::shared_ptr<DistancesData>> ReadDistancesData(const std::string& bytes,
                                                         const DependencyResolver& deps,
                                                         const ContentLimits& limits) {
  return ReadDistances(bytes, deps, limits, nullptr);
}

Result<std::shared_ptr<FinalCardData>> ReadFinalCardData(const std::string& bytes,
                                                         const DependencyResolver& deps) {
  return ReadFinalCard(bytes, deps, nullptr);
}

Result<std::shared_ptr<HotspotData>> ReadHotspotData(const std::string& bytes,
                                                     const DependencyResolver& deps) {
  return ReadHotspot(bytes, deps, nullptr);
}

Result<std::shared_ptr<PlayerData>> ReadPlayerData(const std::string& bytes, const DependencyResolver& deps) {
  return ReadPlayer(bytes, deps, nullptr);
}

Result<std::shared_ptr<FontData>> ReadFontAsset(const std::string& bytes, const DependencyResolver& deps) {
  // The first four bytes of a TrueType, an OpenType (CFF) and a collection file.
  const std::string_view magic = std::string_view(bytes).substr(0, 4);
  // Only the length and the signature are checked; damage further in goes unnoticed here. Twelve
  // bytes are the size of the header that these formats start with. The explicit length of 4 is
  // needed since the first signature begins with a zero byte, at which a plain literal would end.
  if (bytes.size() < 12 ||
      (magic != std::string_view("\0\1\0\0", 4) && magic != "OTTO" && magic != "true" && magic != "ttcf"))
    return Failed<FontData>("not a font (TrueType or OpenType)");
  auto font = std::make_shared<FontData>();
  font->file = deps.RecordFile();
  // The whole file is kept as it came, as a copy of its own, so the font does not depend on the
  // caller's buffer.
  font->bytes = bytes;
  return font;
}

Result<std::shared_ptr<WordsData>> ReadWordsAsset(const std::string& bytes, const DependencyResolver& deps,
                                                  RecordReport* report) {
  std::size_t line = 0;
  auto read = WordList::Parse(bytes, &line);
  if (!read) {
    // A word list is not JSON and does not pass through Reading, so the note is placed right here,
    // with the line that the parser stopped at and the line's start as its column.
    if (report != nullptr) report->fault = RecordNote{"", line, 1, read.error()};
    return Failed<WordsData>("not a word list: " + read.error());
  }
  auto words = std::make_shared<WordsData>();
  words->file = deps.RecordFile();
  // Shared as const, so that everyone who holds the list can read it and none can change it under
  // the others.
  words->words = std::make_shared<const WordList>(std::move(*read));
  return words;
}

Result<std::shared_ptr<Texture>> DecodeTextureFile(const std::string& bytes, std::string_view path,
                                                   const PngLimits& limits) {
  return DecodePng(Bytes(bytes), path, limits);
}

PngLimits ContentPictureLimits(const AssetSettings& settings) {
  PngLimits limits;
  // A setting above Texture::kMaxSize has no effect, since a larger picture could not become a
  // texture. The same side bounds the height.
  limits.maxWidth = std::min(settings.maxPictureSide, Texture::kMaxSize);
  limits.maxHeight = limits.maxWidth;
  // Each call makes a new budget, and copies of the limits share it through the pointer. Call this
  // once for a set of pictures: limits made anew for each picture would give each the full sum.
  limits.budget = std::make_shared<DecodeBudget>(settings.decodedPictureBudget);
  return limits;
}

AudioLimits ContentAudioLimits(const AssetSettings& settings) {
  AudioLimits limits;
  // Shared in the same way, and apart from the pictures' budget, so that many clips cannot use up
  // the room for pictures.
  limits.budget = std::make_shared<DecodeBudget>(settings.decodedAudioBudget);
  return limits;
}

Result<std::shared_ptr<AudioClip>> DecodeAudioFile(const std::string& bytes, std::string_view path,
                                                   const AudioLimits& limits) {
  return DecodeAudio(Bytes(bytes), path, limits);
}

// The pointer "" is the top-level object, and "*" stands for the index of an entry in a list.
// These are the same arrays that the readers check against, so a key added there shows up here as
// well.
std::vector<json::KnownKeys> RecordKnownKeys(std::string_view typeName) {
  if (typeName == kArrowsDataType) return {{"", kArrowsKeys}, {"/arrowDatas/*", kArrowKeys}};
  if (typeName == kDistancesDataType) return {{"", kDistancesKeys}, {"/distanceDatas/*", kDistanceKeys}};
  if (typeName == kFinalCardDataType) return {{"", kFinalCardKeys}, {"/finalCardSprite", kSpriteKeys}};
  if (typeName == kHotspotDataType) return {{"", kHotspotKeys}, {"/hotspotSprite", kSpriteKeys}};
  if (typeName == kPlayerDataType) return {{"", kPlayerKeys}, {"/playerImage", kSpriteKeys}};
  // Types without keys of their own, such as pictures and fonts, and unknown type names give an
  // empty list.
  return {};
}

Result<std::shared_ptr<void>> ReadContentRecord(std::string_view typeName, const std::string& bytes,
                                                const DependencyResolver& deps, const ContentLimits& limits,
                                                const PngLimits& pictures, RecordReport* report) {
  using R = Result<std::shared_ptr<void>>;
  // The shared_ptr<void> still destroys the object as its real type, but no longer tells which
  // type that is. The caller has to cast it back by the type name it asked for.
  auto erase = [](auto made) -> R {
    if (!made) return R::Fail(made.error());
    return std::shared_ptr<void>(std::move(made.value()));
  };
  if (typeName == kArrowsDataType) return erase(ReadArrows(bytes, deps, limits, report));
  if (typeName == kDistancesDataType) return erase(ReadDistances(bytes, deps, limits, report));
  if (typeName == kFinalCardDataType) return erase(ReadFinalCard(bytes, deps, report));
  if (typeName == kHotspotDataType) return erase(ReadHotspot(bytes, deps, report));
  if (typeName == kPlayerDataType) return erase(ReadPlayer(bytes, deps, report));
  // Pictures and fonts get no report: their refusals are only in the Result, and a caller has to
  // take the error from there.
  if (typeName == kTextureType) return erase(DecodeTextureFile(bytes, deps.RecordFile(), pictures));
  if (typeName == kFontType) return erase(ReadFontAsset(bytes, deps));
  if (typeName == kWordsType) return erase(ReadWordsAsset(bytes, deps, report));
  // A new record type needs its line above as well as its reader in RegisterContentReaders; with
  // only one of the two, it loads in one place and is refused as unknown in the other.
  return R::Fail(UnknownRecordTypeText(typeName, kContentTypes));
}

// RegisterContentReaders lists the same three extensions for its decoders, so a new clip format
// has to be added in both places.
bool IsClipFile(std::string_view path) {
  const std::string ext = LowerExtension(path);
  return ext == ".ogg" || ext == ".wav" || ext == ".flac";
}

// Has to agree with DecodeContentFile: true for the extensions it decodes, false for those it
// keeps as raw bytes.
bool IsDecodedFile(std::string_view path) {
  return LowerExtension(path) == ".png" || IsClipFile(path);
}

Result<DependencyResolver::Entry> DecodeContentFile(const std::string& bytes, std::string_view path,
                                                    const PngLimits& pictures, const AudioLimits& clips) {
  using R = Result<DependencyResolver::Entry>;
  const std::string ext = LowerExtension(path);
  if (ext == ".png") {
    auto t = DecodeTextureFile(bytes, path, pictures);
    if (!t) return R::Fail(t.error());
    // The typeid stands for the type that the void pointer no longer shows, so it has to name
    // exactly the type made in the same branch.
    return DependencyResolver::Entry{std::shared_ptr<void>(std::move(t.value())), typeid(Texture)};
  }
  if (IsClipFile(path)) {
    auto c = DecodeAudioFile(bytes, path, clips);
    if (!c) return R::Fail(c.error());
    return DependencyResolver::Entry{std::shared_ptr<void>(std::move(c.value())), typeid(AudioClip)};
  }
  // Any other extension is no error: the bytes are copied into a RawFile with their path. Whether
  // such a file is of use is left to the reader of the record that names it.
  return DependencyResolver::Entry{std::make_shared<RawFile>(RawFile{std::string(path), bytes}),
                                   typeid(RawFile)};
}

void RegisterContentReaders(AssetClient& client, const ContentLimits& limits) {
  using Deps = const DependencyResolver&;
  // The limits are captured by value, because the client keeps the reader after this call has
  // returned and the caller's limits may be gone.
  client.RegisterReader<ArrowsData>(
      std::string(kArrowsDataType),
      std::function<Result<std::shared_ptr<ArrowsData>>(const std::string&, Deps)>(
          [limits](const std::string& bytes, Deps deps) { return ReadArrowsData(bytes, deps, limits); }));
  client.RegisterReader<DistancesData>(
      std::string(kDistancesDataType),
      std::function<Result<std::shared_ptr<DistancesData>>(const std::string&, Deps)>(
          [limits](const std::string& bytes, Deps deps) { return ReadDistancesData(bytes, deps, limits); }));
  client.RegisterReader<FinalCardData>(
      std::string(kFinalCardDataType),
      std::function<Result<std::shared_ptr<FinalCardData>>(const std::string&, Deps)>(ReadFinalCardData));
  client.RegisterReader<HotspotData>(
      std::string(kHotspotDataType),
      std::function<Result<std::shared_ptr<HotspotData>>(const std::string&, Deps)>(ReadHotspotData));
  client.RegisterReader<PlayerData>(
      std::string(kPlayerDataType),
      std::function<Result<std::shared_ptr<PlayerData>>(const std::string&, Deps)>(ReadPlayerData));
  client.RegisterReader<FontData>(
      std::string(kFontType),
      std::function<Result<std::shared_ptr<FontData>>(const std::string&, Deps)>(ReadFontAsset));
  // Wrapped in a lambda because ReadWordsAsset takes a report as its third parameter. A pointer to
  // it does not fit a two-argument std::function, even though that parameter has a default.
  client.RegisterReader<WordsData>(
      std::string(kWordsType),
      std::function<Result<std::shared_ptr<WordsData>>(const std::string&, Deps)>(
          [](const std::string& bytes, Deps deps) { return ReadWordsAsset(bytes, deps); }));
  // Every picture of the client's content shares one budget, and every clip another.
  const PngLimits pictures = ContentPictureLimits(client.Settings());
  // Made once here and copied into the lambdas below, which keeps them all on the same budget.
  // Made inside a lambda, the limits would start afresh with every file.
  const AudioLimits clips = ContentAudioLimits(client.Settings());
  client.RegisterReader<Texture>(std::string(kTextureType),
                                 std::function<Result<std::shared_ptr<Texture>>(const std::string&, Deps)>(
                                     [pictures](const std::string& bytes, Deps deps) {
                                       return DecodeTextureFile(bytes, deps.RecordFile(), pictures);
                                     }));

  using TextureDecoder =
      std::function<Result<std::shared_ptr<Texture>>(const std::string&, std::string_view)>;
  using ClipDecoder = std::function<Result<std::shared_ptr<AudioClip>>(const std::string&, std::string_view)>;
  // Pictures come in two ways, as an asset of the Texture type and as a .png file that a record
  // depends on. Both draw on the same picture budget.
  client.RegisterFileDecoder<Texture>(
      ".png", TextureDecoder([pictures](const std::string& bytes, std::string_view path) {
        return DecodeTextureFile(bytes, path, pictures);
      }));
  // Clips are registered by file extension alone; no reader is set here for a clip as an asset
  // with a type name, and ReadContentRecord has none either.
  for (const char* ext : {".ogg", ".wav", ".flac"})
    client.RegisterFileDecoder<AudioClip>(
        ext, ClipDecoder([clips](const std::string& bytes, std::string_view path) {
          return DecodeAudioFile(bytes, path, clips);
        }));
}

}  // namespace pw
