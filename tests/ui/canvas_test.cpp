// Canvas operations, bitmaps and the indicator resources, checked on the pixels they produce.
#include <gtest/gtest.h>

#include "platform/ui/bitmaps.h"
#include "platform/ui/canvas.h"
#include "platform/ui/resources.h"
#include "ui_test_support.h"

namespace sorvel {
namespace {

using test::CountColor;
using test::ImageCanvas;
using test::PixelAt;

// Rectangles are given as left, top, right, bottom. From 2 to 10 and 3 to 8 that makes columns 2
// to 9 and rows 3 to 7, or 8 * 5 pixels; the pixels at column 10 and row 8 keep the background.
TEST(Canvas, FillRectCoversLeftTopButNotRightBottom) {
  ImageCanvas c(20, 20);
  c.canvas().Brush.Color = clRed;
  c.canvas().FillRect({2, 3, 10, 8});
  const QImage& image = c.image();
  EXPECT_EQ(CountColor(image, {0, 0, 20, 20}, clRed), 8 * 5);
  EXPECT_EQ(PixelAt(image, 2, 3), clRed);
  EXPECT_EQ(PixelAt(image, 9, 7), clRed);
  EXPECT_EQ(PixelAt(image, 10, 7), clWhite);
  EXPECT_EQ(PixelAt(image, 9, 8), clWhite);
}

TEST(Canvas, RectangleHasPenOutlineAndBrushInside) {
  ImageCanvas c(20, 20);
  c.canvas().Brush.Color = clYellow;
  c.canvas().Pen.Color = clBlue;
  c.canvas().Rectangle(0, 0, 10, 6);
  const QImage& image = c.image();
  EXPECT_EQ(PixelAt(image, 0, 0), clBlue);
  EXPECT_EQ(PixelAt(image, 9, 5), clBlue);
  EXPECT_EQ(PixelAt(image, 1, 1), clYellow);
  EXPECT_EQ(PixelAt(image, 10, 5), clWhite);
  // The outline is one pixel wide and lies inside the 10 by 6 area: two full rows of 10, plus two
  // columns of the 4 rows between them, so the corners are not counted twice.
  EXPECT_EQ(CountColor(image, {0, 0, 20, 20}, clBlue), 2 * 10 + 2 * 4);
}

TEST(Canvas, TextRectClipsTextAndFillsOnlyTheRectangle) {
  ImageCanvas c(200, 40);
  TCanvas& canvas = c.canvas();
  canvas.Brush.Color = clAqua;
  canvas.Font.SetColor(clBlack);
  canvas.Font.SetHeight(-16);
  const std::string text = "WWWWWWWWWWWW";
  // The clipping check means something only if the text is wider than the rectangle, so the test
  // stops here when the font makes it too narrow.
  ASSERT_GT(canvas.TextWidth(text), 40);
  canvas.TextRect({10, 5, 40, 30}, 12, 7, text);
  const QImage& image = c.image();
  EXPECT_GT(CountColor(image, {10, 5, 40, 30}, clBlack), 20) << "text inside the rectangle";
  EXPECT_EQ(CountColor(image, {40, 0, 200, 40}, clBlack), 0) << "nothing right of it";
  // Aqua is counted over the whole image and black only inside the rectangle. The sum equals 30 *
  // 25 = 750 only if no fill spills out and no text pixel has a blended colour between the two.
  EXPECT_EQ(CountColor(image, {0, 0, 200, 40}, clAqua) + CountColor(image, {10, 5, 40, 30}, clBlack),
            30 * 25)
      << "the rectangle is filled, nothing beyond";
}

TEST(Canvas, TextOutWithClearBrushLeavesTheBackground) {
  // The same text is drawn with both brush styles. Yellow may appear behind the letters only with
  // the solid one, while the red letters must be there in both.
  for (TBrushStyle style : {bsSolid, bsClear}) {
    ImageCanvas c(100, 30, clWhite);
    c.canvas().Brush = {clYellow, style};
    c.canvas().Font.SetColor(clRed);
    c.canvas().TextOut(2, 2, "Hello");
    const QImage& image = c.image();
    EXPECT_GT(CountColor(image, {0, 0, 100, 30}, clRed), 10);
    EXPECT_EQ(CountColor(image, {0, 0, 100, 30}, clYellow) > 0, style == bsSolid);
  }
}

TEST(Canvas, TextMeasuresGrowWithTheText) {
  TCanvas canvas;  // measuring needs no painter
  canvas.Font.SetHeight(-13);
  const int one = canvas.TextWidth("0");
  EXPECT_GT(one, 0);
  // The tolerance of 2 allows for rounding when the widths of single characters are added up.
  EXPECT_NEAR(canvas.TextWidth("0000"), 4 * one, 2);
  // The heights are set as negative numbers, and the measured line must be at least as tall as
  // their magnitude, here 13.
  EXPECT_GE(canvas.TextHeight("Wg"), 13);
  canvas.Font.SetHeight(-26);
  EXPECT_GT(canvas.TextWidth("0"), one);
}

TEST(Canvas, EdgesAndFocusRectangle) {
  ImageCanvas c(20, 20, clBtnFace);
  c.canvas().DrawEdge({0, 0, 10, 10}, TEdgeKind::RaisedInner);
  c.canvas().DrawEdge({10, 10, 20, 20}, TEdgeKind::SunkenInner);
  // This rectangle covers columns 0 to 7 and rows 12 to 19, clear of both edges drawn above.
  // Drawing the frame a second time undoes the first, so all 64 pixels must be back to the face
  // colour.
  c.canvas().DrawFocusRect({0, 12, 8, 20});
  c.canvas().DrawFocusRect({0, 12, 8, 20});
  const QImage& image = c.image();
  // PixelAt gives the painted colour, so the system colour constants must be resolved by
  // ColorToRGB before they are compared with it.
  EXPECT_EQ(PixelAt(image, 0, 0), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(PixelAt(image, 9, 9), ColorToRGB(clBtnShadow));
  EXPECT_EQ(PixelAt(image, 10, 10), ColorToRGB(cl3DDkShadow));
  EXPECT_EQ(PixelAt(image, 19, 19), ColorToRGB(cl3DLight));
  EXPECT_EQ(CountColor(image, {0, 12, 8, 20}, clBtnFace), 8 * 8) << "drawn twice, the focus frame is gone";
}

// The lower-case name among the three shows that resource names are found whatever their case.
TEST(Resources, IndicatorBitmapsAreSixByElevenAndDiffer) {
  std::vector<QImage> images;
  for (const char* name : {"SVGARROW", "svedit", "SVINSERT"}) {
    SCOPED_TRACE(name);
    const TBitmap bitmap = LoadBitmapResource(name);
    EXPECT_EQ(bitmap.Width(), kIndicatorWidth);
    EXPECT_EQ(bitmap.Height(), kIndicatorHeight);
    const int black = CountColor(bitmap.Image(), {0, 0, 6, 11}, clBlack);
    EXPECT_GT(black, 5);
    // Black and white together make up all 6 * 11 = 66 pixels, so a bitmap has no third colour.
    // The image list depends on this when it masks out white.
    EXPECT_EQ(black + CountColor(bitmap.Image(), {0, 0, 6, 11}, clWhite), 66);
    images.push_back(bitmap.Image());
  }
  EXPECT_NE(images[0], images[1]);
  EXPECT_NE(images[1], images[2]);
  EXPECT_NE(images[0], images[2]);
  EXPECT_THROW(LoadBitmapResource("SVNOTHING"), EResNotFound);
}

TEST(Resources, ImageListPaintsWhiteAsTheBackgroundColour) {
  TImageList list(kIndicatorWidth, kIndicatorHeight);
  // AddMasked returns the index of the new image, which is 0 in an empty list and is the index
  // passed to Draw below.
  EXPECT_EQ(list.AddMasked(LoadBitmapResource(kArrowBitmap), clWhite), 0);
  // A real BkColor is painted where the bitmap is white; clNone leaves what was on the canvas
  // there. In both cases the pixels that are not black number 66 - black.
  for (TColor background : {clRed, clNone}) {
    ImageCanvas c(10, 15, clBtnFace);
    list.BkColor = background;
    list.Draw(c.canvas(), 2, 2, 0);
    const QImage& image = c.image();
    // The image is drawn at 2, 2 and is 6 by 11, so it fills columns 2 to 7 and rows 2 to 12.
    const int black = CountColor(image, {2, 2, 8, 13}, clBlack);
    EXPECT_GT(black, 5);
    if (background == clRed) {
      EXPECT_EQ(CountColor(image, {2, 2, 8, 13}, clRed), 66 - black);
    } else {
      EXPECT_EQ(CountColor(image, {2, 2, 8, 13}, clBtnFace), 66 - black) << "white is transparent";
    }
    EXPECT_EQ(CountColor(image, {0, 0, 10, 2}, clBtnFace), 20) << "nothing outside the image";
  }
}

TEST(Resources, StringsComeFromTheTable) {
  EXPECT_EQ(LoadResString(res::kDeleteRecordQuestion), "Delete Record ?");
  EXPECT_EQ(LoadResString(res::kRestoreRecordQuestion), "Restore Record ?");
  EXPECT_EQ(LoadResString(res::kTooManyColumns), "Too many columns in grid");
  RegisterResString("STestOem", "\x84");  // OEM a-umlaut
  // The text is registered in the OEM code page and comes back in the ANSI one, so byte 0x84 is
  // read as 0xE4.
  EXPECT_EQ(LoadResString("STestOem"), "\xE4");
  EXPECT_THROW(LoadResString("SMissing"), EResNotFound);
}

}  // namespace
}  // namespace sorvel
