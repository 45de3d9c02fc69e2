// bitmaps: TBitmap over a QImage and TImageList, the list of same-sized images with one colour
// transparent that grids draw their indicator from.
#pragma once

#include <QImage>
#include <memory>
#include <vector>

#include "platform/ui/canvas.h"

namespace sorvel {

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height) { SetSize(width, height); }
  TBitmap(const TBitmap& other)
      : Transparent(other.Transparent), TransparentColor(other.TransparentColor),
        image_(other.Image()) {}
  TBitmap& operator=(const TBitmap& other);
  ~TBitmap();

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool Empty() const { return image_.isNull(); }
  void SetSize(int width, int height);  // new pixels are white

  // Drawing into the bitmap; what was drawn is in the image from the next read on.
  TCanvas& Canvas();
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);
  const QImage& Image() const;

  // Draw leaves the pixels of TransparentColor untouched when Transparent is set.
  bool Transparent = false;
  TColor TransparentColor = clWhite;

 private:
  void EndPainting() const;

  mutable QImage image_;
  mutable std::unique_ptr<QPainter> painter_;
  mutable TCanvas canvas_;
};

// Images of one size; each keeps its pixels of the mask colour transparent. Drawing with a
// background colour other than clNone fills the image's box with it first.
class TImageList {
 public:
  TImageList(int width, int height) : width_(width), height_(height) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(images_.size()); }
  TColor BkColor = clNone;

  // Adds the bitmap (cut or padded to the list's size); returns its index.
  int AddMasked(const TBitmap& bitmap, TColor mask_color);
  void Draw(TCanvas& canvas, int x, int y, int index) const;

 private:
  int width_;
  int height_;
  std::vector<QImage> images_;  // with alpha: transparent where the mask colour was
};

// A copy of the image in which every pixel of `color` is fully transparent.
QImage MaskedImage(const QImage& image, TColor color);

}  // namespace sorvel
