// Small helpers for the Qt layer's tests: pixels of a rendering as TColor, and counting them.
#pragma once

#include <QImage>

#include "platform/ui/graphics.h"

namespace sorvel::test {

inline TColor PixelAt(const QImage& image, int x, int y) { return FromQColor(image.pixelColor(x, y)); }

// How many pixels of the rectangle have the colour.
inline int CountColor(const QImage& image, const TRect& r, TColor color) {
  const TColor rgb = ColorToRGB(color);
  int count = 0;
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) {
      if (image.valid(x, y) && PixelAt(image, x, y) == rgb) ++count;
    }
  }
  return count;
}

// A canvas over a fresh image of one colour, painting until it is destroyed.
class ImageCanvas {
 public:
  ImageCanvas(int width, int height, TColor fill = clWhite)
      : image_(width, height, QImage::Format_RGB32) {
    image_.fill(ToQColor(fill));
    painter_.begin(&image_);
    canvas_.Begin(&painter_);
  }
  TCanvas& canvas() { return canvas_; }
  // Ends the painting and hands out the pixels.
  const QImage& image() {
    canvas_.End();
    if (painter_.isActive()) painter_.end();
    return image_;
  }

 private:
  QImage image_;
  QPainter painter_;
  TCanvas canvas_;
};

}  // namespace sorvel::test
