#pragma once
// The app's built-in resources, looked up by name: materials, textures and audio clips.
//
// A name is only a key into the store's index (data/resources/index.json), never part of a path: the index
// maps each name to a file under the resources folder, and a name that is not a key finds nothing. Names
// that could pass for a path (containing "..", a slash, a backslash, a colon, NUL or another control
// character) are never keys, so they find nothing either. Files are read when a name is first looked up and
// then kept. Resources can also be added in code (tests, generated content).
//
// Index format:
//   {"materials": {"PosterMat": {"shader": "unlit-texture", "color": [1, 1, 1, 1], "texture": null,
//                                "transparent": false}},
//    "textures": {"chime": "pictures/chime.png"},
//    "clips": {"chime": "audio/chime.ogg"}}
// A material's "texture" is the name of a texture of the store (or null); "color" has 3 or 4 numbers
// (alpha 1 when left out); "transparent" defaults to false; "shader" is required. Paths are relative, use
// "/" and stay inside the resources folder.
//
// Main thread only: lookups fill the caches.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/Result.h"
#include "platform/media/AudioClip.h"
#include "platform/media/Color.h"
#include "platform/media/Material.h"
#include "platform/media/Texture.h"

namespace pw {

// What an untyped lookup finds: nothing, or one resource.
using Resource = std::variant<std::monostate, std::shared_ptr<Texture>, std::shared_ptr<Material>,
                              std::shared_ptr<AudioClip>>;

class ResourceStore {
 public:
  static constexpr std::string_view kIndexFileName = "index.json";
  // Files larger than this are refused rather than read.
  static constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

  // An empty store; resources may be added in code.
  ResourceStore() = default;

  // Reads `folder`/index.json. The error names the index file and the entry that is wrong.
  static Result<ResourceStore> Open(const std::filesystem::path& folder);
  // The same from index text already read; `indexName` is used in error texts.
  static Result<ResourceStore> FromIndex(std::string_view indexJson, const std::filesystem::path& folder,
                                         std::string_view indexName = kIndexFileName);

  // Whether a text may be a resource name at all (see above). Lookups of other texts find nothing.
  static bool IsValidName(std::string_view name);

  // Typed lookups: the resource, or null when the name is not a key of that kind or its file cannot be read.
  std::shared_ptr<Texture> FindTexture(std::string_view name);
  std::shared_ptr<Material> FindMaterial(std::string_view name);
  std::shared_ptr<AudioClip> FindClip(std::string_view name);
  // Untyped lookup: the texture of that name if there is one, else the material, else the clip, else nothing.
  Resource Find(std::string_view name);

  // The typed lookups with the reason for a failure ("no texture named ...", or the file and what is wrong).
  Result<std::shared_ptr<Texture>> LoadTexture(std::string_view name);
  Result<std::shared_ptr<Material>> LoadMaterial(std::string_view name);
  Result<std::shared_ptr<AudioClip>> LoadClip(std::string_view name);

  // Adds (or replaces) a resource made in code. Fails for a name that IsValidName refuses or a null pointer.
  Result<void> Add(std::string_view name, std::shared_ptr<Texture> texture);
  Result<void> Add(std::string_view name, std::shared_ptr<Material> material);
  Result<void> Add(std::string_view name, std::shared_ptr<AudioClip> clip);

  bool HasTexture(std::string_view name) const;

 private:
  template <typename T>
  struct FileEntry {
    std::string path;  // relative to the folder, checked when the index was read
    std::optional<Result<std::shared_ptr<T>>> loaded;
  };
  struct MaterialEntry {
    std::string shader;
    Color color = Color::White();
    std::optional<std::string> texture;
    bool transparent = false;
    std::optional<Result<std::shared_ptr<Material>>> loaded;
  };

  Result<std::vector<std::uint8_t>> ReadFile(const std::string& relative) const;

  std::filesystem::path _folder;
  std::map<std::string, FileEntry<Texture>, std::less<>> _textures;
  std::map<std::string, MaterialEntry, std::less<>> _materials;
  std::map<std::string, FileEntry<AudioClip>, std::less<>> _clips;
};

}  // namespace pw
