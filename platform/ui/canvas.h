// canvas: the class library's drawing surface over a QPainter. A canvas keeps its own brush, pen
// and font and applies them to each operation, so callers set colours the way the library's
// drawing code does and never touch Qt. Without a painter (outside painting) drawing does nothing
// and the text measurements still answer.
#pragma once

#include <QPainter>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"

namespace sorvel {

class TBitmap;

// Flags of DrawText, the device's text drawing.
inline constexpr unsigned DT_LEFT = 0x0000;
inline constexpr unsigned DT_CENTER = 0x0001;
inline constexpr unsigned DT_RIGHT = 0x0002;
inline constexpr unsigned DT_VCENTER = 0x0004;
inline constexpr unsigned DT_BOTTOM = 0x0008;
inline constexpr unsigned DT_WORDBREAK = 0x0010;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_EXPANDTABS = 0x0040;
inline constexpr unsigned DT_NOCLIP = 0x0100;
inline constexpr unsigned DT_CALCRECT = 0x0400;
inline constexpr unsigned DT_NOPREFIX = 0x0800;

// 3-D edges: each is a pair of colours, top-left and bottom-right.
enum class TEdgeKind { RaisedOuter, RaisedInner, SunkenOuter, SunkenInner };
enum class TEdgeSide { Left, Top, Right, Bottom };
using TEdgeSides = TSet<TEdgeSide>;
inline const TEdgeSides kAllEdges = {TEdgeSide::Left, TEdgeSide::Top, TEdgeSide::Right,
                                     TEdgeSide::Bottom};
inline const TEdgeSides kTopLeftEdges = {TEdgeSide::Left, TEdgeSide::Top};
inline const TEdgeSides kBottomRightEdges = {TEdgeSide::Right, TEdgeSide::Bottom};

class TCanvas {
 public:
  TCanvas() = default;
  explicit TCanvas(QPainter* painter) { Begin(painter); }
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // Binds the canvas to a painter for one painting; End unbinds it.
  void Begin(QPainter* painter);
  void End();
  bool Painting() const { return painter_ != nullptr; }
  QPainter* Painter() const { return painter_; }

  TBrush Brush;
  TPen Pen;
  TFont Font;
  TPoint PenPos;

  void FillRect(const TRect& rect);
  void FrameRect(const TRect& rect);  // one pixel inside the rectangle, in the brush colour
  void Rectangle(int left, int top, int right, int bottom);
  void Rectangle(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
  void Ellipse(int left, int top, int right, int bottom);
  void Ellipse(const TRect& rect) { Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom); }
  void MoveTo(int x, int y) { PenPos = {x, y}; }
  void LineTo(int x, int y);
  void Polyline(const std::vector<TPoint>& points);
  void SetPixel(int x, int y, TColor color);

  // Text at (x, y), the top of the text; with a solid brush the text's box is filled first.
  void TextOut(int x, int y, const std::string& text);
  // Text at (x, y) clipped to the rectangle, which a solid brush fills first.
  void TextRect(const TRect& rect, int x, int y, const std::string& text);
  int TextWidth(const std::string& text) const;
  int TextHeight(const std::string& text) const;
  // The device's text drawing in a rectangle; with DT_CALCRECT it only measures, widening or
  // lowering the rectangle. Returns the height of the text.
  int DrawText(const std::string& text, TRect& rect, unsigned flags);

  void Draw(int x, int y, const TBitmap& bitmap);
  void StretchDraw(const TRect& rect, const TBitmap& bitmap);
  void DrawFocusRect(const TRect& rect);  // a dotted frame that a second call removes
  void DrawEdge(const TRect& rect, TEdgeKind kind, TEdgeSides sides = kAllEdges);
  // A frame of `width` pixels, top-left in one colour and bottom-right in another; the rectangle
  // shrinks by the width.
  void Frame3D(TRect& rect, TColor top_left, TColor bottom_right, int width);

  // Clipping for the rest of the painting; an empty rectangle clears it.
  void SetClipRect(const TRect& rect);

  // Whether the device shows this colour as it is (no dithering): always, on a true-colour device.
  static bool IsPureColor(TColor) { return true; }

 private:
  QFont CurrentFont() const;
  void ApplyPen();
  void ApplyBrush();

  QPainter* painter_ = nullptr;
};

}  // namespace sorvel
