#pragma once
// Line breaking by the Unicode rules (the default line-breaking algorithm, UAX #14, on the classes of the
// Unicode Character Database that tools/make_line_break_table.py turns into a table at build time). Thai,
// Lao, Khmer and Myanmar letters (class SA) are taken as letters here: those scripts break at their spaces
// only. Thai breaks between its words too where a dictionary is at hand (WordBreak.h). Pure; any thread.
#include <cstdint>
#include <span>
#include <vector>

namespace pw {

enum class LineClass : std::uint8_t {
  XX,
  BK,
  CR,
  LF,
  NL,
  SP,
  ZW,
  ZWJ,
  CM,
  WJ,
  GL,
  BA,
  BB,
  B2,
  HY,
  CB,
  CL,
  CP,
  EX,
  IN,
  NS,
  OP,
  QU,
  IS,
  NU,
  PO,
  PR,
  SY,
  AL,
  HL,
  ID,
  EB,
  EM,
  H2,
  H3,
  JL,
  JV,
  JT,
  RI,
  OP30,      // an opening mark that is wide (East Asian Width F, W or H): no LB30
  CP30,      // the same for a closing one
  ExtPictCn  // an unassigned Extended_Pictographic code point (LB30b)
};

// The character's class, resolved as the default rules resolve AI, SG, XX, SA and CJ.
LineClass LineClassOf(char32_t cp);

enum class LineBreak : std::uint8_t { None, Allowed, Mandatory };

// For each character, whether a line may (or must) end after it; the last is Mandatory.
std::vector<LineBreak> LineBreaks(std::span<const char32_t> text);

}  // namespace pw
