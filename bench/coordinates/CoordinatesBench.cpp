// Reading a coordinate file of 100 000 path points (plus image items and hotspots) into Root: our mapper
// over simdjson, and the same records filled through the same field tables from nlohmann::json and RapidJSON
// documents, so the comparison is of the parsers and their document walks. Throughput in MB/s of JSON text.
//
// The program reads its coordinate file once, in a fresh process, where every page the parse touches is new
// to it: the BM_FirstParse rows run each repetition in a process of its own (this program again, with
// --first-parse READER FILE), which reads the file and times one parse as the program does it.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>

#include "bench/support/BenchMain.h"
#include "coordinates/CoordinateFile.h"
#include "platform/core/FileRead.h"

namespace pw {
namespace {

// The count is used both to write the file and to check the result in Report and the first-parse
// readers, so changing it here keeps them in step. Entries written or mapped elsewhere than the
// path list do not count towards it.
constexpr int kPathPoints = 100000;
constexpr int kImageItems = 60;
constexpr int kHotspots = 12;

// The text always has six decimals and no exponent, so 0.5 becomes "0.500000". The largest values
// written here, such as 359.999999, take ten characters, well inside the buffer; snprintf would
// cut a longer one short.
std::string Fixed(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6f", value);
  return buffer;
}

// Every entry writes all its keys, as the exporter of these files does; one entry a line.
std::string Entry(std::mt19937& random, bool hotspot, const std::string& image, const std::string& audio,
                  const std::string& name) {
  // The distributions are made anew for each entry, but the numbers come from the caller's
  // generator, so what an entry holds depends on how many entries were made before it.
  std::uniform_real_distribution<double> across(-34.0, 34.0);
  std::uniform_real_distribution<double> along(-52.5, 52.5);
  std::uniform_real_distribution<double> heading(0.0, 360.0);
  // The distance is a whole number written with decimals: along gives -52.5 up to 52.5, so adding
  // 60 and rounding down gives 7 to 112, written for example as "7.000000".
  std::string text =
      "    {\"x\": " + Fixed(across(random)) + ", \"y\": 0.0, \"z\": " + Fixed(along(random)) +
      ", \"dotted\": false, \"rotatex\": 0.0, \"rotatey\": " + Fixed(heading(random)) +
      ", \"rotatez\": 0.0, \"height\": 0.0, \"width\": 0.0, \"hotspot\": " + (hotspot ? "true" : "false") +
      ", \"imageURL\": \"" + image + "\", \"audio_url\": \"" + audio + "\", \"playerName\": \"" + name +
      "\", \"title\": \"\", \"subtitle\": \"\", \"distance\": " + Fixed(std::floor(along(random) + 60)) +
      ", \"message\": \"\", \"isMark\": false, \"marking\": 0}";
  return text;
}

std::string MakeFile() {
  // The seed is fixed, so runs of the same build make the same text and their figures can be
  // compared.
  std::mt19937 random(7);
  std::string text =
      "{\n  \"elements\": {\"description\": {\"title\": \"Final\", \"subtitle\": \"Walk\"}},\n";
  text += "  \"arrow_coordinates\": [\n";
  for (int i = 0; i < kPathPoints; ++i) {
    text += Entry(random, false, "", "", "");
    // JSON allows no comma after the last entry of a list, so the last one gets a line break
    // alone. The two lists below do the same.
    text += i + 1 < kPathPoints ? ",\n" : "\n";
  }
  text += "  ],\n  \"image_coordinates\": [\n";
  for (int i = 0; i < kImageItems; ++i) {
    // The three kinds of picture name take turns: 0 gives marking-0.png, 1 gives p1.png and 2
    // gives p2-nametag.png, so 60 items hold 20 of each.
    const std::string image = i % 3 == 0   ? "marking-" + std::to_string(i) + ".png"
                              : i % 3 == 1 ? "p" + std::to_string(i) + ".png"
                                           : "p" + std::to_string(i) + "-nametag.png";
    text += Entry(random, false, image, "", "Player " + std::to_string(i));
    text += i + 1 < kImageItems ? ",\n" : "\n";
  }
  text += "  ],\n  \"hotspotasset\": [\n";
  for (int i = 0; i < kHotspots; ++i) {
    text += Entry(random, true, "hotspot" + std::to_string(i) + ".png",
                  "hotspot" + std::to_string(i) + ".ogg", "");
    text += i + 1 < kHotspots ? ",\n" : "\n";
  }
  text += "  ]\n}\n";
  return text;
}

const std::string& File() {
  // The text is built on the first call and kept, so later calls cost nearly nothing inside a
  // timed loop. In a normal run ReadersAgree makes that first call, before a benchmark starts.
  static const std::string file = MakeFile();
  return file;
}

// Looks a key up with a guess: next is the field after the last one found, so keys that come in
// table order cost one comparison each. Any other key falls back to a scan from the start, and a
// hit there moves the guess behind it. After a hit on field 5, for example, field 6 is tried
// first. An unknown key returns null and leaves the guess as it was.
const JsonField* FindField(const JsonRecordType& type, std::string_view key, std::size_t& next) {
  if (next < type.fields.size() && type.fields[next].key == key) return &type.fields[next++];
  for (std::size_t i = 0; i < type.fields.size(); ++i) {
    if (type.fields[i].key == key) {
      next = i + 1;
      return &type.fields[i];
    }
  }
  return nullptr;
}

// The same table walk over an nlohmann::json document. Documents here are valid; mistyped values are skipped.
void MapNlohmann(const nlohmann::json& object, const JsonRecordType& type, void* record) {
  // The guess belongs to one object; a nested record starts its own at 0 in the recursive call.
  // nlohmann::json keeps its keys sorted by name rather than in file order, so the guess helps
  // only where the table happens to follow that order.
  std::size_t next = 0;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const JsonField* field = FindField(type, it.key(), next);
    if (field == nullptr) continue;
    const nlohmann::json& value = it.value();
    // The pointer carries no type, so the cast in each case must match the member that the field's
    // kind stands for. A new kind needs a case here and in MapRapid.
    void* target = field->address(record);
    switch (field->kind) {
      case JsonFieldKind::Number:
        if (value.is_number()) *static_cast<double*>(target) = value.get<double>();
        break;
      case JsonFieldKind::WholeNumber:
        if (value.is_number()) *static_cast<std::int32_t*>(target) = value.get<std::int32_t>();
        break;
      case JsonFieldKind::Flag:
        if (value.is_boolean()) *static_cast<bool*>(target) = value.get<bool>();
        break;
      case JsonFieldKind::Text:
        if (value.is_string())
          *static_cast<std::optional<std::string>*>(target) = value.get_ref<const std::string&>();
        break;
      case JsonFieldKind::Record:
        if (value.is_object()) MapNlohmann(value, *field->nested, target);
        break;
      case JsonFieldKind::RecordList:
        if (value.is_array()) {
          // Emptying the list first makes the result hold this array's entries alone, whatever the
          // record held before. The reserve that follows uses the array's size, which also counts
          // entries that are then skipped.
          field->nested->clearList(target);
          field->nested->reserveList(target, value.size());
          for (const nlohmann::json& entry : value) {
            // The append happens only for an object, so an entry of another type leaves no blank
            // record behind.
            if (entry.is_object()) MapNlohmann(entry, *field->nested, field->nested->appendToList(target));
          }
        }
        break;
    }
  }
}

// Does for a RapidJSON document what MapNlohmann does for its own, and the two must fill equal
// records from the benchmark's file, or ReadersAgree stops the program. RapidJSON keeps members in
// document order, so FindField's guess hits whenever the file and the table list the keys alike.
void MapRapid(const rapidjson::Value& object, const JsonRecordType& type, void* record) {
  std::size_t next = 0;
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
    const JsonField* field =
        FindField(type, std::string_view(it->name.GetString(), it->name.GetStringLength()), next);
    if (field == nullptr) continue;
    const rapidjson::Value& value = it->value;
    void* target = field->address(record);
    switch (field->kind) {
      case JsonFieldKind::Number:
        if (value.IsNumber()) *static_cast<double*>(target) = value.GetDouble();
        break;
      case JsonFieldKind::WholeNumber:
        // IsInt holds only for a number stored as an integer that fits 32 bits, so 2.0 is skipped
        // here, while MapNlohmann would convert it to 2.
        if (value.IsInt()) *static_cast<std::int32_t*>(target) = value.GetInt();
        break;
      case JsonFieldKind::Flag:
        if (value.IsBool()) *static_cast<bool*>(target) = value.GetBool();
        break;
      case JsonFieldKind::Text:
        if (value.IsString()) {
          // Passing the length spares a search for the terminator and keeps a string with a zero
          // character in it whole.
          static_cast<std::optional<std::string>*>(target)->emplace(value.GetString(),
                                                                    value.GetStringLength());
        }
        break;
      case JsonFieldKind::Record:
        if (value.IsObject()) MapRapid(value, *field->nested, target);
        break;
      case JsonFieldKind::RecordList:
        if (value.IsArray()) {
          field->nested->clearList(target);
          field->nested->reserveList(target, value.Size());
          for (const rapidjson::Value& entry : value.GetArray()) {
            if (entry.IsObject()) MapRapid(entry, *field->nested, field->nested->appendToList(target));
          }
        }
        break;
    }
  }
}

