#pragma once
// A small XML document as a tree of elements, read with expat, for the metadata files that come with
// tracking data. Each element keeps its name without a namespace prefix, its attributes, its own text
// (trimmed) and the line it starts on. Documents nested deeper than 64 elements, and any DTD, are refused:
// no metadata file needs either, and a DTD's entities are a way to make a small file expand without end.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "importer/StatsBomb.h"
#include "platform/core/Result.h"

namespace pw::importer {

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::size_t line = 0;
  std::vector<XmlElement> children;

  // The first child of that name; nullptr when there is none.
  const XmlElement* Child(std::string_view childName) const;
  std::vector<const XmlElement*> Children(std::string_view childName) const;
  // The first element of that name below this one, depth first; nullptr when there is none.
  const XmlElement* Find(std::string_view descendant) const;
  // The attribute's value, or "" when it is absent.
  std::string Attribute(std::string_view attribute) const;
};

// The document's root element. An error names the file, the line and what expat found wrong.
Result<XmlElement> ParseXml(const SourceFile& file);

}  // namespace pw::importer
