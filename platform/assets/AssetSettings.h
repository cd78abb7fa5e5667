#pragma once
// How the asset client reaches its content.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/FileRead.h"

namespace pw {

struct AssetSettings {
  // A local directory, or an http:// or https:// base URL; either holds catalog.json and the files.
  std::string root;
  // Remote roots only: where downloaded files are kept. Each root gets its own subfolder.
  std::filesystem::path cacheDirectory;
  // Workers that read, download, verify, parse and decode (clamped to 2..4).
  int workerThreads = 3;

  // Remote roots only. TLS peers and host names are always verified; caBundle adds a PEM file of trusted
  // certificates (a private CDN), it never turns verification off.
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds totalTimeout{300'000};  // one file, from connect to last byte
  // Everything one operation needs (a match's download, a load) must have arrived this long after the
  // operation began: then its transfers are stopped and it fails, naming the deadline. A headless run waits
  // for its downloads between frames, so this also bounds how long a slow server can hold it.
  std::chrono::milliseconds downloadDeadline{120'000};
  // A transfer slower than lowSpeedBytesPerSecond for lowSpeedTime is given up: a stalled server.
  long lowSpeedBytesPerSecond = 16;
  std::chrono::seconds lowSpeedTime{20};
  std::string caBundle;
  // A redirect is followed only to the root's own origin (scheme, host and port) unless this is set; a
  // followed redirect to another origin is then reported through onNotice.
  bool allowOtherOriginRedirects = false;

  // Budgets, so that a small or crafted root cannot exhaust the device. Each is checked before the work it
  // bounds starts: sizes against the catalog before any download or read, pictures and clips from their
  // headers before decoding.
  FileLimit catalogLimit = kCatalogFileLimit;         // catalog.json itself
  std::uint64_t maxFileBytes = 64ull << 20;           // one file, as the catalog declares it
  std::uint64_t maxKeyBytes = 512ull << 20;           // every file of one download (one key's content)
  std::size_t maxRecordsPerKey = 1000;                // assets one download or one list load may take
  int maxPictureSide = 4096;                          // a picture's width and height, in pixels
  std::uint64_t decodedPictureBudget = 512ull << 20;  // all pictures decoded by one client, in bytes
  std::uint64_t decodedAudioBudget = 128ull << 20;    // all clips decoded by one client, 4 bytes a sample

  // Things worth knowing that are not failures (a redirect to another origin). Called on the main thread,
  // from DrainCompletions and OpenCatalog.
  std::function<void(const std::string&)> onNotice;
};

}  // namespace pw
