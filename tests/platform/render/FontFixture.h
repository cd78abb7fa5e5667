#pragma once
// A test with the text engine on the built-in font, the system's faces behind it.
#include <gtest/gtest.h>

#include <memory>

#include "platform/render/Font.h"

namespace pw::testing {

class FontFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto font = Font::Load(kDefaultFontPath);
    ASSERT_TRUE(font.ok()) << font.error();
    _font = std::move(*font);
  }
  std::unique_ptr<Font> _font;
};

}  // namespace pw::testing
