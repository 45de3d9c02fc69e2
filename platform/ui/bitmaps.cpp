// bitmaps: bitmaps and image lists.
#include "platform/ui/bitmaps.h"

namespace sorvel {

// Keeps a bitmap as a QImage and opens a painter on it only when Canvas is called. That painter
// stays open across calls until the pixels are read, replaced, copied or set one by one, when
// EndPainting closes it so that the image holds what was drawn. Image lists store their pictures
// with the mask colour already turned into transparent pixels by MaskedImage.
TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this == &other) return *this;
  EndPainting();
  image_ = other.Image();
  Transparent = other.Transparent;
  TransparentColor = other.TransparentColor;
  return *this;
}

TBitmap::~TBitmap() { EndPainting(); }

void TBitmap::SetSize(int width, int height) {
  EndPainting();
  image_ = QImage(width, height, QImage::Format_RGB32);
  image_.fill(Qt::white);
}

TCanvas& TBitmap::Canvas() {
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(&image_);
    canvas_.Begin(painter_.get());
  }
  return canvas_;
}

void TBitmap::EndPainting() const {
  if (!painter_) return;
  // The canvas lets go of the painter first, so it never holds a pointer to a destroyed one.
  canvas_.End();
  painter_->end();
  painter_.reset();
}

const QImage& TBitmap::Image() const {
  EndPainting();
  return image_;
}

TColor TBitmap::Pixel(int x, int y) const {
  const QImage& image = Image();
  if (!image.valid(x, y)) return clNone;
  return FromQColor(image.pixelColor(x, y));
}

void TBitmap::SetPixel(int x, int y, TColor color) {
  EndPainting();
  if (image_.valid(x, y)) image_.setPixelColor(x, y, ToQColor(color));
}

QImage MaskedImage(const QImage& image, TColor color) {
  QImage masked = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = ToQColor(color).rgb() & 0xFFFFFF;
  for (int y = 0; y < masked.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
    for (int x = 0; x < masked.width(); ++x) {
      // Alpha is left out of the comparison; a match becomes 0, which is alpha 0 as well as black.
      if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
  }
  return masked;
}

int TImageList::AddMasked(const TBitmap& bitmap, TColor mask_color) {
  QImage sized(width_, height_, QImage::Format_RGB32);
  // Padding in the mask colour ends up transparent: a 10x10 bitmap in a 16x16 list gets a clear
  // border right and below.
  sized.fill(ToQColor(mask_color));
  {
    QPainter painter(&sized);
    painter.drawImage(0, 0, bitmap.Image());
  }
  images_.push_back(MaskedImage(sized, mask_color));
  return Count() - 1;
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index) const {
  if (index < 0 || index >= Count() || !canvas.Painting()) return;
  if (BkColor != clNone) canvas.Painter()->fillRect(x, y, width_, height_, ToQColor(BkColor));
  canvas.Painter()->drawImage(x, y, images_[index]);
}

}  // namespace sorvel