// Boils a Root down to one number for comparing readers. The weights differ so that swapped fields
// show: x = 1 and z = 2 add 5, while the reverse adds 4. The list sizes add 60 * 1000 + 12 = 60012
// for the generated file. Texts and the remaining fields do not enter the sum.
double Checksum(const Root& root) {
  double sum = 0;
  for (const auto* list : {&root.arrow_coordinates, &root.image_coordinates, &root.hotspotasset}) {
    for (const CoordinateData& e : *list)
      sum += e.x + 2 * e.z + 3 * e.rotatey + e.distance + (e.hotspot ? 1 : 0);
  }
  return sum + static_cast<double>(root.image_coordinates.size() * 1000 + root.hotspotasset.size());
}

Root ViaNlohmann(const std::string& text) {
  // The last argument turns exceptions off: text that does not parse gives a discarded value,
  // which is not an object, so the caller gets an empty Root. The document is freed on return, so
  // a benchmark calling this also times its release.
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  Root root;
  if (document.is_object()) MapNlohmann(document, kRootJson, &root);
  return root;
}

// The parse flags are a template argument because RapidJSON picks its number parsing at compile
// time. A parse error gives an empty Root, as in ViaNlohmann, and Report then sees the wrong
// number of path points.
template <unsigned kFlags>
Root ViaRapid(const std::string& text) {
  rapidjson::Document document;
  document.Parse<kFlags>(text.data(), text.size());
  Root root;
  if (!document.HasParseError() && document.IsObject()) MapRapid(document, kRootJson, &root);
  return root;
}

