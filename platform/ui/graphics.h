// graphics: colours, rectangles, fonts, brushes and pens in the class library's terms.
// A colour is $BBGGRR (red in the low byte); a value with the top bit set names a system colour by
// its index, which maps to a fixed palette so that drawing is the same on every machine.
#pragma once

#include <QColor>
#include <QFont>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/tset.h"

namespace sorvel {

using TColor = int32_t;

inline constexpr TColor kSystemColorFlag = static_cast<TColor>(0x80000000u);
constexpr TColor SystemColor(int index) { return kSystemColorFlag | index; }

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clLtGray = 0xC0C0C0;
inline constexpr TColor clDkGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor clScrollBar = SystemColor(0);
inline constexpr TColor clBackground = SystemColor(1);
inline constexpr TColor clActiveCaption = SystemColor(2);
inline constexpr TColor clInactiveCaption = SystemColor(3);
inline constexpr TColor clMenu = SystemColor(4);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowFrame = SystemColor(6);
inline constexpr TColor clMenuText = SystemColor(7);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clCaptionText = SystemColor(9);
inline constexpr TColor clActiveBorder = SystemColor(10);
inline constexpr TColor clInactiveBorder = SystemColor(11);
inline constexpr TColor clAppWorkSpace = SystemColor(12);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clGrayText = SystemColor(17);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clInactiveCaptionText = SystemColor(19);
inline constexpr TColor clBtnHighlight = SystemColor(20);
inline constexpr TColor cl3DDkShadow = SystemColor(21);
inline constexpr TColor cl3DLight = SystemColor(22);
inline constexpr TColor clInfoText = SystemColor(23);
inline constexpr TColor clInfoBk = SystemColor(24);

// The $BBGGRR value a colour is drawn with: system colours through the palette, clNone and
// clDefault as black.
TColor ColorToRGB(TColor color);
// clNone is "no colour": fully transparent.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// Colour identifiers as stored forms write them ("clRed"); unknown names give nullopt.
std::optional<TColor> IdentToColor(const std::string& ident);
std::optional<std::string> ColorToIdent(TColor color);
// An identifier, or a number in decimal or with "$" in hexadecimal; nullopt when neither.
std::optional<TColor> StringToColor(const std::string& text);
std::string ColorToString(TColor color);  // the identifier when there is one, else "$00BBGGRR"

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

// Right and bottom are exclusive, as in the class library: a cell from 0 to 64 is 64 pixels wide.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  TRect Inflated(int dx, int dy) const { return {Left - dx, Top - dy, Right + dx, Bottom + dy}; }
  bool operator==(const TRect&) const = default;
};

inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }
TRect IntersectRect(const TRect& a, const TRect& b);

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
using enum TFontStyle;

enum class TFontPitch { fpDefault, fpVariable, fpFixed };
using enum TFontPitch;

inline constexpr int kPixelsPerInch = 96;
inline constexpr int DEFAULT_CHARSET = 1;

// A font as the class library knows it. Height below zero is the character height in pixels, above
// zero the cell height; Size is in points at 96 pixels per inch. OnChange fires on every change.
class TFont {
 public:
  TFont() = default;
  TFont(const TFont& other) { Assign(other); }
  TFont& operator=(const TFont& other) { Assign(other); return *this; }

  const std::string& Name() const { return name_; }
  int Height() const { return height_; }
  int Size() const;
  TColor Color() const { return color_; }
  TFontStyles Style() const { return style_; }
  int Charset() const { return charset_; }
  TFontPitch Pitch() const { return pitch_; }

  void SetName(const std::string& name);
  void SetHeight(int height);
  void SetSize(int points);
  void SetColor(TColor color);
  void SetStyle(TFontStyles style);
  void SetCharset(int charset);
  void SetPitch(TFontPitch pitch);

  // Copies every attribute and fires OnChange once (when anything changed).
  void Assign(const TFont& other);
  // Copies every attribute without firing OnChange: following a default is no change of one's own.
  void AssignQuietly(const TFont& other);
  // The same face, size and style: what sharing one system font handle means. The colour is not
  // part of a font handle.
  bool SameHandle(const TFont& other) const;
  bool operator==(const TFont& other) const { return SameHandle(other) && color_ == other.color_; }

  QFont ToQFont() const;

  std::function<void()> OnChange;  // not copied by Assign

 private:
  void Changed();

  std::string name_ = "Sans";
  int height_ = -11;
  TColor color_ = clWindowText;
  TFontStyles style_;
  int charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = fpDefault;
};

enum class TBrushStyle { bsSolid, bsClear };
using enum TBrushStyle;

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psClear };
using enum TPenStyle;

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
};

}  // namespace sorvel
