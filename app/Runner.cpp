#include "app/Runner.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "app/Pictures.h"
#include "app/Session.h"
#include "platform/core/NumberFormat.h"
#include "platform/scene/World.h"
#include "platform/sim/SimDevice.h"
#include "platform/sim/Visitor.h"

namespace pw::app {

std::string PrintableLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto escape = [&out](unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    out += buf;
  };
  auto continuation = [&](std::size_t i) {
    return i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f)
        escape(c);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence is kept as it is, except the C1 controls (U+0080 to U+009F, such as CSI),
    // which a terminal obeys as readily as the C0 ones; every byte that is not part of a well-formed
    // sequence is shown as \xNN too, since a terminal may read a lone 0x9b as CSI.
    std::size_t length = c >= 0xc2 && c <= 0xdf   ? 2
                         : c >= 0xe0 && c <= 0xef ? 3
                         : c >= 0xf0 && c <= 0xf4 ? 4
                                                  : 0;
    bool wellFormed = length != 0;
    for (std::size_t k = 1; wellFormed && k < length; ++k) wellFormed = continuation(i + k);
    if (wellFormed && length == 3) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      wellFormed = !(c == 0xe0 && second < 0xa0) && !(c == 0xed && second >= 0xa0);  // overlong, surrogate
    }
    if (wellFormed && length == 4) {
      const auto second = static_cast<unsigned char>(text[i + 1]);
      wellFormed =
          !(c == 0xf0 && second < 0x90) && !(c == 0xf4 && second >= 0x90);  // overlong, past U+10FFFF
    }
    if (!wellFormed) {
      escape(c);
      ++i;
      continue;
    }
    const bool c1 = length == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
    for (std::size_t k = 0; k < length; ++k) {
      if (c1)
        escape(static_cast<unsigned char>(text[i + k]));
      else
        out += text[i + k];
    }
    i += length;
  }
  return out;
}

int RunHeadless(const RunOptions& options, std::ostream& out) {
  auto fail = [&](const std::string& what) {
    out << "[app] " << PrintableLine(what) << '\n';
    out.flush();
    return 1;
  };
  auto created = Session::Create(options, out, Session::Settings{});
  if (!created) return fail(created.error());
  Session& session = **created;
  World& world = session.GetWorld();
  sim::Visitor* visitor = session.Visitor();

  std::unique_ptr<WalkPictures> pictures;
  if (!options.pictures.empty()) {
    auto made = WalkPictures::Create(world, options.pictures, session.Device().GetRoom());
    if (!made) return fail(made.error());
    pictures = std::move(*made);
  }

  session.Start();
  // A recorded walk ends the run when it ends (or at the time bound, whichever comes first).
  double bound = options.seconds;
  double recorded = -1.0;
  if (auto* recording = dynamic_cast<const sim::TrajectoryDriver*>(session.Device().GetCameraDriver())) {
    recorded = recording->Duration();
    bound = std::min(bound, recorded);
  }
  // Both are positive, so truncation after adding a half rounds.
  // NOLINTNEXTLINE(bugprone-incorrect-roundings)
  const auto frames = static_cast<long>(bound / options.frameSeconds + 0.5);
  bool finished = false;
  for (long i = 0; i < frames && !world.GetShell().QuitRequested(); ++i) {
    session.Step(options.frameSeconds);
    if (options.onFrame) options.onFrame(world);
    if (pictures) pictures->AfterFrame(world);
    if (visitor && visitor->GetState() == sim::Visitor::State::Done) {
      finished = true;
      break;
    }
  }

  int code = 0;
  std::string prefix = session.Prefix();
  if (pictures) {
    pictures->Finish(world, visitor);
    if (!pictures->Problem().empty())
      out << prefix << "[app] pictures: " << PrintableLine(pictures->Problem()) << '\n';
    else
      out << prefix << "[app] pictures written to " << PrintableLine(options.pictures) << '\n';
  }
  std::string seconds = FormatNumber(static_cast<float>(world.Time()));
  if (finished) {
    out << prefix << "[app] the walk is complete after " << seconds << " s\n";
  } else if (world.GetShell().QuitRequested()) {
    out << prefix << "[app] the app quit after " << seconds << " s\n";
  } else if (recorded >= 0.0 && recorded <= options.seconds) {
    out << prefix << "[app] the recorded walk ended after " << seconds << " s\n";
  } else if (visitor && session.ExperienceOpened()) {
    // The bound as it was given: the sum of the frame times it took drifts from it in the last digits.
    out << prefix << "[app] the walk did not finish in " << FormatNumber(static_cast<float>(bound))
        << " s: " << visitor->Where() << '\n';
    code = 1;
  } else {
    out << prefix << "[app] run ended after " << seconds << " s\n";
  }
  out.flush();
  session.StopLogging();
  return code;
}

}  // namespace pw::app
