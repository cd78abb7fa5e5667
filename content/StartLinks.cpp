/*
 * Turns each chosen match of a content root into a small folder of printable files. Work runs in
 * two passes: the first opens the catalog, picks the matches and builds each one's link, QR code,
 * title and card picture in memory; the second creates the folders and writes the bytes. The first
 * pass returns on the first failure, so the disk is touched only once every match is ready. The
 * link builder checks its inputs itself and serves twice, first to test the base alone, then for
 * each match's real link.
 */
#include "content/StartLinks.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "content/FolderWriting.h"
#include "content/Readers.h"
#include "content/Records.h"
#include "content/RootTools.h"
#include "platform/assets/AssetClient.h"
#include "platform/assets/FileSource.h"
#include "platform/core/Printable.h"
#include "platform/media/Png.h"
#include "platform/media/QrCode.h"

namespace pw {
namespace {

namespace fs = std::filesystem;

// A QR module of the PNG, in pixels: about 3 cm for a short link printed at 150 dpi.
constexpr int kQrModulePixels = 8;

// Compares ASCII ranges directly, so the answer does not depend on the locale, and a byte beyond
// ASCII is simply refused.
bool LinkSafe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

// Whether the query of `url` has a parameter of this name.
bool HasParameter(std::string_view url, std::string_view name) {
  // Names are compared as written: case counts and percent-escapes are not decoded. A parameter
  // without '=' still counts, because find then gives npos and substr keeps the whole pair:
  // "?a=1&match" is split into "a=1" and "match", and the second matches.
  const auto query = url.find('?');
  if (query == std::string_view::npos) return false;
  std::string_view rest = url.substr(query + 1);
  while (!rest.empty()) {
    const auto end = rest.find('&');
    const std::string_view pair = rest.substr(0, end);
    if (pair.substr(0, pair.find('=')) == name) return true;
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
  return false;
}

// The title and link are text from outside and go through HtmlText before they enter the markup;
// the SVG is markup already and goes in as it is. The picture is named by a bare file name, so the
// page shows it only while finalcard.png lies in the same folder.
std::string SheetHtml(const StartLinkSheet& sheet, const std::string& svg) {
  const std::string title = HtmlText(sheet.title);
  const std::string link = HtmlText(sheet.link);
  std::string html =
      "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
      "</title>\n<style>\n"
      "  @page { size: A5 portrait; margin: 12mm; }\n"
      "  body { font: 14pt sans-serif; color: #111; text-align: center; margin: 0 auto; max-width: 128mm; }\n"
      "  h1 { font-size: 22pt; margin: 0 0 6mm; }\n"
      "  .card { width: 100%; max-height: 60mm; object-fit: contain; }\n"
      "  .code { width: 62mm; height: 62mm; margin: 6mm auto 2mm; }\n"
      "  .code svg { width: 100%; height: 100%; }\n"
      "  .link { font: 9pt monospace; word-break: break-all; color: #333; }\n"
      "</style>\n</head>\n<body>\n<h1>" +
      title + "</h1>\n";
  if (sheet.picture) html += "<img class=\"card\" src=\"finalcard.png\" alt=\"" + title + "\">\n";
  html += "<div class=\"code\">\n" + svg +
          "</div>\n<p>Scan the code with your phone's camera to walk the match on "
          "your floor.</p>\n<p class=\"link\">" +
          link + "</p>\n</body>\n</html>\n";
  return html;
}

// The final card's picture as it shows: the sprite's block of its texture.
Result<std::string> CardPicture(const Sprite& sprite) {
  const auto& texture = sprite.GetTexture();
  if (!texture || texture->Empty())
    return Result<std::string>::Fail("the final card's sprite has no picture");
  const Rect r = sprite.TextureRect();
  const int x = static_cast<int>(r.x);
  const int y = static_cast<int>(r.y);
  const int w = static_cast<int>(r.width);
  const int h = static_cast<int>(r.height);
  // The copy below does iterator arithmetic on the texture's bytes with no checks of its own, so a
  // block reaching over an edge must be refused here.
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > texture->Width() || y + h > texture->Height())
    return Result<std::string>::Fail("the final card's sprite lies outside its picture");
  const auto level = texture->RawData(0);
  std::vector<std::uint8_t> block;
  block.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u);
  // Copies the block row by row, 4 bytes a pixel. In a texture 100 pixels wide, a block with x =
  // 10 and w = 20 starts its row 2 at byte (2 * 100 + 10) * 4 = 840 and takes 80 bytes. Rows keep
  // the texture's order, lowest first, which is why the encoder is told BottomUp; another order
  // would turn the picture upside down.
  for (int row = y; row < y + h; ++row) {
    const auto from = (static_cast<std::size_t>(row) * static_cast<std::size_t>(texture->Width()) +
                       static_cast<std::size_t>(x)) *
                      4u;
    block.insert(block.end(), level.begin() + static_cast<std::ptrdiff_t>(from),
                 level.begin() + static_cast<std::ptrdiff_t>(from + static_cast<std::size_t>(w) * 4u));
  }
  auto png = EncodePng(block, w, h, RowOrder::BottomUp, 9);
  if (!png) return Result<std::string>::Fail(png.error());
  return std::string(png->begin(), png->end());
}

// All that one match needs for writing, held in memory until every match has been prepared.
struct Prepared {
  StartLinkSheet sheet;
  std::string picture;  // PNG bytes; empty without a final card
  std::vector<std::uint8_t> qrPng;
  std::string qrSvg;
};

}  // namespace

