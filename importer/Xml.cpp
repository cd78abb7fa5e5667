/*
 * Turns the text of one XML file into a tree of elements and lets callers search it by local name.
 * ParseXml hands the whole text to expat in one call, and expat calls the handlers, which share
 * one Builder through the user data pointer. Its stack of open elements tells them where the next
 * child or piece of text belongs. A handler that refuses the document records why and stops the
 * parser, and ParseXml turns that into the error.
 */
#include "importer/Xml.h"

#include <expat.h>

#include <limits>
#include <memory>

#include "importer/Csv.h"

namespace pw::importer {
namespace {

constexpr std::size_t kDeepest = 64;

// With namespaces on, expat joins URI and local name with ':'. The URI may hold colons too, so the
// cut is at the last one: "urn:a:Frame" gives "Frame".
std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

struct Builder {
  XML_Parser parser = nullptr;
  XmlElement root;
  // Points into the tree, innermost element last. The pointers stay valid because only the
  // innermost element's children vector grows, and everything already in it is closed.
  std::vector<XmlElement*> open;
  bool haveRoot = false;
  std::string problem;

  void Stop(std::string why) {
    // The first reason is kept, since expat may still make some callbacks after a stop.
    if (problem.empty()) problem = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }
};

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* b = static_cast<Builder*>(data);
  // Checked before the push: the 64th level finds 63 open and passes, the 65th finds 64 and stops.
  if (b->open.size() >= kDeepest) return b->Stop("elements nested deeper than 64");
  XmlElement* element = nullptr;
  if (b->open.empty()) {
    element = &b->root;
    b->haveRoot = true;
  } else {
    b->open.back()->children.emplace_back();
    element = &b->open.back()->children.back();
  }
  element->name = std::string(LocalName(name));
  element->line = static_cast<std::size_t>(XML_GetCurrentLineNumber(b->parser));
  for (const XML_Char** a = attributes; a[0] != nullptr && a[1] != nullptr; a += 2)
    element->attributes[std::string(LocalName(a[0]))] = a[1];
  b->open.push_back(element);
}

void OnEnd(void* data, const XML_Char*) {
  auto* b = static_cast<Builder*>(data);
  if (b->open.empty()) return;
  XmlElement* element = b->open.back();
  // Trimmed only here, because expat may deliver one text in several pieces and spaces between
  // them count.
  element->text = Trim(element->text);
  b->open.pop_back();
}

void OnText(void* data, const XML_Char* text, int length) {
  auto* b = static_cast<Builder*>(data);
  if (!b->open.empty() && length > 0) b->open.back()->text.append(text, static_cast<std::size_t>(length));
}

void OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Builder*>(data)->Stop("a document type declaration (DTD), which metadata has no use for");
}

}  // namespace

const XmlElement* XmlElement::Child(std::string_view childName) const {
  for (const XmlElement& c : children)
    if (c.name == childName) return &c;
  return nullptr;
}

std::vector<const XmlElement*> XmlElement::Children(std::string_view childName) const {
  std::vector<const XmlElement*> found;
  for (const XmlElement& c : children)
    if (c.name == childName) found.push_back(&c);
  return found;
}

// A match inside an earlier child comes before a later direct child.
const XmlElement* XmlElement::Find(std::string_view descendant) const {
  for (const XmlElement& c : children) {
    if (c.name == descendant) return &c;
    if (const XmlElement* deeper = c.Find(descendant)) return deeper;
  }
  return nullptr;
}

std::string XmlElement::Attribute(std::string_view attribute) const {
  auto it = attributes.find(std::string(attribute));
  return it == attributes.end() ? std::string() : it->second;
}

Result<XmlElement> ParseXml(const SourceFile& file) {
  using R = Result<XmlElement>;
  // XML_Parse takes its length as an int.
  if (file.text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return R::Fail(file.name + ": too large for an XML file");
  Builder b;
  // The parser goes when this function returns, whatever way it does.
  const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreateNS(nullptr, ':'),
                                                                       XML_ParserFree);
  if (!parser) return R::Fail(file.name + ": no memory to read it");
  b.parser = parser.get();
  XML_SetUserData(b.parser, &b);
  XML_SetElementHandler(b.parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(b.parser, OnText);
  XML_SetStartDoctypeDeclHandler(b.parser, OnDoctype);
  const auto status = XML_Parse(b.parser, file.text.data(), static_cast<int>(file.text.size()), XML_TRUE);
  const std::string line = std::to_string(XML_GetCurrentLineNumber(b.parser));
  // Tested before the status, because a stopped parse also returns an error, and expat's own text
  // would only say that parsing was aborted.
  if (!b.problem.empty()) return R::Fail(file.name + ": line " + line + ": " + b.problem);
  if (status != XML_STATUS_OK)
    return R::Fail(file.name + ": line " + line + ": not well-formed XML (" +
                   XML_ErrorString(XML_GetErrorCode(b.parser)) + ")");
  if (!b.haveRoot) return R::Fail(file.name + ": holds no XML element");
  return std::move(b.root);
}

}  // namespace pw::importer