// Checks the records of the last iteration only, after the timed loop, so the check costs the
// figures nothing. The rate counts the whole JSON text once per iteration.
void Report(benchmark::State& state, const Root& root) {
  if (root.arrow_coordinates.size() != kPathPoints) state.SkipWithError("wrong number of path points");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(File().size()));
  state.counters["MB"] = static_cast<double>(File().size()) / 1e6;
}

void BM_SimdjsonMapper(benchmark::State& state) {
  Root last;
  for (auto _ : state) {
    Result<Root> root = ReadCoordinateFile(File(), "bench.json");
    if (!root.ok()) {
      state.SkipWithError(root.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(root.value().arrow_coordinates.data());
    // Keeping the newest Root for Report frees the one before it inside the timed loop. The other
    // reader benchmarks and BM_RecordsOnly do the same, so each bears that cost alike.
    last = std::move(root).value();
  }
  Report(state, last);
}

void BM_SimdjsonMapperReused(benchmark::State& state) {
  // One mapper serves all iterations here, whereas BM_SimdjsonMapper calls the reader without one;
  // the gap between the two rows shows what keeping it saves.
  JsonMapper mapper;
  Root last;
  for (auto _ : state) {
    Result<Root> root = ReadCoordinateFile(mapper, File(), "bench.json");
    if (!root.ok()) {
      state.SkipWithError(root.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(root.value().arrow_coordinates.data());
    last = std::move(root).value();
  }
  Report(state, last);
}

void BM_Nlohmann(benchmark::State& state) {
  Root last;
  for (auto _ : state) {
    Root root = ViaNlohmann(File());
    benchmark::DoNotOptimize(root.arrow_coordinates.data());
    last = std::move(root);
  }
  Report(state, last);
}

void BM_RapidJson(benchmark::State& state) {
  Root last;
  for (auto _ : state) {
    // The default flags use RapidJSON's faster number conversion, whose last bits may differ from
    // the exact value. That is why ReadersAgree compares the full precision variant instead.
    Root root = ViaRapid<rapidjson::kParseDefaultFlags>(File());
    benchmark::DoNotOptimize(root.arrow_coordinates.data());
    last = std::move(root);
  }
  Report(state, last);
}

// RapidJSON's exact number parsing, which is what simdjson always does.
void BM_RapidJsonFullPrecision(benchmark::State& state) {
  Root last;
  for (auto _ : state) {
    Root root = ViaRapid<rapidjson::kParseFullPrecisionFlag>(File());
    benchmark::DoNotOptimize(root.arrow_coordinates.data());
    last = std::move(root);
  }
  Report(state, last);
}

// All readers must build the same records, or the figures compare nothing.
bool ReadersAgree() {
  Result<Root> ours = ReadCoordinateFile(File(), "bench.json");
  if (!ours.ok()) {
    std::fprintf(stderr, "%s\n", ours.error().c_str());
    return false;
  }
  const double expected = Checksum(*ours);
  const double viaNlohmann = Checksum(ViaNlohmann(File()));
  const double viaRapid = Checksum(ViaRapid<rapidjson::kParseFullPrecisionFlag>(File()));
  std::fprintf(stderr,
               "coordinate file: %.1f MB, %d path points; simdjson kernel %s; checksums %.6f %.6f %.6f\n",
               static_cast<double>(File().size()) / 1e6, kPathPoints,
               simdjson::get_active_implementation()->name().c_str(), expected, viaNlohmann, viaRapid);
  // Exact equality of doubles is meant: the parsers compared round each number to the nearest
  // double, and Checksum adds the fields in the same order, so equal records give equal sums to
  // the last bit.
  return expected == viaNlohmann && expected == viaRapid;
}

// References: simdjson's own DOM parse of the file (a parser kept from one parse to the next), and only
// making the records the file fills (100,000 path entries appended to a Root), which every reader pays.
void BM_SimdjsonDomOnly(benchmark::State& state) {
  simdjson::dom::parser parser;
  // simdjson reads a little past the end of its input and needs padding there. The padded copy is
  // made once, before the loop, and so is not timed.
  const simdjson::padded_string padded(File());
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) {
      state.SkipWithError("simdjson refused the file");
      return;
    }
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(File().size()));
}

void BM_RecordsOnly(benchmark::State& state) {
  Root last;
  for (auto _ : state) {
    Root root;
    // The room is reserved up front, as the two document walks do through reserveList, so growing
    // the vector does not distort this reference.
    root.arrow_coordinates.reserve(kPathPoints);
    for (int i = 0; i < kPathPoints; ++i) root.arrow_coordinates.emplace_back().x = i;
    benchmark::DoNotOptimize(root.arrow_coordinates.data());
    last = std::move(root);
  }
  // No text is read here; the file's size is used so that this row's rate can be set beside those
  // of the readers.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(File().size()));
}

// The readers a fresh process can time: the parse of `text` into Root (or, for the references, into the
// parser's document alone).
using FirstParseReader = bool (*)(const std::string& text);
bool FirstParseOurs(const std::string& text) {
  Result<Root> root = ReadCoordinateFile(text, "bench.json");
  return root.ok() && root->arrow_coordinates.size() == kPathPoints;
}
bool FirstParseRapid(const std::string& text) {
  return ViaRapid<rapidjson::kParseDefaultFlags>(text).arrow_coordinates.size() == kPathPoints;
}
bool FirstParseRapidFullPrecision(const std::string& text) {
  return ViaRapid<rapidjson::kParseFullPrecisionFlag>(text).arrow_coordinates.size() == kPathPoints;
}
// Success means only that the text parsed; no records are made or counted. The parser is new, so
// its buffers, and a padded copy of the text if one is needed, are part of the time.
bool FirstParseSimdjsonDom(const std::string& text) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  return parser.parse(text).get(root) == simdjson::SUCCESS;
}
struct NamedReader {
  const char* name;
  FirstParseReader read;
};
// The names travel on the child's command line, so each must equal the string given to a
// BM_FirstParse registration below. A name missing here makes the child exit with 2 and the row
// fail.
constexpr NamedReader kFirstParseReaders[] = {{"ours", &FirstParseOurs},
                                              {"rapidjson", &FirstParseRapid},
                                              {"rapidjson_full_precision", &FirstParseRapidFullPrecision},
                                              {"simdjson_dom_only", &FirstParseSimdjsonDom}};

// The child's side: reads the file as the program does, times one parse, and writes the microseconds to
// standard output. Exit code 0 when the parse gave the file's records.
int FirstParseChild(const std::string& reader, const std::string& path) {
  // The file is read before the clock starts, so disk time stays out of the figure.
  auto text = ReadWholeFile(path, FileLimit{256 * kMiB, "the benchmark's limit"});
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().c_str());
    return 2;
  }
  for (const NamedReader& r : kFirstParseReaders) {
    if (reader != r.name) continue;
    const auto start = std::chrono::steady_clock::now();
    // The reader returns just a bool, so the records and the parser it made are freed before the
    // clock stops and their release is counted.
    const bool ok = r.read(*text);
    const auto end = std::chrono::steady_clock::now();
    std::printf("%.3f\n", std::chrono::duration<double, std::micro>(end - start).count());
    // The time is printed even when the records are wrong; the exit code of 1 is what makes the
    // parent drop it.
    return ok ? 0 : 1;
  }
  std::fprintf(stderr, "no reader %s\n", reader.c_str());
  return 2;
}

