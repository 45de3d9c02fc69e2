// The message window and the progress window: their two looks, sizes that only grow, centring on
// the active form, painting at once, and the row of bars.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <memory>

#include "components/svmsg.h"
#include "platform/ui/controls.h"

namespace sorvel {
namespace {

// Checks the message and progress windows partly by their captions and geometry, partly by drawing
// them into images and counting pixels of a given colour. Pixels are turned into platform colours
// first, and the named colours into plain RGB, so that the two can be compared. Most tests show a
// text, change one thing and compare with what was measured before, which keeps exact font sizes
// out of the expectations.
TColor PixelAt(const QImage& image, int x, int y) { return FromQColor(image.pixelColor(x, y)); }

int CountColor(const QImage& image, const QRect& r, TColor color) {
  int count = 0;
  // QRect's bottom() and right() are the last row and column inside it, hence <=. Points outside
  // the image are skipped, so a rectangle reaching past the edge does no harm.
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      if (image.valid(x, y) && PixelAt(image, x, y) == ColorToRGB(color)) ++count;
    }
  }
  return count;
}

// Black pixels of the text inside the text panel's frame and bevel.
int TextPixels(TSvMsg& window) {
  const QImage image = RenderToImage(*window.TextPanel());
  // Three pixels are left out on every side, so dark lines of the frame aren't counted as text.
  return CountColor(image, image.rect().adjusted(3, 3, -3, -3), clBlack);
}

int TextWidth(const std::string& text) {
  // Measured with a new canvas's default font; the exact width expected of the message window
  // holds only while its text uses the same font.
  TCanvas canvas;
  return canvas.TextWidth(text);
}

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false lets the event go on to the widget, so it is counted and still painted.
    return false;
  }
};

TEST(SvMsg, WithoutACaptionItIsAYellowBorderlessBoxWithABevelledRim) {
  TSvMsg window;
  EXPECT_FALSE(window.isVisible()) << "nothing is shown before a text";
  window.ShowText("Reading movie.dbf");
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.BorderStyle(), bsNone);
  EXPECT_EQ(window.FormStyle(), fsStayOnTop);
  // The window is as wide as its text plus 30 pixels. The text panel inside leaves a rim of 4 on
  // each side, so it is 8 smaller both ways.
  EXPECT_EQ(window.Width(), TextWidth("Reading movie.dbf") + 30);
  EXPECT_EQ(window.TextPanel()->geometry(),
            QRect(4, 4, window.Width() - 8, window.Height() - 8));
  EXPECT_EQ(window.TextPanel()->Caption(), "Reading movie.dbf");

  const QImage image = RenderToImage(window);
  EXPECT_EQ(PixelAt(image, 0, 0), ColorToRGB(clBtnHighlight)) << "the background's bevel";
  EXPECT_EQ(PixelAt(image, window.Width() - 1, window.Height() - 1), ColorToRGB(clBtnShadow));
  const QRect inside = window.TextPanel()->geometry().adjusted(3, 3, -3, -3);
  // More than half of the inside has to be yellow; the rest is left to the letters and their
  // smoothed edges.
  EXPECT_GT(CountColor(image, inside, clYellow), inside.width() * inside.height() / 2);
  EXPECT_GT(CountColor(image, inside, clBlack), 10) << "the text";
}

TEST(SvMsg, WithACaptionItHasADialogFrameAndNoBackground) {
  // The same text without a caption serves as the measure, so any difference in size comes from
  // the caption and the frame.
  TSvMsg plain;
  plain.ShowText("x");
  TSvMsg titled;
  titled.SetCaption("Building the index of movie.dbf");
  titled.ShowText("x");
  EXPECT_EQ(titled.BorderStyle(), bsDialog);
  EXPECT_TRUE(titled.BackgroundPanel()->isHidden());
  EXPECT_EQ(titled.TextPanel()->pos(), QPoint(0, 0));
  EXPECT_EQ(titled.TextPanel()->size(), titled.size()) << "the panel fills the client area";
  EXPECT_GT(titled.Width(), plain.Width()) << "wide enough for the caption";
  EXPECT_EQ(titled.Height(), plain.Height() - 2 * GetSystemMetrics(SM_CYDLGFRAME))
      << "frame and title bar are outside the client area";
  const QImage image = RenderToImage(titled);
  EXPECT_EQ(PixelAt(image, titled.Width() / 2, 0), ColorToRGB(clWindowFrame)) << "the panel's border";
}