// Refuses what it cannot turn into a link before building anything, and each refusal quotes the
// input at fault.
Result<std::string> MatchStartLink(std::string_view base, std::string_view match) {
  using R = Result<std::string>;
  const std::string quoted = "\"" + std::string(base) + "\"";
  if (!base.starts_with("http://") && !base.starts_with("https://"))
    return R::Fail("--base " + quoted + " is not an http:// or https:// address of the page");
  // The cast matters: where char is signed, a byte of 0x80 or more is negative and would count as
  // a control character, though such bytes are meant to pass and be encoded below.
  if (std::any_of(base.begin(), base.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
    return R::Fail("--base " + quoted + " holds a space or a control character");
  if (base.find('#') != std::string_view::npos)
    return R::Fail("--base " + quoted + " has a fragment (#...), which would swallow the link's query");
  if (HasParameter(base, "scene") || HasParameter(base, "match"))
    return R::Fail("--base " + quoted +
                   " names a scene or a match itself; give the page's address without them");
  // The empty test is needed because all_of is true for an empty range. "." and ".." consist of
  // allowed characters but are refused, since the id also becomes a folder name under the output
  // folder.
  if (match.empty() || match == "." || match == ".." || !std::all_of(match.begin(), match.end(), LinkSafe))
    return R::Fail("the match id \"" + std::string(match) +
                   "\" cannot be written in a link as it is (letters, digits, '-', '.' and '_' only)");
  // A link is ASCII, so every QR reader decodes it alike (byte mode has no agreed character set): other
  // bytes are percent-encoded, which a browser reads as the same address.
  std::string link;
  // The two bytes of a UTF-8 "é", C3 A9, become "%C3%A9": 0xC3 >> 4 is 12, 'C', and 0xC3 & 0xF is
  // 3. A '%' already in the base is copied unchanged, so existing escapes are not encoded twice.
  for (const char c : base) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      link += c;
    } else {
      constexpr const char* kHex = "0123456789ABCDEF";
      link += '%';
      link += kHex[byte >> 4];
      link += kHex[byte & 0xFu];
    }
  }
  // Picks the joint: a base without a query gets '?', one ending in "?a=1" gets '&', and one
  // already ending in '?' or '&' gets nothing.
  if (link.find('?') == std::string::npos)
    link += '?';
  else if (link.back() != '?' && link.back() != '&')
    link += '&';
  return link + "scene=kelo&match=" + std::string(match);
}

