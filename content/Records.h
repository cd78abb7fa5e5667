#pragma once
// The records that describe one match's content, as the asset-delivery service delivers them, and their
// derived values. A record at authored (x, z) stands at field-space (x, h, -z); an authored heading of r
// degrees is a turn of 360 - r degrees about the vertical axis.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace pw {

class Sprite;
class AudioClip;
class WordList;

// One point of the arrow path.
struct ArrowData {
  float x = 0.0f;
  float y = 0.0f;  // height of the arrow marker above the field plane
  float z = 0.0f;

  float GetZ() const { return -z; }
  float GetY() const { return 0.0f; }  // always 0, whatever y holds: the marker alone uses y
};

// Every data asset carries the name it was delivered under, for its text form in log lines.
struct DataAsset {
  std::string name;
  virtual ~DataAsset() = default;
  virtual const char* TypeName() const = 0;
  std::string ToString() const { return name + " (" + TypeName() + ")"; }
};

struct ArrowsData : DataAsset {
  std::vector<ArrowData>
      arrowDatas;  // walking order: [0] the start, [2] the starting trigger, last the final mark
  const char* TypeName() const override { return "ArrowsData"; }
};

// One distance label. Its fields are the record's own; others read the derived values.
class DistanceData {
 public:
  DistanceData() = default;
  DistanceData(float distance, float x, float y, float z, float yRotation)
      : _distance(distance), _x(x), _y(y), _z(z), _yRotation(yRotation) {}

  Vec3 getLocalPosition() const { return {_x, 0.0f, -_z}; }  // labels stand at height 0
  Vec3 getLocalRotation() const { return {0.0f, 360.0f - _yRotation, 0.0f}; }
  std::string getDistance() const;             // "16.5m" (16,5m with a decimal comma)
  float AuthoredHeight() const { return _y; }  // read and kept, though labels stand at height 0

 private:
  float _distance = 0.0f;
  float _x = 0.0f;
  [[maybe_unused]] float _y = 0.0f;  // authored height; not used
  float _z = 0.0f;
  float _yRotation = 0.0f;
};

struct DistancesData : DataAsset {
  std::vector<DistanceData> distanceDatas;
  const char* TypeName() const override { return "DistancesData"; }
};

struct FinalCardData : DataAsset {
  std::shared_ptr<Sprite> finalCardSprite;
  std::string title;
  std::string content;
  const char* TypeName() const override { return "FinalCardData"; }
};

struct HotspotData : DataAsset {
  std::shared_ptr<Sprite> hotspotSprite;
  std::string title;
  std::string subtitle;
  float x = 0.0f;
  float z = 0.0f;
  float xTrigger = 0.0f;
  float zTrigger = 0.0f;
  float yRotation = 0.0f;
  std::shared_ptr<AudioClip> audioClip;
  const char* TypeName() const override { return "HotspotData"; }

  float GetZ() const { return -z; }
  float GetXTrigger() const { return xTrigger; }
  float GetZTrigger() const { return -zTrigger; }
};

struct PlayerData : DataAsset {
  std::string playerName;
  std::shared_ptr<Sprite> playerImage;
  float x = 0.0f;
  float z = 0.0f;
  const char* TypeName() const override { return "PlayerData"; }

  float GetZ() const { return -z; }
};

// A font that came with the match (a subset of a face, cut to the characters of the match's texts): its file's
// path in the content root and its bytes, which the text engine reads.
struct FontData {
  std::string file;
  std::string bytes;
};

// The words of a dictionary that the match's Thai texts hold, which the text engine breaks Thai lines between
// where the system has no dictionary (the browser): its file's path in the content root and the words.
struct WordsData {
  std::string file;
  std::shared_ptr<const WordList> words;
};

// Field-space position of an authored (x, z) at height h, and the turn of an authored heading.
inline Vec3 FieldPoint(float x, float h, float z) {
  return {x, h, -z};
}
inline float FieldHeading(float authoredDegrees) {
  return 360.0f - authoredDegrees;
}

}  // namespace pw
