#include "platform/render/LineBreak.h"

#include <algorithm>

namespace pw {

namespace {

struct Range {
  char32_t first;
  char32_t last;
  LineClass value;
};

// Every code point not in the table is AL.
constexpr Range kTable[] = {
#include "LineBreakTable.inc"
};

using C = LineClass;

bool In(C c, std::initializer_list<C> set) {
  return std::find(set.begin(), set.end(), c) != set.end();
}

bool IsOp(C c) {
  return c == C::OP || c == C::OP30;
}
bool IsCp(C c) {
  return c == C::CP || c == C::CP30;
}
bool IsAlHl(C c) {
  return c == C::AL || c == C::HL;
}
// ExtPictCn breaks as ID everywhere but in LB30b.
bool IsId(C c) {
  return c == C::ID || c == C::ExtPictCn;
}
bool IsHangul(C c) {
  return In(c, {C::JL, C::JV, C::JT, C::H2, C::H3});
}

}  // namespace

LineClass LineClassOf(char32_t cp) {
  const Range* end = std::end(kTable);
  const Range* it = std::upper_bound(std::begin(kTable), end, cp,
                                     [](char32_t value, const Range& r) { return value < r.first; });
  if (it == std::begin(kTable)) return C::AL;
  --it;
  return cp <= it->last ? it->value : C::AL;
}

std::vector<LineBreak> LineBreaks(std::span<const char32_t> text) {
  const std::size_t n = text.size();
  std::vector<LineBreak> out(n, LineBreak::None);
  if (n == 0) return out;
  // LB9 and LB10: a combining mark or a joiner takes the class of what it follows (it never starts a line
  // there); after a space, a line end or at the start it is AL.
  std::vector<C> cls(n);
  std::vector<bool> attached(n, false);
  std::vector<C> raw(n);
  for (std::size_t i = 0; i < n; ++i) {
    raw[i] = LineClassOf(text[i]);
    cls[i] = raw[i];
    if (raw[i] == C::CM || raw[i] == C::ZWJ) {
      if (i > 0 && !In(cls[i - 1], {C::BK, C::CR, C::LF, C::NL, C::SP, C::ZW})) {
        cls[i] = cls[i - 1];
        attached[i] = true;
      } else {
        cls[i] = C::AL;
      }
    }
  }

  // LB25, as the tailoring of numbers: nothing breaks inside (PR|PO)? (OP|HY)? NU (NU|SY|IS)* (CL|CP)? (PR|PO)?
  // (marks that went with a character are skipped: they never break anyway).
  std::vector<bool> inNumber(n, false);
  {
    std::vector<std::size_t> at;  // the characters that are not attached marks
    for (std::size_t i = 0; i < n; ++i) {
      if (!attached[i]) at.push_back(i);
    }
    std::size_t k = 0;
    while (k < at.size()) {
      std::size_t j = k;
      auto is = [&](std::size_t q, auto pred) { return q < at.size() && pred(cls[at[q]]); };
      if (is(j, [](C c) { return c == C::PR || c == C::PO; })) ++j;
      if (is(j, [](C c) { return IsOp(c) || c == C::HY; })) ++j;
      if (!is(j, [](C c) { return c == C::NU; })) {
        ++k;
        continue;
      }
      ++j;
      while (is(j, [](C c) { return c == C::NU || c == C::SY || c == C::IS; })) ++j;
      if (is(j, [](C c) { return c == C::CL || IsCp(c); })) ++j;
      bool endsInAffix = false;
      if (is(j, [](C c) { return c == C::PR || c == C::PO; })) ++j, endsInAffix = true;
      for (std::size_t q = k + 1; q < j; ++q) inNumber[at[q]] = true;
      k = endsInAffix ? j - 1 : j;  // a closing affix may open the next number: "(0,1)+(2,3)"
    }
  }

  // The rules in order for the place between i - 1 and i; `before` is the class before a run of spaces that
  // ends at i - 1 (the class at i - 1 when there is none).
  C before = C::XX;
  int regionalIndicators = 0;  // in a row, ending at i - 1
  auto decide = [&](std::size_t i) -> LineBreak {
    const C a = cls[i - 1];
    const C b = cls[i];
    if (a == C::BK) return LineBreak::Mandatory;                                         // LB4
    if (a == C::CR && b == C::LF) return LineBreak::None;                                // LB5
    if (In(a, {C::CR, C::LF, C::NL})) return LineBreak::Mandatory;                       // LB5
    if (In(b, {C::BK, C::CR, C::LF, C::NL})) return LineBreak::None;                     // LB6
    if (b == C::SP || b == C::ZW) return LineBreak::None;                                // LB7
    if (before == C::ZW) return LineBreak::Allowed;                                      // LB8
    if (raw[i - 1] == C::ZWJ) return LineBreak::None;                                    // LB8a
    if (attached[i]) return LineBreak::None;                                             // LB9
    if (a == C::WJ || b == C::WJ) return LineBreak::None;                                // LB11
    if (a == C::GL) return LineBreak::None;                                              // LB12
    if (b == C::GL && !In(a, {C::SP, C::BA, C::HY})) return LineBreak::None;             // LB12a
    if (In(b, {C::CL, C::CP, C::CP30, C::EX, C::IS, C::SY})) return LineBreak::None;     // LB13
    if (IsOp(before)) return LineBreak::None;                                            // LB14
    if (before == C::QU && IsOp(b)) return LineBreak::None;                              // LB15
    if ((before == C::CL || IsCp(before)) && b == C::NS) return LineBreak::None;         // LB16
    if (before == C::B2 && b == C::B2) return LineBreak::None;                           // LB17
    if (a == C::SP) return LineBreak::Allowed;                                           // LB18
    if (a == C::QU || b == C::QU) return LineBreak::None;                                // LB19
    if (a == C::CB || b == C::CB) return LineBreak::Allowed;                             // LB20
    if (In(b, {C::BA, C::HY, C::NS}) || a == C::BB) return LineBreak::None;              // LB21
    if (In(a, {C::HY, C::BA}) && i >= 2 && cls[i - 2] == C::HL) return LineBreak::None;  // LB21a
    if (a == C::SY && b == C::HL) return LineBreak::None;                                // LB21b
    if (b == C::IN) return LineBreak::None;                                              // LB22
    if ((IsAlHl(a) && b == C::NU) || (a == C::NU && IsAlHl(b))) return LineBreak::None;  // LB23
    if ((a == C::PR && (IsId(b) || b == C::EB || b == C::EM)) ||
        ((IsId(a) || a == C::EB || a == C::EM) && b == C::PO))
      return LineBreak::None;  // LB23a
    if ((In(a, {C::PR, C::PO}) && IsAlHl(b)) || (IsAlHl(a) && In(b, {C::PR, C::PO})))
      return LineBreak::None;                                                       // LB24
    if (inNumber[i]) return LineBreak::None;                                        // LB25
    if (a == C::JL && In(b, {C::JL, C::JV, C::H2, C::H3})) return LineBreak::None;  // LB26
    if (In(a, {C::JV, C::H2}) && In(b, {C::JV, C::JT})) return LineBreak::None;
    if (In(a, {C::JT, C::H3}) && b == C::JT) return LineBreak::None;
    if ((IsHangul(a) && b == C::PO) || (a == C::PR && IsHangul(b))) return LineBreak::None;  // LB27
    if (IsAlHl(a) && IsAlHl(b)) return LineBreak::None;                                      // LB28
    if (a == C::IS && IsAlHl(b)) return LineBreak::None;                                     // LB29
    if ((In(a, {C::AL, C::HL, C::NU}) && b == C::OP) || (a == C::CP && In(b, {C::AL, C::HL, C::NU})))
      return LineBreak::None;                                                             // LB30
    if (a == C::RI && b == C::RI && regionalIndicators % 2 == 1) return LineBreak::None;  // LB30a
    if ((a == C::EB || a == C::ExtPictCn) && b == C::EM) return LineBreak::None;          // LB30b
    return LineBreak::Allowed;                                                            // LB31
  };
  for (std::size_t i = 1; i < n; ++i) {
    const C a = cls[i - 1];
    if (a != C::SP) before = a;
    if (cls[i - 1] == C::RI) {
      regionalIndicators = attached[i - 1] ? regionalIndicators : regionalIndicators + 1;
    } else {
      regionalIndicators = 0;
    }
    out[i - 1] = decide(i);
  }
  out[n - 1] = LineBreak::Mandatory;  // LB3
  return out;
}

}  // namespace pw
