/*
 * Pins three behaviours of GraphNode: its hit test over a size-by-size box anchored at its
 * position, the calls paint() makes on a RecordingGraphics, and the label picture that
 * composedLabel() builds once and then reuses.
 */
#include <gmock/gmock.h>

#include "RecordingGraphics.h"
#include "graphing/GraphNode.h"
#include "platform/core/Text.h"
#include "platform/ui/Picture.h"

namespace tamrix {
namespace {

using ::testing::ElementsAre;

TEST(GraphNodeTest, BoxTestIncludesBothEdges) {
  // Position (10,20) and size 6 give a box from 10 to 16 across and 20 to 26 down, both ends
  // included; the false cases step one pixel past each edge.
  GraphNode node("1", "2", 10, 20, 6, Color(0xFF0000));
  struct Case {
    int x, y;
    bool over;
  } cases[] = {{10, 20, true},  {16, 26, true},  {13, 23, true}, {9, 20, false},
               {10, 27, false}, {17, 20, false}, {10, 19, false}};
  for (const auto& c : cases) EXPECT_EQ(node.over(c.x, c.y), c.over) << c.x << "," << c.y;
}

TEST(GraphNodeTest, PaintDrawsDiscAndOutlineAndLeavesBlack) {
  GraphNode node("1", "2", 10, 20, 6, Color(0x00FF00));
  testing::RecordingGraphics g(50, 50);
  g.SetForeColor(Color(0x0000FF));
  node.paint(g);
  // The disc is filled in the node's colour, then outlined in black, and the foreground is left
  // black rather than restored to the blue set before.
  EXPECT_THAT(g.calls, ElementsAre("filloval(10,20,6,6) #00FF00", "oval(10,20,6,6) #000000"));
  EXPECT_EQ(g.ForeColor(), Color(0));
}

TEST(GraphNodeTest, LabelPictureIsBuiltOnceFourPixelsLargerThanItsText) {
  GraphNode node("", "", 0, 0, 6, Color());
  auto label = node.composedLabel();
  ASSERT_TRUE(label);
  // The second call returns the same pointer, so the picture is cached, not rebuilt.
  EXPECT_EQ(node.composedLabel(), label);

  // A scratch picture with the same Arial 10 settings measures the expected size; with two empty
  // strings the label text measures as ", ".
  Picture scratch(2, 2, 16);
  scratch.graphics().SetTextFont("Arial");
  scratch.graphics().SetTextSize(10);
  EXPECT_EQ(label->Width(), ToInt32(scratch.graphics().TextWidth(", ")) + 4);
  EXPECT_EQ(label->Height(), scratch.graphics().TextAscent() + 4);

  // Pale yellow inside a one-pixel black border.
  const QImage& image = label->Image();
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, 0xFFFFE6u);
  EXPECT_EQ(image.pixel(label->Width() - 1, label->Height() - 1) & 0xFFFFFF, 0x000000u);
}

}  // namespace
}  // namespace tamrix
