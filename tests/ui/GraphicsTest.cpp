/*
 * These tests check that a compound drawing call marks exactly the pixels of the simpler calls it
 * stands for, and that a picture's drawing area keeps its requested size. In each comparison the
 * expanded form is drawn into `pair.a` and the compound call into `pair.b`, over identical
 * backgrounds. The tests then require `DifferingPixels` to be zero. A pixel that only one of the
 * two forms drew, or drew in another colour, makes them differ.
 */
#include <gmock/gmock.h>

#include <QImage>
#include <random>
#include <vector>

#include "platform/ui/Graphics.h"
#include "platform/ui/Picture.h"

namespace tamrix {
namespace {

// Two pictures over the same dotted background, so that a pixel left out
// or drawn twice in another colour shows.
struct PicturePair {
  // The generator is re-created with the same seed for each picture, so both get the same 300
  // rectangles. A single generator shared across the loop would give `b` a different background,
  // and every trial would fail.
  PicturePair(int width, int height, uint32_t seed) : a(width, height, 32), b(width, height, 32) {
    for (Picture* picture : {&a, &b}) {
      std::mt19937 same(seed);
      Graphics& g = picture->graphics();
      for (int i = 0; i < 300; ++i) {
        // Masking keeps the low 24 bits of the random number as the colour value.
        g.SetForeColor(Color(same() & 0xFFFFFF));
        g.FillRect(static_cast<int>(same() % width), static_cast<int>(same() % height), 3, 2);
      }
    }
  }
  // Compares every pixel of `a` with the pixel at the same place in `b`. This relies on both
  // pictures having the same width and height, which the constructor guarantees.
  int DifferingPixels() {
    const QImage& x = a.Image();
    const QImage& y = b.Image();
    int differing = 0;
    for (int row = 0; row < x.height(); ++row) {
      for (int column = 0; column < x.width(); ++column) {
        if (x.pixel(column, row) != y.pixel(column, row)) ++differing;
      }
    }
    return differing;
  }
  Picture a;
  Picture b;
};

TEST(GraphicsTest, PolylineCoversThePixelsOfItsSegmentsDrawnOneByOne) {
  // Point positions come from this fixed-seed generator, and the background comes from the trial
  // number. A failing trial therefore reproduces on every run.
  std::mt19937 rng(7);
  for (int trial = 0; trial < 120; ++trial) {
    PicturePair pair(60, 50, static_cast<uint32_t>(trial));
    std::vector<QPoint> points;
    // `n` lies between 1 and 40. When `n` is 1 and no duplicate is added, the loop over `a` draws
    // nothing, so `DrawPolyline` of a single point must leave the picture untouched.
    const int n = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      // Runs in one column, repeated points and points off the picture.
      const int x =
          trial % 3 == 0 ? 20 + static_cast<int>(rng() % 2) : static_cast<int>(rng() % 70) - 5;
      // x is 20 or 21 on every third trial; otherwise it spans -5 to 64 on a 60-wide picture. y
      // spans -5 to 54 on a 50-high picture.
      points.emplace_back(x, static_cast<int>(rng() % 60) - 5);
      // About one point in five is repeated, which gives the polyline a zero-length segment.
      if (rng() % 5 == 0) points.push_back(points.back());
    }
    const Color colour(rng() & 0xFFFFFF);
    Graphics& one = pair.a.graphics();
    one.SetForeColor(colour);
    for (size_t i = 1; i < points.size(); ++i) {
      one.DrawLine(points[i - 1].x(), points[i - 1].y(), points[i].x(), points[i].y());
    }
    Graphics& poly = pair.b.graphics();
    poly.SetForeColor(colour);
    poly.DrawPolyline(points);
    EXPECT_EQ(pair.DifferingPixels(), 0) << "trial " << trial;
  }
}

TEST(GraphicsTest, DiscCoversThePixelsOfItsTwoOvals) {
  struct Case {
    int size;
    uint32_t fill;
    uint32_t outline;
  } cases[] = {{6, 0xFF0000, 0x000000},
               {6, 0xFFFFFF, 0x000000},
               {5, 0x00003F, 0x123456},
               {9, 0x00FF00, 0xFFFFFF},
               {1, 0x0000FF, 0x000000}};
  std::mt19937 rng(11);
  for (const auto& c : cases) {
    // Seeding with the size means the two size-6 cases share one background.
    PicturePair pair(40, 30, static_cast<uint32_t>(c.size));
    Graphics& ovals = pair.a.graphics();
    Graphics& discs = pair.b.graphics();
    discs.SetForeColor(Color(0xABCDEF));
    for (int i = 0; i < 60; ++i) {
      // Partly off the picture as well.
      const int x = static_cast<int>(rng() % 50) - 8;
      // x spans -8 to 41 on a 40-wide picture and y spans -8 to 31 on a 30-high one, so some ovals
      // are clipped at each edge.
      const int y = static_cast<int>(rng() % 40) - 8;
      ovals.SetForeColor(Color(c.fill));
      ovals.FillOval(x, y, c.size, c.size);
      ovals.SetForeColor(Color(c.outline));
      ovals.DrawOval(x, y, c.size, c.size);
      discs.DrawDisc(x, y, c.size, Color(c.fill), Color(c.outline));
    }
    EXPECT_EQ(pair.DifferingPixels(), 0) << c.size << " " << std::hex << c.fill;
    EXPECT_EQ(discs.ForeColor(), Color(0xABCDEF));
  }
}

TEST(GraphicsTest, PictureDrawsOverTheSizeItWasAskedFor) {
  // Device pixels are rounded up at a fractional ratio; the drawing area in
  // pixels is still the picture's own size.
  for (const double ratio : {1.0, 1.25, 1.5, 2.0}) {
    for (const int size : {1, 3, 7, 10, 99, 245, 333}) {
      Picture picture(size, size + 2, 32, ratio);
      // For example, 333 at ratio 1.5 is 499.5 device pixels, yet `Width` must still report 333.
      EXPECT_EQ(picture.graphics().Width(), size) << size << " at " << ratio;
      EXPECT_EQ(picture.graphics().Height(), size + 2) << size << " at " << ratio;
    }
  }
}

}  // namespace
}  // namespace tamrix
