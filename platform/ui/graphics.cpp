// graphics: the palette, colour names and fonts.
#include "platform/ui/graphics.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <strings.h>

namespace sorvel {
namespace {

// The system colours as a classic desktop shows them, by index.
constexpr std::array<TColor, 25> kSystemPalette = {
    0xC0C0C0,  // scroll bar
    0x808000,  // background
    0x800000,  // active caption
    0x808080,  // inactive caption
    0xC0C0C0,  // menu
    0xFFFFFF,  // window
    0x000000,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0xFFFFFF,  // caption text
    0xC0C0C0,  // active border
    0xC0C0C0,  // inactive border
    0x808080,  // application work space
    0x800000,  // highlight
    0xFFFFFF,  // highlight text
    0xC0C0C0,  // button face
    0x808080,  // button shadow
    0x808080,  // gray text
    0x000000,  // button text
    0xC0C0C0,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x000000,  // 3-D dark shadow
    0xDFDFDF,  // 3-D light
    0x000000,  // info text
    0xE1FFFF,  // info background
};

// One colour and its identifier. The table is searched from the top in both directions, so its
// order matters.
struct ColorName {
  TColor color;
  const char* name;
};

// First name wins when a colour has two (clGray before clDkGray).
constexpr ColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clLtGray, "clLtGray"},
    {clDkGray, "clDkGray"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
};

}  // namespace

// System colours have the top bit set and are therefore negative as TColor. clBtnFace is
// $8000000F, whose low byte 15 selects $C0C0C0 in the palette; an index past the palette's end
// gives black.
TColor ColorToRGB(TColor color) {
  if (color < 0) {
    const int index = color & 0xFF;
    return index < static_cast<int>(kSystemPalette.size()) ? kSystemPalette[index] : clBlack;
  }
  // These two are positive, so the test above does not catch them; masking them would give $FFFFFF
  // and $000000.
  if (color == clNone || color == clDefault) return clBlack;
  return color & 0xFFFFFF;
}

QColor ToQColor(TColor color) {
  // Tested before ColorToRGB, which would turn clNone into opaque black.
  if (color == clNone) return QColor(0, 0, 0, 0);
  const TColor rgb = ColorToRGB(color);
  // Red is in the low byte: clMaroon, $000080, becomes red 128, green 0, blue 0.
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// Alpha is dropped, so clNone does not survive a round trip through QColor: it comes back as
// clBlack.
TColor FromQColor(const QColor& color) {
  return color.red() | (color.green() << 8) | (color.blue() << 16);
}

std::optional<TColor> IdentToColor(const std::string& ident) {
  for (const ColorName& entry : kColorNames) {
    if (strcasecmp(entry.name, ident.c_str()) == 0) return entry.color;
  }
  return std::nullopt;
}

// Compares the stored values, not the drawn ones, so clWindowText keeps its own name although it
// is drawn black. $C0C0C0 gives clSilver, which stands before clLtGray.
std::optional<std::string> ColorToIdent(TColor color) {
  for (const ColorName& entry : kColorNames) {
    if (entry.color == color) return std::string(entry.name);
  }
  return std::nullopt;
}

// Names are tried first, then numbers. "$8000000F" and "-2147483633" both give clBtnFace, since
// they are the same 32 bits. A minus sign is accepted only in decimal.
std::optional<TColor> StringToColor(const std::string& text) {
  if (auto named = IdentToColor(text)) return named;
  std::string_view digits = text;
  int base = 10;
  if (!digits.empty() && digits.front() == '$') {
    digits.remove_prefix(1);
    base = 16;
  }
  bool negative = base == 10 && !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The whole text must be digits of the base, so "12px" is refused, and the value must fit in 32
  // bits.
  if (error != std::errc() || end != digits.data() + digits.size() || value > 0xFFFFFFFFu) {
    return std::nullopt;
  }
  const auto bits = static_cast<uint32_t>(value);
  return negative ? -static_cast<TColor>(bits) : static_cast<TColor>(bits);
}

std::string ColorToString(TColor color) {
  if (auto name = ColorToIdent(color)) return *name;
  char text[12];
  // Eight digits padded with zeros, so $123456 is written as "$00123456", which StringToColor
  // reads back.
  std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(color));
  return text;
}

TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  // Rectangles that are apart or only touch give all zeros, not a rectangle with negative or zero
  // size at some position. Spans 0 to 10 and 10 to 20 meet at 10 and so share nothing.
  if (r.Empty()) return {};
  return r;
}

// Adding half of 96 rounds to the nearest point: the default height -11 gives (792 + 48) / 96,
// which is 8. The sign of the height is ignored.
int TFont::Size() const {
  const int pixels = height_ < 0 ? -height_ : height_;
  return (pixels * 72 + kPixelsPerInch / 2) / kPixelsPerInch;
}

void TFont::SetName(const std::string& name) {
  // As in the other setters, an equal value returns early, so OnChange fires only for a real
  // change.
  if (name == name_) return;
  name_ = name;
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Changed();
}

// Stores a negative height, meaning character height. 8 points give -(768 + 36) / 72, which is
// -11, and Size turns that back into 8.
void TFont::SetSize(int points) { SetHeight(-(points * kPixelsPerInch + 36) / 72); }

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::SetCharset(int charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}

void TFont::AssignQuietly(const TFont& other) {
  // Taking the callback out makes Changed find nothing to call during Assign. It is cleared
  // explicitly because a moved-from std::function is left in an unspecified state.
  auto notify = std::move(OnChange);
  OnChange = nullptr;
  Assign(other);
  OnChange = std::move(notify);
}

// Writes the fields directly instead of using the setters, which would fire OnChange once for each
// differing attribute. The target keeps its own OnChange; the copy constructor and operator= come
// through here too.
void TFont::Assign(const TFont& other) {
  if (this == &other || (*this == other && charset_ == other.charset_)) return;
  name_ = other.name_;
  height_ = other.height_;
  color_ = other.color_;
  style_ = other.style_;
  charset_ = other.charset_;
  pitch_ = other.pitch_;
  Changed();
}

bool TFont::SameHandle(const TFont& other) const {
  return name_ == other.name_ && height_ == other.height_ && style_ == other.style_ &&
         charset_ == other.charset_ && pitch_ == other.pitch_;
}

QFont TFont::ToQFont() const {
  QFont font(QString::fromStdString(name_));
  // The hint guides Qt's choice of a substitute when the named face is not installed.
  font.setStyleHint(pitch_ == fpFixed ? QFont::TypeWriter : QFont::SansSerif);
  // A positive height includes the internal leading, which is about a fifth of it.
  const int pixels = height_ < 0 ? -height_ : std::max(1, height_ * 4 / 5);
  // Qt requires a pixel size above zero. Height -11 gives 11 pixels, height 16 gives 64 / 5, which
  // is 12, and height 0 gives 1.
  font.setPixelSize(std::max(1, pixels));
  font.setBold(style_.Contains(fsBold));
  font.setItalic(style_.Contains(fsItalic));
  font.setUnderline(style_.Contains(fsUnderline));
  font.setStrikeOut(style_.Contains(fsStrikeOut));
  font.setFixedPitch(pitch_ == fpFixed);
  return font;
}

void TFont::Changed() {
  if (OnChange) OnChange();
}

}  // namespace sorvel
