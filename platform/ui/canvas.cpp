// canvas: drawing operations on a QPainter with the class library's conventions (right and bottom
// edges exclusive, text placed by its top, opaque text boxes with a solid brush).
#include "platform/ui/canvas.h"

#include <QFontMetrics>

#include "platform/ui/ansi_text.h"
#include "platform/ui/bitmaps.h"

namespace sorvel {
namespace {

// Turns drawing calls into QPainter calls, reading colours and styles from the canvas's own Brush,
// Pen and Font at the moment of each call. Begin attaches a painter and End detaches it; in
// between, operations load the pen, brush or font they need, so settings made directly on the
// painter may be overwritten. Straight edges are mostly filled as pixel runs instead of stroked,
// which keeps right and bottom exclusive. Text drawing and measuring both go through CurrentFont
// and so work from the same metrics.
constexpr int kTabStopChars = 8;

// Passes width and height because QRect's own right() and bottom() are inclusive: Left 0 and Right
// 10 cover pixels 0 to 9 in both forms.
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

Qt::PenStyle ToQPenStyle(TPenStyle style) {
  switch (style) {
    case psSolid: return Qt::SolidLine;
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psClear: return Qt::NoPen;
  }
  return Qt::SolidLine;
}

// "&&" is one "&"; a single "&" marks the next character as a shortcut and is not shown.
QString WithoutPrefixes(const QString& text) {
  QString result;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Skipping the ampersand appends whatever follows it, so "&File" gives "File" and "A&&B" gives
    // "A&B". One at the very end has nothing to mark and is kept.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    result.append(text[i]);
  }
  return result;
}

struct EdgeColors {
  TColor top_left;
  TColor bottom_right;
};

EdgeColors ColorsOf(TEdgeKind kind) {
  switch (kind) {
    case TEdgeKind::RaisedOuter: return {cl3DLight, cl3DDkShadow};
    case TEdgeKind::RaisedInner: return {clBtnHighlight, clBtnShadow};
    case TEdgeKind::SunkenOuter: return {clBtnShadow, clBtnHighlight};
    case TEdgeKind::SunkenInner: return {cl3DDkShadow, cl3DLight};
  }
  return {clBtnHighlight, clBtnShadow};
}

}  // namespace

void TCanvas::Begin(QPainter* painter) {
  painter_ = painter;
  // A null painter is accepted and leaves the canvas not painting, as after End.
  if (!painter_) return;
  painter_->setRenderHint(QPainter::Antialiasing, false);
  painter_->setRenderHint(QPainter::TextAntialiasing, false);
}

void TCanvas::End() { painter_ = nullptr; }

