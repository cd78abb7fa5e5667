/*
 * Builds small content folders on disk for tests and drives an asset client against them. The
 * builder writes content files at once but gathers their catalog entries as JSON text in memory,
 * so nothing is listed on disk until Write puts out catalog.json. A note goes through the same
 * calls as other content: its record is written and listed as a file, then named by an asset whose
 * dependencies include the picture. The reader registered here turns that record back into an
 * object, and Pump runs the client until an operation ends.
 */
#include "tests/platform/assets/TestContent.h"

#include <simdjson.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "platform/assets/Sha256.h"

namespace pw::test {
namespace fs = std::filesystem;

namespace {

// Escapes quotes and backslashes and nothing else, so a string with a newline or another control
// character does not come out as valid JSON.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + JsonString(items[i]);
  return out + "]";
}

// Creates missing parent folders first, because opening a stream does not. Truncation matters when
// a shorter text replaces a longer one: no old tail is left behind.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string,
  // and _path is taken from it only after the call.
  std::string pattern = (fs::temp_directory_path() / "pw-assets-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  _path = pattern;
}

TempDir::~TempDir() {
  // The error_code form reports failure without throwing, which a destructor needs: an exception
  // escaping here would end the test program.
  std::error_code ec;
  fs::remove_all(_path, ec);
}

// Size and digest come from the bytes passed in, not from the disk, so the entry describes the
// intended content even if the file is changed later.
ContentBuilder& ContentBuilder::File(const std::string& path, const std::string& bytes) {
  WriteBytes(_root / path, bytes);
  return ListedFile(path, bytes.size(), Sha(bytes));
}

ContentBuilder& ContentBuilder::ListedFile(const std::string& path, uint64_t size,
                                           const std::string& sha256) {
  _files.push_back("{\"path\": " + JsonString(path) + ", \"size\": " + std::to_string(size) +
                   ", \"sha256\": " + JsonString(sha256) + "}");
  return *this;
}

ContentBuilder& ContentBuilder::Asset(const std::string& key, const std::vector<std::string>& labels,
                                      const std::string& type, const std::string& file,
                                      const std::vector<std::string>& dependencies) {
  _assets.push_back("{\"key\": " + JsonString(key) + ", \"labels\": " + JsonList(labels) +
                    ", \"type\": " + JsonString(type) + ", \"file\": " + JsonString(file) +
                    ", \"dependencies\": " + JsonList(dependencies) + "}");
  return *this;
}

ContentBuilder& ContentBuilder::Note(const std::string& key, const std::vector<std::string>& labels,
                                     const std::string& text, const std::string& picture) {
  // The count of assets so far names the record, so the first entry gives notes/0.json. Each note
  // adds an asset at the end, which keeps the next note's name different.
  std::string file = "notes/" + std::to_string(_assets.size()) + ".json";
  std::string body = "{\"text\": " + JsonString(text);
  if (!picture.empty()) body += ", \"picture\": " + JsonString(picture);
  File(file, body + "}");
  std::vector<std::string> deps;
  // The picture's path goes into the dependency list as well as the record, since the reader looks
  // it up through its resolver. The picture file itself must be added separately.
  if (!picture.empty()) deps.push_back(picture);
  return Asset(key, labels, "Note", file, deps);
}

// Joins the entries with commas and none after the last, as JSON requires. The builder is left
// unchanged, so more entries can be added and the whole catalog written again.
void ContentBuilder::Write() const {
  std::string json = "{\n  \"format\": \"pitchwalk-catalog/1\",\n  \"files\": [\n";
  for (size_t i = 0; i < _files.size(); ++i)
    json += "    " + _files[i] + (i + 1 < _files.size() ? ",\n" : "\n");
  json += "  ],\n  \"assets\": [\n";
  for (size_t i = 0; i < _assets.size(); ++i)
    json += "    " + _assets[i] + (i + 1 < _assets.size() ? ",\n" : "\n");
  json += "  ]\n}\n";
  WriteBytes(_root / "catalog.json", json);
}

void ContentBuilder::Tamper(const std::string& path, const std::string& bytes) const {
  WriteBytes(_root / path, bytes);
}

void RegisterNote(AssetClient& client) {
  client.RegisterReader<Note>(
      "Note", [](const std::string& bytes, const DependencyResolver& deps) -> Result<std::shared_ptr<Note>> {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (auto err = parser.parse(bytes).get(root); err != simdjson::SUCCESS)
          return Result<std::shared_ptr<Note>>::Fail(std::string("not valid JSON (") +
                                                     simdjson::error_message(err) + ")");
        auto note = std::make_shared<Note>();
        std::string_view text;
        if (root["text"].get_string().get(text) != simdjson::SUCCESS)
          return Result<std::shared_ptr<Note>>::Fail("\"text\" must be a string");
        // The view points into memory owned by the parser, which goes away when the reader
        // returns, so the note keeps its own copy.
        note->text = std::string(text);
        std::string_view picture;
        // A missing picture and one that is not a string both leave the pointer null. Once a path
        // is named, failing to resolve it fails the whole note.
        if (root["picture"].get_string().get(picture) == simdjson::SUCCESS) {
          auto raw = deps.Get<RawFile>(picture);
          if (!raw) return Result<std::shared_ptr<Note>>::Fail("\"picture\": " + raw.error());
          note->picture = *raw;
        }
        return note;
      });
}

// Running out of time is not reported: the caller has to check the operation afterwards. An
// operation that is already done gives 0 frames and no call to onFrame. The deadline is tested
// between frames, so a slow frame can run past it.
int Pump(AssetClient& client, const AssetOperation& operation, const std::function<void()>& onFrame,
         std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int frames = 0;
  while (!operation.IsDone() && std::chrono::steady_clock::now() < deadline) {
    client.WaitForWork(std::chrono::milliseconds(200));
    client.DrainCompletions();
    ++frames;
    if (onFrame) onFrame();
  }
  return frames;
}

std::string Sha(const std::string& bytes) {
  return Sha256Hex(bytes);
}

// The same size and seed give the same bytes, and a shorter result is the beginning of a longer
// one. Unsigned arithmetic wraps by definition, and going through unsigned char keeps the result
// the same whether or not char is signed.
std::string Bytes(size_t size, char seed) {
  std::string out(size, '\0');
  uint32_t x = static_cast<unsigned char>(seed) * 2654435761u + 1;
  for (auto& c : out) {
    x = x * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of this kind of generator repeat after very short
    // cycles.
    c = static_cast<char>(x >> 24);
  }
  return out;
}

std::vector<std::string> ListFiles(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // A folder that does not exist counts as empty instead of making the iterator throw.
  if (!fs::exists(dir, ec)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), dir).string());
  }
  // Directory iteration has no defined order; sorting lets tests compare the list with a fixed
  // one.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace pw::test