// The file the children read, written once (and removed when the benchmarks end).
std::string gFirstParsePath;
const std::string& FirstParseFile() {
  // The assignment yields a reference to the global, so path and gFirstParsePath are the same
  // string. The global stays empty until a first-parse benchmark runs, which tells
  // RemoveFirstParseFile whether there is a file to delete.
  static const std::string& path = gFirstParsePath = [] {
    std::string name = (std::filesystem::temp_directory_path() / "pw-coordinates-bench-XXXXXX").string();
    // mkstemp replaces the six X characters in place and creates the file, so name holds the real
    // path afterwards.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return std::string();
    const std::string& text = File();
    // A write that stores fewer bytes than asked counts as a failure, so the children are never
    // handed the path of a cut-off file.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written ? name : std::string();
  }();
  return path;
}

void RemoveFirstParseFile() {
  if (!gFirstParsePath.empty()) std::filesystem::remove(gFirstParsePath);
}

// One parse in a fresh process; the time is the child's own measurement. Fails (not a time) when a child
// cannot be started or its parse does not give the file's records.
void BM_FirstParse(benchmark::State& state, const char* reader) {
  const std::string& path = FirstParseFile();
  if (path.empty()) {
    state.SkipWithError("the coordinate file could not be written for the children");
    return;
  }
  for (auto _ : state) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    // A fork alone would give the child the parent's heap and its already touched pages. The execl
    // below replaces them with a fresh process image, which is the state this benchmark wants to
    // time. If execl fails, the child leaves with 3.
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(pipe[1], STDOUT_FILENO);
      ::close(pipe[0]);
      ::close(pipe[1]);
      // The link names the running program itself, however it was started, so neither the working
      // directory nor argv[0] matters.
      const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
      ::execl(self.c_str(), self.c_str(), "--first-parse", reader, path.c_str(), static_cast<char*>(nullptr));
      ::_exit(3);
    }
    ::close(pipe[1]);
    std::string out;
    char buffer[64];
    // The loop ends when no write end of the pipe is open, which is why the parent closes its own
    // first. Reading comes before waitpid so that a child can never hang on a full pipe.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) {
      state.SkipWithError(("the child's parse with " + std::string(reader) + " failed").c_str());
      return;
    }
    // The child reports microseconds and the library expects seconds: "2500.000" becomes 0.0025.
    // Starting the process and reading the file are therefore not in the result.
    state.SetIterationTime(std::stod(out) * 1e-6);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(File().size()));
}

