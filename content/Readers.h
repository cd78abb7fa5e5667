#pragma once
// How match content becomes records: the readers that turn a record file (JSON) into ArrowsData,
// DistancesData, FinalCardData, HotspotData and PlayerData, and the decoders that turn the pictures and clips
// they depend on into textures and audio clips. RegisterContentReaders hands all of them to an asset client;
// the content validator calls the same functions directly.
//
// Readers and decoders run on the asset client's worker threads: they touch nothing shared. An error text
// names where the fault stands, the field and what is wrong with it ("line 4, column 7: arrowDatas[3]: \"z\"
// is missing"); the asset client puts the asset's key and record file in front of it. A record file is parsed
// as every content file is (a byte-order mark skipped, a key given twice in one object refused).
//
// Record JSON (UTF-8, field names exactly as below; numbers are JSON numbers, texts JSON strings):
//   ArrowsData     {"arrowDatas": [{"x": 1.5, "y": 0.05, "z": -3.0}, ...]}
//   DistancesData  {"distanceDatas": [{"distance": 16.5, "x": 10, "y": 0, "z": 20, "yRotation": 30}, ...]}
//   FinalCardData  {"finalCardSprite": SPRITE, "title": "...", "content": "..."}
//   HotspotData    {"hotspotSprite": SPRITE, "title": "...", "subtitle": "...", "x": 2, "z": 8, "xTrigger":
//   2,
//                   "zTrigger": 5, "yRotation": 180, "audioClip": "m0/hotspot-1.ogg"}
//   PlayerData     {"playerName": "...", "playerImage": SPRITE, "x": -3, "z": 12}
//   SPRITE         {"texture": "m0/players.png", "textureRect": [x, y, w, h], "rect": [w, h]}
// A sprite's texture and a hotspot's clip must be dependencies of the asset. textureRect (pixels, origin at
// the texture's bottom-left corner) defaults to the whole texture and must lie inside it; rect defaults to
// the size of textureRect. A "Texture" asset is a PNG record file read as a texture.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/Records.h"
#include "platform/assets/AssetClient.h"
#include "platform/core/Result.h"
#include "platform/json/TextRemark.h"
#include "platform/media/AudioClip.h"
#include "platform/media/AudioCodec.h"
#include "platform/media/Png.h"
#include "platform/media/Sprite.h"
#include "platform/media/Texture.h"

