// Colours, their names and fonts.
#include <gtest/gtest.h>

#include "platform/ui/graphics.h"

namespace sorvel {
namespace {

TEST(Colors, NamedColoursAreBlueGreenRed) {
  struct Case { TColor color; int red; int green; int blue; };
  const Case cases[] = {
      {clAqua, 0, 255, 255},   {clRed, 255, 0, 0},      {clYellow, 255, 255, 0},
      {clPurple, 128, 0, 128}, {clNavy, 0, 0, 128},     {clBlue, 0, 0, 255},
      {clWindow, 255, 255, 255}, {clWindowText, 0, 0, 0}, {clBtnFace, 192, 192, 192},
      {clHighlight, 0, 0, 128}, {clHighlightText, 255, 255, 255},
  };
  // Red is the lowest byte and blue the highest of the three: 0xFFFF00 has red 00, green FF and
  // blue FF, which is aqua. Read in the usual web order it would be yellow.
  EXPECT_EQ(clAqua, 0xFFFF00);
  for (const Case& c : cases) {
    SCOPED_TRACE(ColorToString(c.color));
    const QColor q = ToQColor(c.color);
    EXPECT_EQ(q.red(), c.red);
    EXPECT_EQ(q.green(), c.green);
    EXPECT_EQ(q.blue(), c.blue);
    // The way back yields a plain colour, so a system colour such as clBtnFace has to be resolved
    // through ColorToRGB before the two can match.
    EXPECT_EQ(FromQColor(q), ColorToRGB(c.color));
  }
  EXPECT_EQ(ToQColor(clNone).alpha(), 0);
}

TEST(Colors, NamesAndNumbersReadBackAsWritten) {
  struct Case { const char* text; std::optional<TColor> color; };
  // Decimal 255 is $0000FF, which is red. -2147483633 is $8000000F as a signed 32-bit number, a
  // system colour with index 15. $1FFFFFFFF needs more than 32 bits and is refused, as are a lone
  // $ and trailing letters.
  const Case cases[] = {
      {"clRed", clRed},         {"CLAQUA", clAqua},           {"clBtnFace", clBtnFace},
      {"$00FF00", clLime},      {"255", clRed},               {"-2147483633", clBtnFace},
      {"$80000005", clWindow},  {"clNoSuchColour", std::nullopt}, {"$", std::nullopt},
      {"12x", std::nullopt},    {"$1FFFFFFFF", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StringToColor(c.text), c.color);
  }
  // Other writers mark system colours with the whole top byte; the index is what counts.
  EXPECT_EQ(ColorToRGB(*StringToColor("-16777201")), ColorToRGB(clBtnFace));
  EXPECT_EQ(ColorToString(clPurple), "clPurple");
  EXPECT_EQ(ColorToString(0x123456), "$00123456");
  EXPECT_EQ(StringToColor(ColorToString(0x123456)), 0x123456);
}

TEST(Font, SizeAndHeightAgreeAtNinetySixPixelsPerInch) {
  TFont font;
  int changes = 0;
  font.OnChange = [&] { ++changes; };
  font.SetSize(10);
  // Ten points at 96 pixels per inch are 10 * 96 / 72 = 13.3 pixels, rounded to 13 and stored as
  // negative. Going back, 13 * 72 / 96 = 9.75 rounds to 10, so the size survives.
  EXPECT_EQ(font.Height(), -13);
  EXPECT_EQ(font.Size(), 10);
  font.SetHeight(-13);  // no change, no notification
  EXPECT_EQ(changes, 1);

  TFont other;
  other.SetName("Arial");
  other.SetColor(clRed);
  font.Assign(other);
  // Assign changes several attributes but notifies once.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(font.Name(), "Arial");
  EXPECT_TRUE(font == other);
  other.SetColor(clBlue);
  EXPECT_TRUE(font.SameHandle(other)) << "the colour is no part of the handle";
  EXPECT_FALSE(font == other);
}

}  // namespace
}  // namespace sorvel