BENCHMARK(BM_SimdjsonDomOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonMapper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonMapperReused)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonFullPrecision)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann)->Unit(benchmark::kMillisecond);
// Manual time makes the library take the value from SetIterationTime instead of its own clock. The
// fixed count means 12 child processes per row, rather than a number the library picks from the
// short measured times.
BENCHMARK_CAPTURE(BM_FirstParse, ours, "ours")
    ->UseManualTime()
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstParse, rapidjson, "rapidjson")
    ->UseManualTime()
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstParse, rapidjson_full_precision, "rapidjson_full_precision")
    ->UseManualTime()
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstParse, simdjson_dom_only, "simdjson_dom_only")
    ->UseManualTime()
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pw

int main(int argc, char** argv) {
  // This must come first: ReadersAgree would build and parse the file in the child too, and its
  // memory would no longer be new to the timed parse.
  if (argc == 4 && std::string_view(argv[1]) == "--first-parse") return pw::FirstParseChild(argv[2], argv[3]);
  if (!pw::ReadersAgree()) {
    std::fprintf(stderr, "the readers disagree about the coordinate file\n");
    return 1;
  }
  // The code is kept so that the temporary file is removed before the program returns it.
  const int code = pw::bench::Run(argc, argv);
  pw::RemoveFirstParseFile();
  return code;
}
