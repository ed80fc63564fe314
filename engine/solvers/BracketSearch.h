#pragma once

#include <cstdint>

namespace tamrix {

// The points at which to read a function to close in on a root that a
// bracket holds, the readings at its two ends having opposite signs: each
// point is read and taken by the caller, and the bracket keeps the root
// between ends whose readings differ in sign, as halving does, until its
// ends agree to the digits shown (Settled).
//
// A bracket around 0 is split at 0 first (a root there could otherwise only
// be approached). Then each point is interpolated (inverse quadratic
// through the ends and the end last replaced, else the chord of the ends,
// the end that stays while the other moves weighted down), moved a little
// towards the middle, and held within a window around the middle that
// halving's own progress allows (the method of Oliveira and Takahashi,
// "ITP"): whatever the function, the bracket after k points is no wider
// than halving's pace to the width at which the digits could first settle
// allows, counted in whole halvings (so no wider than halving leaves it
// after k - 1), and where the function is smooth the points close in on
// the root superlinearly; interpolation that has not halved the bracket in
// two steps gives way to the middle. Once the bracket is that narrow and
// unsettled (the root lies much nearer 0 than the far end), the far end as
// it is then sets the pace on, the points counted from the start.
class BracketSearch {
 public:
  BracketSearch(double lower, double lowerReading, double upper, double upperReading);

  // Whether the ends agree to the digits shown, or no number lies between
  // them.
  bool Settled() const { return Settled(lower_, upper_); }
  static bool Settled(double a, double b);

  // The next point to read, strictly inside the bracket (0 first for a
  // bracket around it).
  double Next();
  // The reading at the point Next gave, neither zero nor broken: the end
  // whose reading has its sign moves there.
  void Take(double x, double reading);
  // The point 0 of the first split cannot be read: the search goes on
  // without the split.
  void SkipZero() { split_ = true; }

  double lower() const { return lower_; }
  double upper() const { return upper_; }
  double lowerReading() const { return lowerReading_; }
  double upperReading() const { return upperReading_; }

 private:
  double Interpolated() const;

  double lower_;
  double upper_;
  double lowerReading_;
  double upperReading_;
  // The readings the chord takes: an end that stays while the other moves
  // twice running is weighted down (see Take).
  double lowerWeighted_;
  double upperWeighted_;
  bool lastLower_ = false;
  bool stuck_ = false;
  // The end replaced last, for the inverse quadratic.
  bool haveOther_ = false;
  double other_ = 0.0;
  double otherReading_ = 0.0;
  bool split_ = false;
  // The steps taken since the split, the width before the first of them,
  // and the truncation's scale.
  int32_t steps_ = 0;
  double start_ = 0.0;
  // Half the width at which the digits could first settle, and the
  // halvings from the start's width down to twice it.
  double epsilon_ = 0.0;
  int32_t halvings_ = 0;
  // The widths before the last two steps.
  double widths_[2] = {0.0, 0.0};
  double scale_ = 0.0;
};

}  // namespace tamrix