QFont TCanvas::CurrentFont() const {
  QFont font = Font.ToQFont();
  // Crisp text: each pixel is either the font colour or the background, as on the classic desktop.
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

void TCanvas::ApplyPen() {
  if (Pen.Style == psClear) {
    painter_->setPen(Qt::NoPen);
    return;
  }
  QPen pen(ToQColor(Pen.Color));
  // Qt takes width 0 as a cosmetic pen that ignores scaling, so anything below 1 is raised to 1.
  pen.setWidth(Pen.Width < 1 ? 1 : Pen.Width);
  pen.setStyle(ToQPenStyle(Pen.Style));
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter_->setPen(pen);
}

void TCanvas::ApplyBrush() {
  if (Brush.Style == bsClear) {
    painter_->setBrush(Qt::NoBrush);
  } else {
    painter_->setBrush(ToQColor(Brush.Color));
  }
}

void TCanvas::FillRect(const TRect& rect) {
  if (!painter_ || Brush.Style == bsClear || rect.Empty()) return;
  painter_->fillRect(ToQRect(rect), ToQColor(Brush.Color));
}

void TCanvas::FrameRect(const TRect& rect) {
  if (!painter_ || rect.Empty()) return;
  // The frame takes the brush's colour even when the brush style is clear; the pen plays no part.
  const QColor color = ToQColor(Brush.Color);
  painter_->fillRect(rect.Left, rect.Top, rect.Width(), 1, color);
  // Bottom is exclusive, so with Top 0 and Bottom 10 the lower line is row 9.
  painter_->fillRect(rect.Left, rect.Bottom - 1, rect.Width(), 1, color);
  painter_->fillRect(rect.Left, rect.Top, 1, rect.Height(), color);
  painter_->fillRect(rect.Right - 1, rect.Top, 1, rect.Height(), color);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  if (!painter_ || right <= left || bottom <= top) return;
  // The inside is filled first and the border goes over it; with a clear brush FillRect does
  // nothing and only the border appears.
  FillRect({left, top, right, bottom});
  if (Pen.Style == psClear) return;
  // The pen runs inside the rectangle, its last pixels on right - 1 and bottom - 1.
  const int width = Pen.Width < 1 ? 1 : Pen.Width;
  const QColor color = ToQColor(Pen.Color);
  if (Pen.Style == psSolid) {
    painter_->fillRect(left, top, right - left, width, color);
    // Wide borders grow inwards: with bottom 10 and width 3 this covers rows 7 to 9.
    painter_->fillRect(left, bottom - width, right - left, width, color);
    painter_->fillRect(left, top, width, bottom - top, color);
    painter_->fillRect(right - width, top, width, bottom - top, color);
    return;
  }
  ApplyPen();
  // The inside is already filled, so the brush is switched off to let drawRect add only the
  // outline.
  painter_->setBrush(Qt::NoBrush);
  // A one-pixel outline in Qt covers one pixel more than the given size, hence the - 1: from 0 to
  // 10 the size passed is 9 and the last pixel is 9.
  painter_->drawRect(left, top, right - left - 1, bottom - top - 1);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
  if (!painter_ || right <= left || bottom <= top) return;
  ApplyPen();
  ApplyBrush();
  painter_->drawEllipse(left, top, right - left - 1, bottom - top - 1);
}

void TCanvas::LineTo(int x, int y) {
  if (painter_ && Pen.Style != psClear) {
    ApplyPen();
    painter_->drawLine(PenPos.X, PenPos.Y, x, y);
  }
  // The position moves even with a clear pen or no painter, so a chain of LineTo calls stays in
  // step.
  PenPos = {x, y};
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  // An empty list leaves PenPos where it was; a single point only moves it.
  if (points.empty()) return;
  MoveTo(points.front().X, points.front().Y);
  for (size_t i = 1; i < points.size(); ++i) LineTo(points[i].X, points[i].Y);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  if (painter_) painter_->fillRect(x, y, 1, 1, ToQColor(color));
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  if (!painter_) return;
  const QFont font = CurrentFont();
  const QFontMetrics metrics(font);
  const QString shown = AnsiToQString(text);
  if (Brush.Style != bsClear) {
    // The box is exactly the advance width by the font height, so text drawn over older text of
    // the same size replaces it.
    painter_->fillRect(x, y, metrics.horizontalAdvance(shown), metrics.height(),
                       ToQColor(Brush.Color));
  }
  painter_->setFont(font);
  painter_->setPen(ToQColor(Font.Color()));
  // Qt places text by its baseline, so the ascent is added to turn the top y into one.
  painter_->drawText(x, y + metrics.ascent(), shown);
  // Leaves the pen position at the end of the text, still at its top, so a further TextOut from
  // there continues the line.
  PenPos = {x + metrics.horizontalAdvance(shown), y};
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
  if (!painter_ || rect.Empty()) return;
  painter_->save();
  // Intersecting keeps a clip set earlier by SetClipRect in force; the restore below brings it
  // back unchanged. Unlike TextOut, this method leaves PenPos alone.
  painter_->setClipRect(ToQRect(rect), Qt::IntersectClip);
  FillRect(rect);
  const QFont font = CurrentFont();
  painter_->setFont(font);
  painter_->setPen(ToQColor(Font.Color()));
  painter_->drawText(x, y + QFontMetrics(font).ascent(), AnsiToQString(text));
  painter_->restore();
}

int TCanvas::TextWidth(const std::string& text) const {
  return QFontMetrics(CurrentFont()).horizontalAdvance(AnsiToQString(text));
}

// The height depends on the font alone, so it is one line's height even for empty or multi-line
// text.
int TCanvas::TextHeight(const std::string&) const { return QFontMetrics(CurrentFont()).height(); }

int TCanvas::DrawText(const std::string& text, TRect& rect, unsigned flags) {
  QString shown = AnsiToQString(text);
  if (!(flags & DT_NOPREFIX)) shown = WithoutPrefixes(shown);
  int qt_flags = 0;
  // DT_LEFT is 0 and cannot be tested, so left is what remains; centre wins when both DT_CENTER
  // and DT_RIGHT are set.
  if (flags & DT_CENTER) qt_flags |= Qt::AlignHCenter;
  else if (flags & DT_RIGHT) qt_flags |= Qt::AlignRight;
  else qt_flags |= Qt::AlignLeft;
  // Vertical placement counts only for single-line text. For example DT_CENTER, DT_VCENTER and
  // DT_SINGLELINE together (0x25) centre both ways, while without DT_SINGLELINE (0x05) the text
  // starts at the top.
  if (flags & DT_SINGLELINE) {
    qt_flags |= Qt::TextSingleLine;
    if (flags & DT_VCENTER) qt_flags |= Qt::AlignVCenter;
    else if (flags & DT_BOTTOM) qt_flags |= Qt::AlignBottom;
    else qt_flags |= Qt::AlignTop;
  } else {
    qt_flags |= Qt::AlignTop;
  }
  if (flags & DT_WORDBREAK) qt_flags |= Qt::TextWordWrap;
  if (flags & DT_EXPANDTABS) qt_flags |= Qt::TextExpandTabs;

  const QFont font = CurrentFont();
  const QFontMetrics metrics(font);
  const int tab_width = metrics.horizontalAdvance(' ') * kTabStopChars;
  // With DT_WORDBREAK the width of the incoming rectangle is the wrapping limit, so a caller that
  // measures must set Right first.
  const QRect bounds = metrics.boundingRect(ToQRect(rect), qt_flags, shown, tab_width);
  if (flags & DT_CALCRECT) {
    // One line measures as TextWidth does, so that sizes computed either way agree.
    const bool one_line = (flags & DT_SINGLELINE) || !shown.contains('\n');
    // Left and Top stay fixed and only Right and Bottom are moved. Wrapped or multi-line text
    // takes the width of the laid-out block instead of a single advance.
    rect.Right = rect.Left + (one_line && !(flags & DT_WORDBREAK) ? metrics.horizontalAdvance(shown)
                                                                  : bounds.width());
    rect.Bottom = rect.Top + bounds.height();
    return bounds.height();
  }
  // Without a painter the height is still returned, so callers can measure outside painting.
  if (!painter_) return bounds.height();
  painter_->save();
  // The clip only narrows what is already clipped, and restore drops it again together with the
  // font and pen.
  if (!(flags & DT_NOCLIP)) painter_->setClipRect(ToQRect(rect), Qt::IntersectClip);
  painter_->setFont(font);
  painter_->setPen(ToQColor(Font.Color()));
  painter_->drawText(ToQRect(rect), qt_flags, shown);
  painter_->restore();
  return bounds.height();
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  if (!painter_ || bitmap.Empty()) return;
  // The masked copy is made anew on each call, so changes to the bitmap or its TransparentColor
  // show at the next draw.
  if (bitmap.Transparent) {
    painter_->drawImage(x, y, MaskedImage(bitmap.Image(), bitmap.TransparentColor));
  } else {
    painter_->drawImage(x, y, bitmap.Image());
  }
}

void TCanvas::StretchDraw(const TRect& rect, const TBitmap& bitmap) {
  if (!painter_ || bitmap.Empty()) return;
  // Masking comes before scaling, while the pixels still have their exact colours to compare with
  // the key.
  const QImage image =
      bitmap.Transparent ? MaskedImage(bitmap.Image(), bitmap.TransparentColor) : bitmap.Image();
  painter_->drawImage(ToQRect(rect), image);
}

void TCanvas::DrawFocusRect(const TRect& rect) {
  if (!painter_ || rect.Empty()) return;
  painter_->save();
  painter_->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  // Every other pixel of the frame, inverted: a second call restores the picture.
  const QColor invert(255, 255, 255);
  auto dot = [&](int x, int y) {
    if (((x + y) & 1) == 0) painter_->fillRect(x, y, 1, 1, invert);
  };
  for (int x = rect.Left; x < rect.Right; ++x) {
    dot(x, rect.Top);
    // In a frame one pixel high the two rows coincide; drawing both would flip each dot twice and
    // erase it. The column test below does the same for width 1.
    if (rect.Bottom - 1 > rect.Top) dot(x, rect.Bottom - 1);
  }
  // The corners were done with the rows, so the columns leave them out; a second flip would undo
  // them.
  for (int y = rect.Top + 1; y < rect.Bottom - 1; ++y) {
    dot(rect.Left, y);
    if (rect.Right - 1 > rect.Left) dot(rect.Right - 1, y);
  }
  painter_->restore();
}

void TCanvas::DrawEdge(const TRect& rect, TEdgeKind kind, TEdgeSides sides) {
  if (!painter_ || rect.Empty()) return;
  const EdgeColors colors = ColorsOf(kind);
  const QColor light = ToQColor(colors.top_left);
  const QColor dark = ToQColor(colors.bottom_right);
  if (sides.Contains(TEdgeSide::Top)) painter_->fillRect(rect.Left, rect.Top, rect.Width(), 1, light);
  if (sides.Contains(TEdgeSide::Left)) painter_->fillRect(rect.Left, rect.Top, 1, rect.Height(), light);
  // The dark sides are drawn after the light ones, so the top-right and bottom-left corners come
  // out dark when both colours meet there.
  if (sides.Contains(TEdgeSide::Bottom)) {
    painter_->fillRect(rect.Left, rect.Bottom - 1, rect.Width(), 1, dark);
  }
  if (sides.Contains(TEdgeSide::Right)) {
    painter_->fillRect(rect.Right - 1, rect.Top, 1, rect.Height(), dark);
  }
}

void TCanvas::Frame3D(TRect& rect, TColor top_left, TColor bottom_right, int width) {
  // Stops early once the rectangle is used up, so a width larger than the rectangle allows is
  // harmless.
  for (int i = 0; i < width && !rect.Empty(); ++i) {
    if (painter_) {
      const QColor light = ToQColor(top_left);
      const QColor dark = ToQColor(bottom_right);
      painter_->fillRect(rect.Left, rect.Top, rect.Width(), 1, light);
      painter_->fillRect(rect.Left, rect.Top, 1, rect.Height(), light);
      painter_->fillRect(rect.Left, rect.Bottom - 1, rect.Width(), 1, dark);
      painter_->fillRect(rect.Right - 1, rect.Top, 1, rect.Height(), dark);
    }
    // The rectangle shrinks even without a painter, so layout worked out from it is the same in
    // and out of painting. With width 2, a rectangle from 0 to 10 ends as 2 to 8.
    rect = rect.Inflated(-1, -1);
  }
}

void TCanvas::SetClipRect(const TRect& rect) {
  if (!painter_) return;
  if (rect.Empty()) {
    painter_->setClipping(false);
  } else {
    // This replaces the current clip instead of intersecting with it, so a second call can widen
    // the area again.
    painter_->setClipRect(ToQRect(rect));
  }
}

}  // namespace sorvel
