// Labels, buttons, panels and forms as they render and lay out.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/ansi_text.h"
#include "platform/ui/std_controls.h"
#include "ui_test_support.h"

namespace sorvel {
namespace {

using test::CountColor;
using test::PixelAt;

TEST(Controls, PanelDrawsItsBevelsAndCentresItsCaption) {
  TPanel panel;
  panel.resize(100, 40);
  panel.SetBevelOuter(bvRaised);
  panel.SetBevelInner(bvLowered);
  panel.SetColor(clYellow);
  panel.SetCaption("Hi");
  panel.Font().SetColor(clRed);
  const QImage image = RenderToImage(panel);
  EXPECT_EQ(PixelAt(image, 0, 0), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(PixelAt(image, 99, 39), ColorToRGB(clBtnShadow));
  EXPECT_EQ(PixelAt(image, 1, 1), ColorToRGB(clBtnShadow)) << "the inner bevel is lowered";
  // Two bevels of one pixel each take 2 pixels from every side of the 100 by 40 panel.
  EXPECT_EQ(panel.ClientRect(), (TRect{2, 2, 98, 38}));
  // The caption is looked for around the centre, 50, 20. The next check finds no red in the left
  // part of the client area, which rules out left alignment.
  EXPECT_GT(CountColor(image, {35, 10, 65, 30}, clRed), 5);
  EXPECT_EQ(CountColor(image, {2, 2, 30, 38}, clRed), 0);
}

TEST(Controls, AlignedChildrenShareTheParentsClientArea) {
  TPanel parent;
  parent.SetBounds(0, 0, 200, 100);
  // Without a bevel the client area is the whole panel, so the children's geometry can be stated
  // in plain parent sizes.
  parent.SetBevelOuter(bvNone);
  auto* top = new TPanel(&parent);
  top->SetHeight(20);
  top->SetAlign(alTop);
  auto* rest = new TPanel(&parent);
  rest->SetAlign(alClient);
  EXPECT_EQ(top->geometry(), QRect(0, 0, 200, 20));
  // The client-aligned child gets what the top one leaves: 100 - 20 = 80 high, and 150 - 20 = 130
  // after the parent grows.
  EXPECT_EQ(rest->geometry(), QRect(0, 20, 200, 80));
  parent.SetBounds(0, 0, 300, 150);
  EXPECT_EQ(rest->geometry(), QRect(0, 20, 300, 130));
}

// Anchored to both edges of a side a control stretches, to the far edge alone it moves; the
// distances are those it was placed with, also after the parent shrinks below its first size.
TEST(Controls, AnchoredChildrenFollowTheParentsSize) {
  TPanel parent;
  parent.SetBounds(0, 0, 200, 100);
  parent.SetBevelOuter(bvNone);
  struct Case {
    TAnchors anchors;
    QRect at_300_by_150;
    QRect at_150_by_80;
  };
  // A child at 10, 10 sized 50 by 20 in a 200 by 100 parent is 140 from the right and 70 from the
  // bottom. Anchored on all sides at 300 by 150, it becomes 300 - 10 - 140 = 150 wide and 150 - 10
  // - 70 = 70 high; at 150 by 80 both come to 0. Anchored right and bottom only, its left is 300 -
  // 140 - 50 = 110, then 150 - 140 - 50 = -40. A direction without any anchor behaves as if tied
  // to the left or top.
  const Case cases[] = {
      {{akLeft, akTop}, QRect(10, 10, 50, 20), QRect(10, 10, 50, 20)},
      {{akLeft, akTop, akRight, akBottom}, QRect(10, 10, 150, 70), QRect(10, 10, 0, 0)},
      {{akRight, akBottom}, QRect(110, 60, 50, 20), QRect(-40, -10, 50, 20)},
      {{akLeft, akRight}, QRect(10, 10, 150, 20), QRect(10, 10, 0, 20)},
      {{}, QRect(10, 10, 50, 20), QRect(10, 10, 50, 20)},
  };
  std::vector<TPanel*> children;
  for (const Case& c : cases) {
    auto* child = new TPanel(&parent);
    // The child is placed while the parent still has its first size, since that placement fixes
    // the distances the anchors keep.
    child->SetBounds(10, 10, 50, 20);
    child->SetAnchors(c.anchors);
    children.push_back(child);
  }
  parent.SetBounds(0, 0, 300, 150);
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(children[i]->geometry(), cases[i].at_300_by_150);
  }
  parent.SetBounds(0, 0, 150, 80);
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(children[i]->geometry(), cases[i].at_150_by_80);
  }
  // Placed again, a control keeps the distances of its new place.
  children[2]->SetBounds(0, 0, 50, 20);
  // The new place was set in a parent of 150 by 80, so the distances are now 100 to the right and
  // 60 to the bottom. At 250 by 180 that gives 250 - 100 - 50 = 100 and 180 - 60 - 20 = 100.
  parent.SetBounds(0, 0, 250, 180);
  EXPECT_EQ(children[2]->geometry(), QRect(100, 100, 50, 20));
}

TEST(Controls, LabelSizesToItsTextAndWraps) {
  TLabel label;
  label.SetCaption("Short");
  const int one_line = label.Height();
  EXPECT_EQ(label.Width(), label.Canvas().TextWidth("Short"));
  // Automatic sizing is off while the width is set, because without wrapping it would fit the
  // width to the text. Turned on again with wrapping, it keeps the 60 pixels and adjusts only the
  // height.
  label.SetAutoSize(false);
  label.SetWordWrap(true);
  label.SetWidth(60);
  label.SetAutoSize(true);
  label.SetCaption("We shall replace all letters with other letters");
  EXPECT_EQ(label.Width(), 60);
  EXPECT_GE(label.Height(), 3 * one_line);
}

TEST(Controls, FontsFollowTheParentUntilChanged) {
  TForm form;
  auto* label = new TLabel(&form);
  form.Font().SetName("Serif");
  EXPECT_EQ(label->Font().Name(), "Serif");
  EXPECT_TRUE(label->ParentFont());
  // Changing any part of the label's own font ends the inheritance but keeps the values already
  // taken over, so the name stays Serif when the form changes to Sans.
  label->Font().SetHeight(-20);
  EXPECT_FALSE(label->ParentFont());
  form.Font().SetName("Sans");
  EXPECT_EQ(label->Font().Name(), "Serif");
  label->SetParentFont(true);
  EXPECT_EQ(label->Font().Name(), "Sans");
}

TEST(AnsiText, KeepsEveryByteThroughUnicode) {
  std::string all;
  // The zero byte is left out; the other 255 must survive the round trip, including those to which
  // the code page assigns no character.
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(QStringToAnsi(AnsiToQString(all)), all);
  EXPECT_EQ(AnsiToQString("\x80").at(0).unicode(), 0x20AC);
  // The euro sign returns to its single byte 0x80, while a character that has no ANSI byte is
  // replaced by a question mark.
  EXPECT_EQ(QStringToAnsi(QString::fromUtf8("\xE2\x82\xAC \xE4\xB8\xAD")), "\x80 ?");
}

}  // namespace
}  // namespace sorvel
