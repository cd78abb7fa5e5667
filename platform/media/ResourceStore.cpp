/*
 * Builds three maps from resource name to entry out of a JSON index, and loads the resource behind
 * an entry the first time it is asked for. Open reads the index and FromIndex checks it, stopping
 * at the first wrong entry, so paths from an index have passed IsSafeRelativePath before ReadFile
 * sees them. LoadTexture and LoadClip go through ReadFile and a decoder; LoadMaterial builds on
 * LoadTexture. Each keeps its outcome, good or bad, in the entry's loaded field, which Add fills
 * directly. The Find methods call the Load methods and drop the reason for a failure.
 */
#include "platform/media/ResourceStore.h"

#include <simdjson.h>

#include <cmath>
#include <fstream>
#include <system_error>

#include "platform/core/FileRead.h"
#include "platform/json/JsonFields.h"
#include "platform/media/AudioCodec.h"
#include "platform/media/Png.h"

namespace pw {

namespace {

// A relative path inside the folder: no root, no drive, no backslash, no "..", no empty or "." parts.
bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.size() > 1024 || path.front() == '/') return false;
  for (char c : path) {
    // The cast matters where char is signed: without it the bytes of a non-ASCII UTF-8 character
    // would be negative, count as below 0x20 and be refused.
    if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  std::size_t start = 0;
  // The test is <= so that a trailing slash is caught. For "a/b/" the last round starts at 4, the
  // path's size, finds an empty part and refuses it; for "a/b" start ends at 4, past the size of
  // 3, and the loop stops.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool ResourceStore::IsValidName(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  // Refuses two dots in a row anywhere, so "a..b" is no name either, while "a.b" is.
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

namespace {
// The one limit for both the index and the resource files.
constexpr FileLimit kResourceFileLimit{ResourceStore::kMaxFileBytes, "the resource file limit"};
}  // namespace

Result<ResourceStore> ResourceStore::Open(const std::filesystem::path& folder) {
  const std::filesystem::path indexPath = folder / kIndexFileName;
  auto text = ReadWholeFile(indexPath.string(), kResourceFileLimit);
  if (!text) return Error{"resource index " + text.error()};
  return FromIndex(*text, folder, indexPath.string());
}

Result<ResourceStore> ResourceStore::FromIndex(std::string_view indexJson,
                                               const std::filesystem::path& folder,
                                               std::string_view indexName) {
  const std::string where = "resource index " + std::string(indexName);
  // Returns a bare Error, which converts to the Result<void> of readFiles as well as to the
  // Result<ResourceStore> of this method.
  auto fail = [&](const std::string& what) { return Error{where + ": " + what}; };

  // The parser owns the parsed document, and the elements and string_views below only point into
  // it. Whatever the store keeps is therefore copied into a std::string first.
  simdjson::dom::parser parser;
  // simdjson reads in blocks past the end of the text, so it needs a copy with padding behind it.
  simdjson::padded_string padded(indexJson);
  simdjson::dom::element root;
  if (auto err = parser.parse(padded).get(root); err)
    return fail(std::string("not valid JSON: ") + error_message(err));
  simdjson::dom::object top;
  if (root.get(top)) return fail("the top level must be an object");

  ResourceStore store;
  store._folder = folder;

  // One section of name → path entries ("textures" or "clips").
  auto readFiles = [&](std::string_view section, simdjson::dom::element value, auto& into) -> Result<void> {
    simdjson::dom::object object;
    if (value.get(object)) return fail("\"" + std::string(section) + "\" must be an object");
    for (auto field : object) {
      const std::string key(field.key);
      const std::string at = std::string(section) + "." + key;
      if (!IsValidName(key)) return fail("\"" + at + "\": not a valid resource name");
      std::string_view path;
      if (field.value.get(path)) {
        return fail("\"" + at + "\" must be a text (a file path), not " + json::KindOf(field.value));
      }
      if (!IsSafeRelativePath(path)) {
        return fail("\"" + at + "\": path \"" + std::string(path) +
                    "\" must be relative and stay inside the folder");
      }
      // simdjson hands out repeated keys one by one, so a duplicate shows up here. Since into is
      // the store's own map, a name repeated in a second section of the same kind is caught too.
      if (into.count(key)) return fail("\"" + at + "\" appears twice");
      // Only the path is noted; loaded stays empty until the first lookup, so a file that does not
      // exist is no error at this point.
      into[key].path = std::string(path);
    }
    return {};
  };

  simdjson::dom::element materials;
  bool hasMaterials = false;
  for (auto field : top) {
    if (field.key == "textures") {
      if (auto r = readFiles("textures", field.value, store._textures); !r) return Error{r.error()};
    } else if (field.key == "clips") {
      if (auto r = readFiles("clips", field.value, store._clips); !r) return Error{r.error()};
    } else if (field.key == "materials") {
      // Put off until the loop is done, because a material may name a texture and "textures" may
      // come later in the index.
      materials = field.value;
      hasMaterials = true;
    } else {
      return fail("unknown key \"" + std::string(field.key) + "\"");
    }
  }

  if (hasMaterials) {
    simdjson::dom::object object;
    if (materials.get(object)) return fail("\"materials\" must be an object");
    for (auto field : object) {
      const std::string key(field.key);
      const std::string at = "materials." + key;
      if (!IsValidName(key)) return fail("\"" + at + "\": not a valid resource name");
      if (store._materials.count(key)) return fail("\"" + at + "\" appears twice");
      simdjson::dom::object m;
      if (field.value.get(m)) return fail("\"" + at + "\" must be an object");
      MaterialEntry entry;
      bool hasShader = false;
      for (auto prop : m) {
        const std::string propAt = at + "." + std::string(prop.key);
        if (prop.key == "shader") {
          std::string_view shader;
          if (prop.value.get(shader) || shader.empty())
            return fail("\"" + propAt + "\" must be a non-empty text");
          entry.shader = std::string(shader);
          hasShader = true;
        } else if (prop.key == "color") {
          simdjson::dom::array array;
          // The order counts: array is filled only when get succeeds, and only then may its size
          // be asked. The size check also keeps i inside the four channels below.
          if (prop.value.get(array) || (array.size() != 3 && array.size() != 4)) {
            return fail("\"" + propAt + "\" must be an array of 3 or 4 numbers");
          }
          // The fourth channel starts at 1, so [1, 0.5, 0] becomes (1, 0.5, 0, 1).
          float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
          std::size_t i = 0;
          for (auto v : array) {
            double d = 0.0;
            if (v.get(d) || !std::isfinite(d))
              return fail("\"" + propAt + "\" must be an array of 3 or 4 numbers");
            channels[i++] = static_cast<float>(d);
          }
          entry.color = Color(channels[0], channels[1], channels[2], channels[3]);
        } else if (prop.key == "texture") {
          // Null means the same as leaving the key out: entry.texture stays unset.
          if (prop.value.is_null()) continue;
          std::string_view texture;
          if (prop.value.get(texture) || !IsValidName(texture)) {
            return fail("\"" + propAt + "\" must be a texture name or null");
          }
          entry.texture = std::string(texture);
        } else if (prop.key == "transparent") {
          bool transparent = false;
          if (prop.value.get(transparent)) return fail("\"" + propAt + "\" must be true or false");
          entry.transparent = transparent;
        } else {
          return fail("unknown key \"" + propAt + "\"");
        }
      }
      if (!hasShader) return fail("\"" + at + "\" has no \"shader\"");
      // Checks only that the index has the name; whether the picture can be read turns out in
      // LoadMaterial.
      if (entry.texture && !store._textures.count(*entry.texture)) {
        return fail("\"" + at + ".texture\": no texture named \"" + *entry.texture + "\" in \"textures\"");
      }
      store._materials.emplace(key, std::move(entry));
    }
  }
  return store;
}

Result<std::vector<std::uint8_t>> ResourceStore::ReadFile(const std::string& relative) const {
  const std::filesystem::path path = _folder / relative;
  const std::string shown = path.string();
  std::error_code ec;
  // The index's paths are checked to be plain relative paths; a link must not lead outside the folder either.
  const auto base = std::filesystem::weakly_canonical(_folder, ec);
  // Both paths have their links resolved before they are compared, so a link inside the folder is
  // judged by where it leads.
  const auto real = std::filesystem::weakly_canonical(path, ec);
  if (ec) return Error{"file " + shown + ": " + ec.message()};
  // With the folder /res, the file /res/pic/a.png gives "pic/a.png", and /res2/a.png gives
  // "../res2/a.png", which is refused. Comparing whole path parts is what tells /res2 from /res; a
  // comparison of string beginnings would not. The result is empty when no relative path exists,
  // as between two drives.
  auto rel = real.lexically_relative(base);
  if (rel.empty() || *rel.begin() == "..")
    return Error{"file " + shown + ": lies outside the resources folder"};
  // weakly_canonical accepts a path whose last parts do not exist, so this has to be asked
  // separately.
  if (!std::filesystem::exists(real, ec)) return Error{"file " + shown + ": not found"};
  // Opens the resolved path, the one that was just compared with the folder.
  auto text = ReadWholeFile(real.string(), kResourceFileLimit);
  if (!text) return Error{"file " + text.error()};
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

Result<std::shared_ptr<Texture>> ResourceStore::LoadTexture(std::string_view name) {
  // The map's std::less<> lets it search by string_view without building a std::string.
  auto it = IsValidName(name) ? _textures.find(name) : _textures.end();
  if (it == _textures.end()) return Error{"no texture named \"" + std::string(name) + "\""};
  auto& entry = it->second;
  // A failure is kept like a success: a file that could not be read is not tried again, even if it
  // appears later. Add with the same name replaces the kept outcome.
  if (!entry.loaded) {
    auto bytes = ReadFile(entry.path);
    if (!bytes) {
      entry.loaded = Error{"texture \"" + it->first + "\": " + bytes.error()};
    } else {
      auto decoded = DecodePng(*bytes, it->first);
      entry.loaded = decoded ? std::move(decoded)
                             : Result<std::shared_ptr<Texture>>(Error{"texture \"" + it->first + "\" (" +
                                                                      entry.path + "): " + decoded.error()});
    }
  }
  // Copies the shared pointer, so callers asking for the same name share one Texture, and a change
  // made by one is seen by the others.
  return *entry.loaded;
}

Result<std::shared_ptr<AudioClip>> ResourceStore::LoadClip(std::string_view name) {
  auto it = IsValidName(name) ? _clips.find(name) : _clips.end();
  if (it == _clips.end()) return Error{"no audio clip named \"" + std::string(name) + "\""};
  auto& entry = it->second;
  // Works as in LoadTexture, failures included.
  if (!entry.loaded) {
    auto bytes = ReadFile(entry.path);
    if (!bytes) {
      entry.loaded = Error{"audio clip \"" + it->first + "\": " + bytes.error()};
    } else {
      auto decoded = DecodeAudio(*bytes, it->first);
      entry.loaded = decoded
                         ? std::move(decoded)
                         : Result<std::shared_ptr<AudioClip>>(Error{"audio clip \"" + it->first + "\" (" +
                                                                    entry.path + "): " + decoded.error()});
    }
  }
  return *entry.loaded;
}

Result<std::shared_ptr<Material>> ResourceStore::LoadMaterial(std::string_view name) {
  auto it = IsValidName(name) ? _materials.find(name) : _materials.end();
  if (it == _materials.end()) return Error{"no material named \"" + std::string(name) + "\""};
  auto& entry = it->second;
  if (!entry.loaded) {
    auto material = std::make_shared<Material>(it->first, entry.shader);
    material->SetColor(entry.color);
    material->SetTransparent(entry.transparent);
    if (entry.texture) {
      // Goes through the texture's own cache, so materials naming the same texture share it and
      // its file is read once.
      auto texture = LoadTexture(*entry.texture);
      if (!texture) {
        // The reasons nest, as in: material "a": texture "b": file ... The failure stays with the
        // material, so adding a working texture "b" afterwards does not mend a material that has
        // already failed.
        entry.loaded = Error{"material \"" + it->first + "\": " + texture.error()};
        return *entry.loaded;
      }
      material->SetMainTexture(*texture);
    }
    entry.loaded = std::move(material);
  }
  return *entry.loaded;
}

std::shared_ptr<Texture> ResourceStore::FindTexture(std::string_view name) {
  auto r = LoadTexture(name);
  return r ? *r : nullptr;
}

std::shared_ptr<Material> ResourceStore::FindMaterial(std::string_view name) {
  auto r = LoadMaterial(name);
  return r ? *r : nullptr;
}

std::shared_ptr<AudioClip> ResourceStore::FindClip(std::string_view name) {
  auto r = LoadClip(name);
  return r ? *r : nullptr;
}

Resource ResourceStore::Find(std::string_view name) {
  // A texture whose file cannot be loaded counts as not found, and the search goes on with the
  // materials. The kinds have separate maps, so one name may exist in each of them.
  if (auto texture = FindTexture(name)) return texture;
  if (auto material = FindMaterial(name)) return material;
  if (auto clip = FindClip(name)) return clip;
  return std::monostate{};
}

Result<void> ResourceStore::Add(std::string_view name, std::shared_ptr<Texture> texture) {
  if (!IsValidName(name))
    return Error{"resource store: \"" + std::string(name) + "\" is not a valid resource name"};
  if (!texture) return Error{"resource store: no texture given for \"" + std::string(name) + "\""};
  auto& entry = _textures[std::string(name)];
  entry.path.clear();
  // With loaded set, LoadTexture never gets to reading a file, so the entry needs no path.
  // Materials already loaded are not rebuilt when a texture is replaced.
  entry.loaded = std::move(texture);
  return {};
}

Result<void> ResourceStore::Add(std::string_view name, std::shared_ptr<Material> material) {
  if (!IsValidName(name))
    return Error{"resource store: \"" + std::string(name) + "\" is not a valid resource name"};
  if (!material) return Error{"resource store: no material given for \"" + std::string(name) + "\""};
  auto& entry = _materials[std::string(name)];
  // Resets the whole entry, so that no shader, color or texture name from the index stays beside
  // the material given here.
  entry = MaterialEntry{};
  entry.loaded = std::move(material);
  return {};
}

Result<void> ResourceStore::Add(std::string_view name, std::shared_ptr<AudioClip> clip) {
  if (!IsValidName(name))
    return Error{"resource store: \"" + std::string(name) + "\" is not a valid resource name"};
  if (!clip) return Error{"resource store: no audio clip given for \"" + std::string(name) + "\""};
  auto& entry = _clips[std::string(name)];
  entry.path.clear();
  entry.loaded = std::move(clip);
  return {};
}

bool ResourceStore::HasTexture(std::string_view name) const {
  // Asks the map alone and reads no file, so true does not promise that LoadTexture succeeds.
  return IsValidName(name) && _textures.find(name) != _textures.end();
}

}  // namespace pw
