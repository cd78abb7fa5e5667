#include "content/Readers.h"

#include <simdjson.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <span>
#include <tuple>
#include <utility>

#include "platform/assets/ContentPath.h"
#include "platform/core/Math.h"
#include "platform/json/JsonFields.h"
#include "platform/media/AudioCodec.h"
#include "platform/media/Png.h"

namespace pw {
namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

std::string Quote(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

using json::KindOf;

std::string Trimmed(double v) {
  std::string s = std::to_string(v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// A JSON number as a finite float, or why it cannot be one.
Result<float> ToFloat(element e, const std::string& what) {
  const std::optional<double> number = json::Number(e);
  if (!number) return Result<float>::Fail(what + " must be a number, found " + KindOf(e));
  const double v = *number;
  if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(FLT_MAX))
    return Result<float>::Fail(what + " is out of range (" + Trimmed(v) + ")");
  return static_cast<float>(v);
}

// A number of the record as a text: "1e+20", "3.5".
std::string NumberText(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

Result<element> Field(object obj, std::string_view name, const std::string& where) {
  std::optional<element> e = json::Member(obj, name);
  if (!e) return Result<element>::Fail(where + Quote(name) + " is missing");
  return *e;
}

Result<float> NumberField(object obj, std::string_view name, const std::string& where) {
  auto e = Field(obj, name, where);
  if (!e) return Result<float>::Fail(e.error());
  return ToFloat(*e, where + Quote(name));
}

// A coordinate of a position on the field: a number within the room's bound.
Result<float> PositionField(object obj, std::string_view name, const std::string& where) {
  auto v = NumberField(obj, name, where);
  if (!v) return v;
  if (!WithinRoom(*v))
    return Result<float>::Fail(where + Quote(name) + " is " + NumberText(static_cast<double>(*v)) +
                               ", outside the room: a position lies within " +
                               NumberText(static_cast<double>(kMaxRoomCoordinate)) + " field units of the centre");
  return v;
}

Result<std::string> TextField(object obj, std::string_view name, const std::string& where,
                              std::size_t maxBytes = kMaxPathTextBytes) {
  auto e = Field(obj, name, where);
  if (!e) return Result<std::string>::Fail(e.error());
  std::string_view s;
  if (e->get_string().get(s) != simdjson::SUCCESS)
    return Result<std::string>::Fail(where + Quote(name) + " must be a text, found " + KindOf(*e));
  if (s.size() > maxBytes)
    return Result<std::string>::Fail(where + Quote(name) + " is " + std::to_string(s.size()) +
                                     " bytes long; it may hold at most " + std::to_string(maxBytes));
  return std::string(s);
}

Result<array> ArrayField(object obj, std::string_view name, const std::string& where) {
  auto e = Field(obj, name, where);
  if (!e) return Result<array>::Fail(e.error());
  array a;
  if (e->get_array().get(a) != simdjson::SUCCESS)
    return Result<array>::Fail(where + Quote(name) + " must be an array, found " + KindOf(*e));
  return a;
}

// A list of a record: an array of at most `most` entries.
Result<array> ListField(object obj, std::string_view name, std::size_t most, const char* entries) {
  auto a = ArrayField(obj, name, "");
  if (!a) return a;
  const std::size_t count = a->size();
  if (count > most)
    return Result<array>::Fail(Quote(name) + " holds " + std::to_string(count) + " " + entries +
                               "; a record may hold at most " + std::to_string(most));
  return a;
}

// A fixed-length array of numbers ("textureRect": [x, y, w, h]).
Result<std::vector<float>> NumberList(element e, size_t count, const std::string& what, const char* shape) {
  using R = Result<std::vector<float>>;
  array a;
  if (e.get_array().get(a) != simdjson::SUCCESS)
    return R::Fail(what + " must be an array of " + std::to_string(count) + " numbers " + shape + ", found " +
                   KindOf(e));
  if (a.size() != count)
    return R::Fail(what + " must be an array of " + std::to_string(count) + " numbers " + shape + ", found " +
                   std::to_string(a.size()));
  std::vector<float> out;
  size_t i = 0;
  for (element item : a) {
    auto v = ToFloat(item, what + "[" + std::to_string(i++) + "]");
    if (!v) return R::Fail(v.error());
    out.push_back(*v);
  }
  return out;
}

// The top-level object of a record file. The parser is per worker thread, and what it returns lives until the
// thread's next parse, which is after the reader has finished.
Result<object> ParseRecord(const std::string& bytes) {
  thread_local simdjson::dom::parser parser;
  element root;
  if (auto err = parser.parse(bytes.data(), bytes.size(), true).get(root); err != simdjson::SUCCESS)
    return Result<object>::Fail(std::string("not valid JSON (") + simdjson::error_message(err) + ")");
  object obj;
  if (root.get_object().get(obj) != simdjson::SUCCESS)
    return Result<object>::Fail(std::string("the record must be a JSON object, found ") + KindOf(root));
  return obj;
}

std::string PixelText(float v) {
  return Trimmed(static_cast<double>(v));
}

std::string RectText(const Rect& r) {
  return "[" + PixelText(r.x) + ", " + PixelText(r.y) + ", " + PixelText(r.width) + ", " +
         PixelText(r.height) + "]";
}

// SPRITE: {"texture": PATH, "textureRect": [x, y, w, h], "rect": [w, h]}.
Result<std::shared_ptr<Sprite>> SpriteField(object obj, std::string_view name,
                                            const DependencyResolver& deps) {
  using R = Result<std::shared_ptr<Sprite>>;
  auto e = Field(obj, name, "");
  if (!e) return R::Fail(e.error());
  object sprite;
  if (e->get_object().get(sprite) != simdjson::SUCCESS)
    return R::Fail(Quote(name) + " must be an object {\"texture\": ...}, found " + KindOf(*e));
  const std::string where = std::string(name) + ": ";
  auto path = TextField(sprite, "texture", where);
  if (!path) return R::Fail(path.error());
  if (!deps.Has(*path))
    return R::Fail(where + "texture " + Quote(*path) + " is not a dependency of the asset");
  auto texture = deps.Get<Texture>(*path);
  if (!texture || !*texture)
    return R::Fail(where + "texture " + Quote(*path) + " is not a picture (textures are .png files)");
  const Texture& t = **texture;
  const float tw = static_cast<float>(t.Width());
  const float th = static_cast<float>(t.Height());

  Rect textureRect{0.0f, 0.0f, tw, th};
  element rectElement;
  if (sprite["textureRect"].get(rectElement) == simdjson::SUCCESS) {
    auto v = NumberList(rectElement, 4, where + "\"textureRect\"", "[x, y, w, h]");
    if (!v) return R::Fail(v.error());
    textureRect = {(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
    if (textureRect.width <= 0.0f || textureRect.height <= 0.0f)
      return R::Fail(where + "textureRect " + RectText(textureRect) +
                     " must have a positive width and height");
    if (textureRect.x < 0.0f || textureRect.y < 0.0f || textureRect.x + textureRect.width > tw ||
        textureRect.y + textureRect.height > th)
      return R::Fail(where + "textureRect " + RectText(textureRect) + " lies outside its texture " + *path +
                     " (" + std::to_string(t.Width()) + " x " + std::to_string(t.Height()) + ")");
  }
  float width = textureRect.width;
  float height = textureRect.height;
  element sizeElement;
  if (sprite["rect"].get(sizeElement) == simdjson::SUCCESS) {
    auto v = NumberList(sizeElement, 2, where + "\"rect\"", "[w, h]");
    if (!v) return R::Fail(v.error());
    width = (*v)[0];
    height = (*v)[1];
    if (width <= 0.0f || height <= 0.0f)
      return R::Fail(where + "rect [" + PixelText(width) + ", " + PixelText(height) +
                     "] must have a positive width and height");
  }
  // The sprite's own rectangle stands where its pixels are; it differs from textureRect only in size, when
  // packing trimmed a transparent border away.
  Rect rect{textureRect.x, textureRect.y, width, height};
  return std::make_shared<Sprite>(*texture, rect, textureRect, *path);
}

Result<std::shared_ptr<AudioClip>> ClipField(object obj, std::string_view name,
                                             const DependencyResolver& deps) {
  using R = Result<std::shared_ptr<AudioClip>>;
  auto path = TextField(obj, name, "");
  if (!path) return R::Fail(path.error());
  if (!deps.Has(*path))
    return R::Fail(Quote(name) + ": clip " + Quote(*path) + " is not a dependency of the asset");
  auto clip = deps.Get<AudioClip>(*path);
  if (!clip || !*clip)
    return R::Fail(Quote(name) + ": " + Quote(*path) +
                   " is not an audio clip (clips are .ogg, .wav or .flac files)");
  return *clip;
}

template <typename T>
Result<std::shared_ptr<T>> Failed(const std::string& error) {
  return Result<std::shared_ptr<T>>::Fail(error);
}

std::span<const std::uint8_t> Bytes(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

Result<std::shared_ptr<ArrowsData>> ReadArrowsData(const std::string& bytes, const DependencyResolver& deps,
                                                   const ContentLimits& limits) {
  auto top = ParseRecord(bytes);
  if (!top) return Failed<ArrowsData>(top.error());
  auto points = ListField(*top, "arrowDatas", limits.maxPathPoints, "points");
  if (!points) return Failed<ArrowsData>(points.error());
  auto record = std::make_shared<ArrowsData>();
  record->name = deps.AssetKey();
  size_t i = 0;
  for (element item : *points) {
    const std::string where = "arrowDatas[" + std::to_string(i++) + "]";
    object point;
    if (item.get_object().get(point) != simdjson::SUCCESS)
      return Failed<ArrowsData>(where + " must be an object {\"x\", \"y\", \"z\"}, found " + KindOf(item));
    ArrowData data;
    for (auto [field, out] : {std::pair{"x", &data.x}, std::pair{"y", &data.y}, std::pair{"z", &data.z}}) {
      auto v = PositionField(point, field, where + ": ");
      if (!v) return Failed<ArrowsData>(v.error());
      *out = *v;
    }
    record->arrowDatas.push_back(data);
  }
  return record;
}

Result<std::shared_ptr<DistancesData>> ReadDistancesData(const std::string& bytes,
                                                         const DependencyResolver& deps,
                                                         const ContentLimits& limits) {
  auto top = ParseRecord(bytes);
  if (!top) return Failed<DistancesData>(top.error());
  auto labels = ListField(*top, "distanceDatas", limits.maxDistanceLabels, "labels");
  if (!labels) return Failed<DistancesData>(labels.error());
  auto record = std::make_shared<DistancesData>();
  record->name = deps.AssetKey();
  size_t i = 0;
  for (element item : *labels) {
    const std::string where = "distanceDatas[" + std::to_string(i++) + "]";
    object label;
    if (item.get_object().get(label) != simdjson::SUCCESS)
      return Failed<DistancesData>(where + " must be an object, found " + KindOf(item));
    float values[5] = {};
    const char* names[5] = {"distance", "x", "y", "z", "yRotation"};
    for (int f = 0; f < 5; ++f) {
      const bool position = f >= 1 && f <= 3;  // x, y, z
      auto v = position ? PositionField(label, names[f], where + ": ") : NumberField(label, names[f], where + ": ");
      if (!v) return Failed<DistancesData>(v.error());
      values[f] = *v;
    }
    record->distanceDatas.emplace_back(values[0], values[1], values[2], values[3], values[4]);
  }
  return record;
}

Result<std::shared_ptr<FinalCardData>> ReadFinalCardData(const std::string& bytes,
                                                         const DependencyResolver& deps) {
  auto top = ParseRecord(bytes);
  if (!top) return Failed<FinalCardData>(top.error());
  auto record = std::make_shared<FinalCardData>();
  record->name = deps.AssetKey();
  auto sprite = SpriteField(*top, "finalCardSprite", deps);
  if (!sprite) return Failed<FinalCardData>(sprite.error());
  record->finalCardSprite = *sprite;
  for (auto [field, out, most] : {std::tuple{"title", &record->title, kMaxTitleBytes},
                                  std::tuple{"content", &record->content, kMaxCardTextBytes}}) {
    auto v = TextField(*top, field, "", most);
    if (!v) return Failed<FinalCardData>(v.error());
    *out = std::move(*v);
  }
  return record;
}

Result<std::shared_ptr<HotspotData>> ReadHotspotData(const std::string& bytes,
                                                     const DependencyResolver& deps) {
  auto top = ParseRecord(bytes);
  if (!top) return Failed<HotspotData>(top.error());
  auto record = std::make_shared<HotspotData>();
  record->name = deps.AssetKey();
  auto sprite = SpriteField(*top, "hotspotSprite", deps);
  if (!sprite) return Failed<HotspotData>(sprite.error());
  record->hotspotSprite = *sprite;
  for (auto [field, out, most] : {std::tuple{"title", &record->title, kMaxTitleBytes},
                                  std::tuple{"subtitle", &record->subtitle, kMaxSubtitleBytes}}) {
    auto v = TextField(*top, field, "", most);
    if (!v) return Failed<HotspotData>(v.error());
    *out = std::move(*v);
  }
  for (auto [field, out] : {std::pair{"x", &record->x}, std::pair{"z", &record->z},
                            std::pair{"xTrigger", &record->xTrigger}, std::pair{"zTrigger", &record->zTrigger}}) {
    auto v = PositionField(*top, field, "");
    if (!v) return Failed<HotspotData>(v.error());
    *out = *v;
  }
  auto turn = NumberField(*top, "yRotation", "");
  if (!turn) return Failed<HotspotData>(turn.error());
  record->yRotation = *turn;
  auto clip = ClipField(*top, "audioClip", deps);
  if (!clip) return Failed<HotspotData>(clip.error());
  record->audioClip = *clip;
  return record;
}

Result<std::shared_ptr<PlayerData>> ReadPlayerData(const std::string& bytes, const DependencyResolver& deps) {
  auto top = ParseRecord(bytes);
  if (!top) return Failed<PlayerData>(top.error());
  auto record = std::make_shared<PlayerData>();
  record->name = deps.AssetKey();
  auto name = TextField(*top, "playerName", "", kMaxPlayerNameBytes);
  if (!name) return Failed<PlayerData>(name.error());
  record->playerName = std::move(*name);
  auto sprite = SpriteField(*top, "playerImage", deps);
  if (!sprite) return Failed<PlayerData>(sprite.error());
  record->playerImage = *sprite;
  for (auto [field, out] : {std::pair{"x", &record->x}, std::pair{"z", &record->z}}) {
    auto v = PositionField(*top, field, "");
    if (!v) return Failed<PlayerData>(v.error());
    *out = *v;
  }
  return record;
}

Result<std::shared_ptr<Texture>> ReadTextureAsset(const std::string& bytes, const DependencyResolver& deps) {
  return DecodeTextureFile(bytes, deps.RecordFile());
}

Result<std::shared_ptr<Texture>> DecodeTextureFile(const std::string& bytes, std::string_view path,
                                                   const PngLimits& limits) {
  return DecodePng(Bytes(bytes), path, limits);
}

PngLimits ContentPictureLimits(const AssetSettings& settings) {
  PngLimits limits;
  limits.maxWidth = std::min(settings.maxPictureSide, Texture::kMaxSize);
  limits.maxHeight = limits.maxWidth;
  limits.budget = std::make_shared<DecodeBudget>(settings.decodedPictureBudget);
  return limits;
}

AudioLimits ContentAudioLimits(const AssetSettings& settings) {
  AudioLimits limits;
  limits.budget = std::make_shared<DecodeBudget>(settings.decodedAudioBudget);
  return limits;
}

Result<std::shared_ptr<AudioClip>> DecodeAudioFile(const std::string& bytes, std::string_view path,
                                                   const AudioLimits& limits) {
  return DecodeAudio(Bytes(bytes), path, limits);
}

Result<std::shared_ptr<void>> ReadContentRecord(std::string_view typeName, const std::string& bytes,
                                                const DependencyResolver& deps, const ContentLimits& limits) {
  using R = Result<std::shared_ptr<void>>;
  auto erase = [](auto made) -> R {
    if (!made) return R::Fail(made.error());
    return std::shared_ptr<void>(std::move(made.value()));
  };
  if (typeName == kArrowsDataType) return erase(ReadArrowsData(bytes, deps, limits));
  if (typeName == kDistancesDataType) return erase(ReadDistancesData(bytes, deps, limits));
  if (typeName == kFinalCardDataType) return erase(ReadFinalCardData(bytes, deps));
  if (typeName == kHotspotDataType) return erase(ReadHotspotData(bytes, deps));
  if (typeName == kPlayerDataType) return erase(ReadPlayerData(bytes, deps));
  if (typeName == kTextureType) return erase(ReadTextureAsset(bytes, deps));
  return R::Fail("unknown record type " + Quote(typeName) +
                 " (known: ArrowsData, DistancesData, FinalCardData, HotspotData, PlayerData, Texture)");
}

Result<DependencyResolver::Entry> DecodeContentFile(const std::string& bytes, std::string_view path,
                                                    const PngLimits& pictures, const AudioLimits& clips) {
  using R = Result<DependencyResolver::Entry>;
  const std::string ext = LowerExtension(path);
  if (ext == ".png") {
    auto t = DecodeTextureFile(bytes, path, pictures);
    if (!t) return R::Fail(t.error());
    return DependencyResolver::Entry{std::shared_ptr<void>(std::move(t.value())), typeid(Texture)};
  }
  if (ext == ".ogg" || ext == ".wav" || ext == ".flac") {
    auto c = DecodeAudioFile(bytes, path, clips);
    if (!c) return R::Fail(c.error());
    return DependencyResolver::Entry{std::shared_ptr<void>(std::move(c.value())), typeid(AudioClip)};
  }
  return DependencyResolver::Entry{std::make_shared<RawFile>(RawFile{std::string(path), bytes}),
                                   typeid(RawFile)};
}

void RegisterContentReaders(AssetClient& client, const ContentLimits& limits) {
  using Deps = const DependencyResolver&;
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
  // Every picture of the client's content shares one budget, and every clip another.
  const PngLimits pictures = ContentPictureLimits(client.Settings());
  const AudioLimits clips = ContentAudioLimits(client.Settings());
  client.RegisterReader<Texture>(std::string(kTextureType),
                                 std::function<Result<std::shared_ptr<Texture>>(const std::string&, Deps)>(
                                     [pictures](const std::string& bytes, Deps deps) {
                                       return DecodeTextureFile(bytes, deps.RecordFile(), pictures);
                                     }));

  using TextureDecoder =
      std::function<Result<std::shared_ptr<Texture>>(const std::string&, std::string_view)>;
  using ClipDecoder = std::function<Result<std::shared_ptr<AudioClip>>(const std::string&, std::string_view)>;
  client.RegisterFileDecoder<Texture>(
      ".png", TextureDecoder([pictures](const std::string& bytes, std::string_view path) {
        return DecodeTextureFile(bytes, path, pictures);
      }));
  for (const char* ext : {".ogg", ".wav", ".flac"})
    client.RegisterFileDecoder<AudioClip>(ext, ClipDecoder([clips](const std::string& bytes, std::string_view path) {
                                            return DecodeAudioFile(bytes, path, clips);
                                          }));
}

}  // namespace pw