Result<std::vector<StartLinkSheet>> WriteStartLinks(const StartLinkOptions& options) {
  using R = Result<std::vector<StartLinkSheet>>;
  // "m0" is an id that passes, so a failure here can only concern the base, and it is told before
  // the content is opened.
  if (auto base = MatchStartLink(options.base, "m0"); !base) return R::Fail(base.error());

  AssetSettings settings;
  settings.root = options.root;
  if (assets_detail::IsRemoteRoot(options.root)) {
    settings.cacheDirectory = assets_detail::DefaultCacheDirectory();
  } else if (!fs::is_directory(options.root)) {
    return R::Fail(options.root + ": not a content folder");
  }
  AssetClient client(settings);
  RegisterContentReaders(client);
  if (auto opened = client.OpenCatalog(); !opened) return R::Fail(options.root + ": " + opened.error());

  std::vector<std::string> matches = MatchIds(client.GetCatalog()->Assets());
  if (!options.match.empty()) {
    if (std::find(matches.begin(), matches.end(), options.match) == matches.end()) {
      std::string held;
      for (const std::string& m : matches) held += (held.empty() ? "" : ", ") + m;
      return R::Fail("match \"" + options.match + "\" is not in " + options.root + " (it holds " +
                     (held.empty() ? std::string("no match") : held) + ")");
    }
    matches = {options.match};
  }
  // Reached with an empty list only when no single match was asked for: a requested id has either
  // returned above or become the list.
  if (matches.empty()) return R::Fail(options.root + " holds no match");

  // Everything is made first: a problem with any match writes nothing.
  std::vector<Prepared> prepared;
  for (const std::string& match : matches) {
    Prepared p;
    p.sheet.match = match;
    // The id stands in as the title until a final card with a title that is not empty replaces it.
    p.sheet.title = match;
    auto link = MatchStartLink(options.base, match);
    if (!link) return R::Fail(link.error());
    p.sheet.link = *link;
    auto code = QrCode::Encode(p.sheet.link);
    if (!code) return R::Fail("match " + match + ": " + code.error());
    auto png = code->Png(kQrModulePixels);
    if (!png) return R::Fail("match " + match + ": " + png.error());
    p.qrPng = std::move(*png);
    p.qrSvg = code->Svg();

    const std::string key = match + "finalcard";
    // Both the key and the type must fit. Having no card is fine and gives a sheet without a
    // picture, but a card that is listed and fails to load ends the whole run.
    const bool hasCard =
        std::any_of(client.GetCatalog()->Assets().begin(), client.GetCatalog()->Assets().end(),
                    [&](const CatalogAsset& a) { return a.type == kFinalCardDataType && a.Carries(key); });
    if (hasCard) {
      AssetHandle<FinalCardData> card = client.LoadAssetAsync<FinalCardData>(key);
      // This thread drives the load by draining completions itself. There is no overall time
      // limit: the loop ends only when the handle reports done.
      while (!card.IsDone()) {
        client.WaitForWork(std::chrono::seconds(1));
        client.DrainCompletions();
      }
      if (card.Status() != AsyncOperationStatus::Succeeded || !card.Result())
        return R::Fail("match " + match + ": its final card (key " + key +
                       ") did not load: " + card.ExceptionText());
      if (!card.Result()->title.empty()) p.sheet.title = card.Result()->title;
      // The sprite is reached through the card's handle, so its pixels are encoded into p.picture
      // before the handle is released.
      if (const auto& sprite = card.Result()->finalCardSprite) {
        auto picture = CardPicture(*sprite);
        if (!picture) return R::Fail("match " + match + ": " + picture.error());
        p.picture = std::move(*picture);
        p.sheet.picture = true;
      }
      client.Release(card);
    }
    prepared.push_back(std::move(p));
  }

  // Written as the other content tools write: beneath the output folder (no link leads out of it), each file
  // finished beside its place and renamed into it whole.
  auto out = ResolveOutputFolder(options.out);
  if (!out) return R::Fail(out.error());
  std::error_code ec;
  if (fs::exists(*out, ec) && !fs::is_directory(*out, ec)) return R::Fail(options.out + ": not a folder");
  fs::create_directories(*out, ec);
  auto outFd = OpenFolderAt(*out);
  if (!outFd) return R::Fail(outFd.error());
  std::vector<StartLinkSheet> sheets;
  // From here on a failure returns at once, and files already written for earlier matches stay.
  for (Prepared& p : prepared) {
    auto folder = MakeFoldersBeneath(outFd->Get(), p.sheet.match, options.out);
    if (!folder) return R::Fail(folder.error());
    p.sheet.folder = (fs::path(options.out) / p.sheet.match).string();
    const std::string qrPng(p.qrPng.begin(), p.qrPng.end());
    const std::string linkLine = p.sheet.link + "\n";
    const std::string sheet = SheetHtml(p.sheet, p.qrSvg);
    // These are views, not copies: the strings above and p must stay unchanged until the inner
    // loop ends, so p.sheet is moved out only after it.
    std::vector<std::pair<const char*, std::string_view>> files = {
        {"link.txt", linkLine}, {"qr.png", qrPng}, {"qr.svg", p.qrSvg}, {"sheet.html", sheet}};
    if (p.sheet.picture) files.emplace_back("finalcard.png", p.picture);
    for (const auto& file : files) {
      const std::string_view bytes = file.second;
      const std::string shown = p.sheet.folder + "/" + file.first;
      auto written = WriteNewFile(folder->Get(), file.first, folder->Get(), shown,
                                  [&bytes, &shown](int fd) { return WriteAll(fd, bytes, shown); });
      if (!written) return R::Fail(written.error());
    }
    sheets.push_back(std::move(p.sheet));
  }
  return sheets;
}

}  // namespace pw
