#include "app/Runner.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "app/Scenes.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/World.h"

namespace pw::app {

std::string PrintableLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

std::string EnvironmentLocale() {
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return "C";
}

std::string TimeStamp(double t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%9.3f] ", t);
  return buf;
}

}  // namespace

int RunHeadless(const RunOptions& options, std::ostream& out) {
  SetDecimalSeparator(DecimalSeparatorForLocale(options.locale.empty() ? EnvironmentLocale() : options.locale));

  World world;
  world.GetShell().SetIOS(options.ios);
  world.GetShell().SetLaunchLink(options.link.value_or(""));
  auto prefix = [&] { return options.timeline ? TimeStamp(world.Time()) : std::string(); };
  world.GetLog().AddSink([&](LogLevel level, std::string_view text) {
    out << prefix() << (level == LogLevel::Info ? "[info] " : "[error] ") << PrintableLine(text) << '\n';
  });
  world.onSceneLoaded = [&](const Scene& scene) { out << prefix() << "[app] scene loaded: " << scene.Name() << '\n'; };

  RegisterScenes(world);
  world.LoadScene(0);
  world.FlushSceneLoad();

  const auto frames = static_cast<long>(options.seconds / options.frameSeconds + 0.5);
  for (long i = 0; i < frames && !world.GetShell().QuitRequested(); ++i) world.Step(options.frameSeconds);

  if (world.GetShell().QuitRequested())
    out << prefix() << "[app] the app quit\n";
  else
    out << prefix() << "[app] run ended after " << FormatNumber(static_cast<float>(world.Time())) << " s\n";
  out.flush();
  return 0;
}

}  // namespace pw::app
