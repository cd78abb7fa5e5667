// The JSON Schemas in docs/schema/ held against the readers: at every object of each record kind and of the
// catalog, the schema's properties are the keys its reader knows, no more and no fewer; a record with every
// property reads; and each property, left out, is refused exactly when the schema requires it, and of the
// wrong kind is refused always. So a field added to a reader without its schema, or the reverse, fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "content/Readers.h"
#include "platform/assets/Catalog.h"
#include "platform/media/AudioClip.h"
#include "platform/media/Png.h"
#include "tests/support/ContentRoot.h"

namespace pw {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

Json Load(const fs::path& path) {
  std::ifstream in(path);
  return Json::parse(in);
}

const fs::path kSchemas = fs::path(PW_SOURCE_DIR) / "docs" / "schema";

// The schema of the object at `where` ("", "/files/*", "/hotspotSprite"), its references followed.
const Json* SchemaAt(const Json& root, std::string_view where) {
  const Json* at = &root;
  auto follow = [&](const Json* s) {
    while (s->contains("$ref")) {
      const std::string ref = (*s)["$ref"];
      s = &root.at(Json::json_pointer(ref.substr(1)));
    }
    return s;
  };
  at = follow(at);
  for (std::size_t from = 1; from <= where.size();) {
    const std::size_t to = std::min(where.find('/', from), where.size());
    const std::string step(where.substr(from, to - from));
    at = step == "*" ? &(*at)["items"] : &(*at)["properties"][step];
    at = follow(at);
    from = to + 1;
  }
  return at;
}

std::set<std::string> Properties(const Json& schema) {
  std::set<std::string> names;
  for (const auto& [name, _] : schema["properties"].items()) names.insert(name);
  return names;
}

std::set<std::string> Keys(std::span<const std::string_view> keys) {
  return {keys.begin(), keys.end()};
}

// Every object schema of a document, by its place: the object itself, then its object properties and the
// objects its lists hold.
void Objects(const Json& root, const Json& schema, const std::string& where, std::vector<std::string>& out) {
  out.push_back(where);
  for (const auto& [name, property] : schema["properties"].items()) {
    const Json* p = SchemaAt(root, where + "/" + name);
    if (p->value("type", "") == "object") Objects(root, *p, where + "/" + name, out);
    if (p->value("type", "") == "array" && p->contains("items")) {
      const Json* items = SchemaAt(root, where + "/" + name + "/*");
      if (items->value("type", "") == "object") Objects(root, *items, where + "/" + name + "/*", out);
    }
  }
}

// A value of a kind the schema does not allow.
Json WrongKind(const Json& schema) {
  const std::string type = schema.value("type", "");
  if (type == "string" || schema.contains("const") || schema.contains("enum")) return 7;
  return "seven";
}

// The value at `where` in a document, "*" taking a list's first entry.
Json& ValueAt(Json& document, std::string_view where) {
  Json* at = &document;
  for (std::size_t from = 1; from <= where.size();) {
    const std::size_t to = std::min(where.find('/', from), where.size());
    const std::string step(where.substr(from, to - from));
    at = step == "*" ? &(*at)[0] : &(*at)[step];
    from = to + 1;
  }
  return *at;
}

struct Document {
  const char* schema;
  std::vector<json::KnownKeys> known;
  Json sample;  // every property of the schema, each valid
  std::function<Result<void>(const Json&)> read;
};

void HoldAgainstReader(const Document& d) {
  SCOPED_TRACE(d.schema);
  const Json root = Load(kSchemas / d.schema);
  EXPECT_EQ(root.value("$schema", ""), "https://json-schema.org/draft/2020-12/schema");
  std::vector<std::string> objects;
  Objects(root, *SchemaAt(root, ""), "", objects);
  std::set<std::string> places;
  for (const json::KnownKeys& k : d.known) places.insert(std::string(k.where));
  EXPECT_EQ(std::set<std::string>(objects.begin(), objects.end()), places)
      << "the schema's objects are not the ones the reader knows keys of";
  for (const json::KnownKeys& k : d.known) {
    SCOPED_TRACE(std::string(k.where));
    const Json* schema = SchemaAt(root, k.where);
    EXPECT_EQ(Properties(*schema), Keys(k.keys));
    EXPECT_EQ(schema->value("additionalProperties", true), false) << "a misspelt key must show in an editor";
  }
  auto accepted = d.read(d.sample);
  ASSERT_TRUE(accepted) << accepted.error();
  for (const std::string& where : objects) {
    const Json* schema = SchemaAt(root, where);
    const std::set<std::string> required = schema->contains("required")
                                               ? (*schema)["required"].get<std::set<std::string>>()
                                               : std::set<std::string>{};
    for (const std::string& name : Properties(*schema)) {
      SCOPED_TRACE(where + "/" + name);
      Json without = d.sample;
      ASSERT_TRUE(ValueAt(without, where).contains(name)) << "the sample lacks the property";
      ValueAt(without, where).erase(name);
      EXPECT_EQ(d.read(without).ok(), required.count(name) == 0) << "left out";
      Json wrong = d.sample;
      ValueAt(wrong, where)[name] = WrongKind(*SchemaAt(root, where + "/" + name));
      EXPECT_FALSE(d.read(wrong).ok()) << "of the wrong kind";
    }
  }
}

// The pictures and the clip the sample records name.
DependencyResolver Dependencies() {
  std::map<std::string, DependencyResolver::Entry> entries;
  const std::string png = testing::PngBytes(16, 16);
  auto texture = DecodeContentFile(png, "p.png");
  auto clip = DecodeContentFile(testing::WavBytes(), "c.wav");
  if (texture) entries.emplace("p.png", *texture);
  if (clip) entries.emplace("c.wav", *clip);
  return DependencyResolver("key", "record.json", std::move(entries));
}

std::function<Result<void>(const Json&)> Reader(std::string_view type) {
  return [type](const Json& record) -> Result<void> {
    auto read = ReadContentRecord(type, record.dump(), Dependencies());
    if (!read) return Result<void>::Fail(read.error());
    return {};
  };
}

TEST(Schemas, HoldTheKeysTheReadersKnow) {
  const Json sprite = {{"texture", "p.png"}, {"textureRect", {0, 0, 8, 8}}, {"rect", {8, 8}}};
  const std::vector<Document> documents = {
      {"arrows.schema.json",
       RecordKnownKeys(kArrowsDataType),
       {{"arrowDatas", {{{"x", 0}, {"y", 0.05}, {"z", -1}}, {{"x", 0}, {"y", 0.05}, {"z", 0}}}}},
       Reader(kArrowsDataType)},
      {"distances.schema.json",
       RecordKnownKeys(kDistancesDataType),
       {{"distanceDatas", {{{"distance", 16.5}, {"x", 1}, {"y", 0}, {"z", 2}, {"yRotation", 30}}}}},
       Reader(kDistancesDataType)},
      {"finalcard.schema.json",
       RecordKnownKeys(kFinalCardDataType),
       {{"finalCardSprite", sprite}, {"title", "Full time"}, {"content", "2 : 1"}},
       Reader(kFinalCardDataType)},
      {"hotspot.schema.json",
       RecordKnownKeys(kHotspotDataType),
       {{"hotspotSprite", sprite},
        {"title", "A goal"},
        {"subtitle", "It went in."},
        {"narration", "It went in!"},
        {"lang", "en-gb"},
        {"x", 1},
        {"z", 2},
        {"xTrigger", 1},
        {"zTrigger", 1},
        {"yRotation", 90},
        {"audioClip", "c.wav"}},
       Reader(kHotspotDataType)},
      {"player.schema.json",
       RecordKnownKeys(kPlayerDataType),
       {{"playerName", "R. Keller"}, {"playerImage", sprite}, {"x", -1}, {"z", 2}},
       Reader(kPlayerDataType)},
      {"catalog.schema.json",
       Catalog::KnownKeys(),
       {{"format", "pitchwalk-catalog/1"},
        {"files", {{{"path", "m0/arrows.json"}, {"size", 10}, {"sha256", std::string(64, 'a')}}}},
        {"assets",
         {{{"key", "m0arrow"},
           {"labels", {"m0"}},
           {"type", "ArrowsData"},
           {"file", "m0/arrows.json"},
           {"dependencies", Json::array()}}}}},
       [](const Json& catalog) -> Result<void> {
         auto parsed = Catalog::Parse(catalog.dump());
         if (!parsed) return Result<void>::Fail(parsed.error());
         for (const CatalogAsset& a : parsed->Assets())
           if (!a.refusal.empty()) return Result<void>::Fail(a.refusal);
         return {};
       }},
  };
  for (const Document& d : documents) HoldAgainstReader(d);
}

}  // namespace
}  // namespace pw
