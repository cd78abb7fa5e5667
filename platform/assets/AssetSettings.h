#pragma once
// How the asset client reaches its content.
#include <chrono>
#include <filesystem>
#include <string>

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
  // A transfer slower than lowSpeedBytesPerSecond for lowSpeedTime is given up: a stalled server.
  long lowSpeedBytesPerSecond = 16;
  std::chrono::seconds lowSpeedTime{20};
  std::string caBundle;
};

}  // namespace pw