TEST(SvMsg, NeverShrinksAndGrowsForALongerText) {
  TSvMsg window;
  window.ShowText("A long line of text");
  const QSize long_size = window.size();
  const QPoint long_position = window.pos();
  // The shorter text changes the caption alone: the window keeps its size and also its place.
  window.ShowText("Short");
  EXPECT_EQ(window.size(), long_size);
  EXPECT_EQ(window.pos(), long_position);
  EXPECT_EQ(window.TextPanel()->Caption(), "Short");
  window.ShowText();
  EXPECT_EQ(window.TextPanel()->Caption(), "Short") << "no text shows the current one again";
  window.ShowText("A much, much longer line of text");
  EXPECT_GT(window.Width(), long_size.width());
  // Only the width follows the longer text; one line needs no more height than before.
  EXPECT_EQ(window.Height(), long_size.height());
}

TEST(SvMsg, CentresOnTheFormActiveWhenItWasMade) {
  TForm form;
  form.resize(400, 300);
  form.move(100, 50);
  form.Show();
  // Activation arrives through the event loop, so the events are handled before the form is
  // expected to be active. The message window must be made after that, as it notes the active form
  // when constructed.
  QApplication::processEvents();
  ASSERT_EQ(Screen.ActiveForm(), &form);

  TSvMsg window;
  window.ShowText("Centred");
  const QRect outer = form.frameGeometry();
  const QRect shown = window.frameGeometry();
  // Both sizes include the window frames, and half the difference goes on each side: a window 160
  // wide on a form 400 wide at 100 starts at 100 + 120 = 220.
  EXPECT_EQ(shown.left(), outer.left() + (outer.width() - shown.width()) / 2);
  EXPECT_EQ(shown.top(), outer.top() + (outer.height() - shown.height()) / 2);
}

TEST(SvMsg, CentresOnTheScreenWhenItsFormIsGone) {
  auto form = std::make_unique<TForm>();
  form->Show();
  QApplication::processEvents();
  TSvMsg window;
  ASSERT_EQ(window.CentreOn(), form.get());
  // The form is destroyed after the window has noted it, so the window has to notice the loss and
  // fall back on the screen.
  form.reset();
  window.ShowText("On the screen");
  EXPECT_EQ(window.pos().x(), (Screen.Width() - window.frameGeometry().width()) / 2);
  EXPECT_EQ(window.pos().y(), (Screen.Height() - window.frameGeometry().height()) / 2);
}

TEST(SvMsg, PaintsTheTextBeforeReturning) {
  TSvMsg window;
  window.ShowText("First");
  PaintCounter counter;
  // Installed after the first text, so only painting caused by the second is counted. No events
  // are processed in between, so a count above 0 means that ShowText itself did the painting.
  window.TextPanel()->installEventFilter(&counter);
  window.ShowText("Second");
  EXPECT_GT(counter.paints, 0) << "painted without waiting for the event loop";
  window.TextPanel()->removeEventFilter(&counter);
}

TEST(SvProgress100, StepsFromAHundredBarsToNoneAndStartsAgain) {
  TSvProgress100 progress;
  EXPECT_EQ(progress.Caption(), "Progress");
  EXPECT_EQ(progress.BorderStyle(), bsDialog);
  EXPECT_TRUE(progress.isVisible()) << "shown at once";
  EXPECT_EQ(progress.TextPanel()->Caption(), std::string(100, '|'));
  const QSize full_size = progress.size();
  const int full = TextPixels(progress);
  EXPECT_GT(full, 100);

  // Each step takes one bar away: 100 - 50 leaves 50, and fewer black pixels than the full row.
  for (int i = 0; i < 50; ++i) progress.Step();
  EXPECT_EQ(progress.TextPanel()->Caption(), std::string(50, '|'));
  const int half = TextPixels(progress);
  EXPECT_GT(half, 0);
  EXPECT_LT(half, full);

  for (int i = 0; i < 50; ++i) progress.Step();
  EXPECT_EQ(progress.ProgressText(), "");
  // ShowText without a text repeats the current one, so an empty row has to be told apart from no
  // text; otherwise the last bar would stay.
  EXPECT_EQ(progress.TextPanel()->Caption(), "") << "no bar left, not the last one again";
  EXPECT_EQ(TextPixels(progress), 0);
  EXPECT_EQ(progress.size(), full_size);

  // The 101st step finds no bars left and goes back to the full 100, drawn exactly as at the
  // start.
  progress.Step();
  EXPECT_EQ(progress.TextPanel()->Caption(), std::string(100, '|'));
  EXPECT_EQ(TextPixels(progress), full);
}

TEST(SvProgress100, TakesTheCaptionItIsGiven) {
  TSvProgress100 progress(nullptr, "Indexing");
  EXPECT_EQ(progress.Caption(), "Indexing");
  EXPECT_EQ(progress.windowTitle(), "Indexing");
  EXPECT_EQ(progress.ProgressText().size(), 100u);
}

}  // namespace
}  // namespace sorvel