namespace pw {

// The longest text each field may hold, in characters (code points: a letter with a combining mark is two);
// a longer one refuses the record. The panels show what fits of them and end a cut text with an ellipsis. A
// path is bounded in bytes; so is a whole record file.
inline constexpr std::size_t kMaxTitleCharacters = 120;      // a hotspot's or the final card's title
inline constexpr std::size_t kMaxSubtitleCharacters = 600;   // a hotspot's subtitle
inline constexpr std::size_t kMaxCardTextCharacters = 1200;  // the final card's content
inline constexpr std::size_t kMaxPlayerNameCharacters = 80;  // a player's name
inline constexpr std::size_t kMaxPathTextBytes = 1024;       // a picture's or a clip's path
inline constexpr std::size_t kMaxLangBytes = 40;             // a hotspot's language name, for its narration

// How many entries a record's lists may hold; a record with more is refused before any entry is read. The
// loads and `content validate` read with the same limits. A path's points and the labels each become objects
// of the field, with a trigger volume or a text, for as long as the match runs.
struct ContentLimits {
  std::size_t maxPathPoints = 5000;      // an ArrowsData's arrowDatas
  std::size_t maxDistanceLabels = 1000;  // a DistancesData's distanceDatas
};

// Record type names as the catalog writes them.
inline constexpr std::string_view kArrowsDataType = "ArrowsData";
inline constexpr std::string_view kDistancesDataType = "DistancesData";
inline constexpr std::string_view kFinalCardDataType = "FinalCardData";
inline constexpr std::string_view kHotspotDataType = "HotspotData";
inline constexpr std::string_view kPlayerDataType = "PlayerData";
inline constexpr std::string_view kTextureType = "Texture";
inline constexpr std::string_view kFontType = "Font";
inline constexpr std::string_view kWordsType = "Words";
// Every type a content reader is registered for, in the order error texts list them.
inline constexpr std::string_view kContentTypes[] = {kArrowsDataType,  kDistancesDataType, kFinalCardDataType,
                                                     kHotspotDataType, kPlayerDataType,    kTextureType,
                                                     kFontType,        kWordsType};

// What reading a record says beyond its value, for the content validator: where its refusal stands, and the
// keys it does not know (a misspelt optional key is passed over by the readers), each with the JSON Pointer
// of its value ("/playerImage/texturerect") and its line and column.
using RecordNote = json::TextRemark;
struct RecordReport {
  std::optional<RecordNote> fault;
  std::vector<RecordNote> warnings;
};

// Each record's name is its asset key (deps.AssetKey()), so its text form in log lines says which asset it
// is. Every position a record holds lies within the room's bound (kMaxRoomCoordinate, field units).
Result<std::shared_ptr<ArrowsData>> ReadArrowsData(const std::string& bytes, const DependencyResolver& deps,
                                                   const ContentLimits& limits = {});
Result<std::shared_ptr<DistancesData>> ReadDistancesData(const std::string& bytes,
                                                         const DependencyResolver& deps,
                                                         const ContentLimits& limits = {});
Result<std::shared_ptr<FinalCardData>> ReadFinalCardData(const std::string& bytes,
                                                         const DependencyResolver& deps);
Result<std::shared_ptr<HotspotData>> ReadHotspotData(const std::string& bytes,
                                                     const DependencyResolver& deps);
Result<std::shared_ptr<PlayerData>> ReadPlayerData(const std::string& bytes, const DependencyResolver& deps);
// A font file (TrueType, OpenType or a collection of them): checked to be one, not parsed (the text engine does).
Result<std::shared_ptr<FontData>> ReadFontAsset(const std::string& bytes, const DependencyResolver& deps);
// A word list (UTF-8, one Thai word a line), read whole: a fault names its line.
Result<std::shared_ptr<WordsData>> ReadWordsAsset(const std::string& bytes, const DependencyResolver& deps,
                                                  RecordReport* report = nullptr);

// Dependency decoders: ".png" to a readable Texture named by its path; ".ogg", ".wav", ".flac" to an
// AudioClip.
// limits: the picture size limit and the decoded-picture budget (ContentPictureLimits), the clip limits and
// the decoded-audio budget (ContentAudioLimits).
Result<std::shared_ptr<Texture>> DecodeTextureFile(const std::string& bytes, std::string_view path,
                                                   const PngLimits& limits = {});
Result<std::shared_ptr<AudioClip>> DecodeAudioFile(const std::string& bytes, std::string_view path,
                                                   const AudioLimits& limits = {});

// The keys each object of a record type may hold, as its reader knows them (every other is noted as unknown);
// empty for a type that is no JSON record.
std::vector<json::KnownKeys> RecordKnownKeys(std::string_view typeName);

// The readers by type name, type-erased as the asset client keeps them; an error for an unknown type. Lists
// are read within limits; a "Texture" record is decoded within pictures (ContentPictureLimits), as the
// client's reader does. report, when given, receives where a refusal stands and the keys the record does
// not know.
Result<std::shared_ptr<void>> ReadContentRecord(std::string_view typeName, const std::string& bytes,
                                                const DependencyResolver& deps,
                                                const ContentLimits& limits = {},
                                                const PngLimits& pictures = {},
                                                RecordReport* report = nullptr);
// Whether a dependency's extension has a decoder (".png", ".ogg", ".wav", ".flac"); any other arrives as a
// RawFile, which no reader looks into.
bool IsDecodedFile(std::string_view path);
// Whether a dependency's extension is a clip's (".ogg", ".wav", ".flac").
bool IsClipFile(std::string_view path);
// A dependency decoded as the asset client would: a Texture, an AudioClip, or a RawFile when its extension
// has no decoder.
Result<DependencyResolver::Entry> DecodeContentFile(const std::string& bytes, std::string_view path,
                                                    const PngLimits& pictures = {},
                                                    const AudioLimits& clips = {});

// A match's picture limits from the client's settings: each side at most maxPictureSide pixels, and a new
// budget of decodedPictureBudget bytes shared by every picture decoded with them.
PngLimits ContentPictureLimits(const AssetSettings& settings);
// A match's clip limits: the decoder's own, and a new budget of decodedAudioBudget bytes shared by every clip
// decoded with them.
AudioLimits ContentAudioLimits(const AssetSettings& settings);

// Registers the six readers and the four decoders with the client. Call before the first load.
void RegisterContentReaders(AssetClient& client, const ContentLimits& limits = {});

}  // namespace pw
