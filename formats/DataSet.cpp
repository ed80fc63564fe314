/*
 * Keeps one series as two vectors of x and y values, which every method here grows and shrinks
 * together so that an index names the same point in both, plus an ascending list of gap indexes.
 * Points come from addValue or from the dictionary form that dictValue writes and the Dictionary
 * constructor reads back. Reads and writes by index give 0 or do nothing outside the points, and
 * the extremes come from one scan that skips values that are not finite. Loops over the points
 * call BackgroundTasks once per element.
 */
#include "formats/DataSet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "formats/DictionaryValues.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

DataSet::DataSet(const std::string& name, Color colour) {
  this->name(name);
  lineCol = colour;
}

DataSet::DataSet(const Dictionary& d) {
  const Color colour = RequireColor(d, "lineCol");
  const std::string text = RequireString(d, "name");
  const auto xd = RequireDictionary(d, "xvalues");
  const auto yd = RequireDictionary(d, "yvalues");
  // Points are read pairwise by index, so the two counts must agree; a missing key under either
  // throws from RequireNumber, for example "2" when Count is 3 but the keys are "0", "1" and "3".
  if (xd->Count() != yd->Count()) throw std::invalid_argument("xvalues and yvalues differ in size");
  std::vector<double> xs;
  std::vector<double> ys;
  xs.reserve(static_cast<size_t>(xd->Count()));
  ys.reserve(static_cast<size_t>(xd->Count()));
  for (int32_t i = 0; i < xd->Count(); ++i) {
    BackgroundTasks();
    xs.push_back(RequireNumber(*xd, Str(i)));
    ys.push_back(RequireNumber(*yd, Str(i)));
  }
  lineCol = colour;
  name(text);
  xvalues = std::move(xs);
  yvalues = std::move(ys);
}

void DataSet::addValue(double x, double y) {
  xvalues.push_back(x);
  yvalues.push_back(y);
}

// One pass over the values gives what the first and last element of a
// sorted copy would, without copying and sorting on every call.
std::pair<double, double> DataSet::FiniteRange(const std::vector<double>& values) const {
  // For {NaN, 3, 1, 5}, NaN is skipped, 3 sets both ends, 1 lowers low and 5 raises high, giving
  // (1, 5).
  bool found = false;
  double low = 0;
  double high = 0;
  for (double v : values) {
    BackgroundTasks();
    if (!std::isfinite(v)) continue;
    if (!found) {
      low = high = v;
      found = true;
    } else if (v < low) {
      low = v;
    } else if (v > high) {
      high = v;
    }
  }
  // An empty vector, or one holding only NaN and infinities, has no range.
  if (!found) throw std::out_of_range("Index out of range");
  return {low, high};
}

double DataSet::miny() const { return FiniteRange(yvalues).first; }
double DataSet::maxy() const { return FiniteRange(yvalues).second; }
double DataSet::minx() const { return FiniteRange(xvalues).first; }
double DataSet::maxx() const { return FiniteRange(xvalues).second; }

void DataSet::name(const std::string& text) { _name = text; }
std::string DataSet::name() const { return _name; }

int32_t DataSet::count() const { return static_cast<int32_t>(xvalues.size()); }

// Checks against the x count only, so it relies on the y vector being just as long.
bool DataSet::InRange(int32_t index) const { return index >= 0 && index < count(); }

double DataSet::xvalue(int32_t index) const {
  return InRange(index) ? xvalues[static_cast<size_t>(index)] : 0.0;
}
double DataSet::yvalue(int32_t index) const {
  return InRange(index) ? yvalues[static_cast<size_t>(index)] : 0.0;
}

Color DataSet::getColor() const { return lineCol; }
void DataSet::setColor(Color colour) { lineCol = colour; }

void DataSet::xvalue(int32_t index, double value) {
  if (InRange(index)) xvalues[static_cast<size_t>(index)] = value;
}
void DataSet::yvalue(int32_t index, double value) {
  if (InRange(index)) yvalues[static_cast<size_t>(index)] = value;
}

void DataSet::removeRow(int32_t index) {
  if (!InRange(index)) return;
  xvalues.erase(xvalues.begin() + index);
  yvalues.erase(yvalues.begin() + index);
  // The later points move down by one; a gap before or after the removed
  // point now lies before the point that took its index.
  for (int32_t& at : gaps) {
    if (at > index) --at;
  }
  // Decrementing keeps the list ascending but can leave two equal neighbours: gaps {2, 3} with row
  // 2 removed become {2, 2}, then {2}.
  gaps.erase(std::unique(gaps.begin(), gaps.end()), gaps.end());
}

void DataSet::addGap() {
  // A second call before any point is added finds the same count already last and adds nothing.
  if (gaps.empty() || gaps.back() != count()) gaps.push_back(count());
}

bool DataSet::gapBefore(int32_t index) const {
  // binary_search needs gaps in ascending order, which addGap and removeRow keep.
  return std::binary_search(gaps.begin(), gaps.end(), index);
}

void DataSet::dupArray(const std::vector<double>& source, std::vector<double>& target) const {
  target.reserve(target.size() + source.size());
  for (double v : source) {
    BackgroundTasks();
    target.push_back(v);
  }
}

std::shared_ptr<Dictionary> DataSet::dictValue() const {
  auto d = std::make_shared<Dictionary>();
  d->SetValue("lineCol", lineCol);
  d->SetValue("name", name());
  auto xd = std::make_shared<Dictionary>();
  auto yd = std::make_shared<Dictionary>();
  for (int32_t i = 0; i < count(); ++i) {
    BackgroundTasks();
    xd->SetValue(Str(i), xvalue(i));
    yd->SetValue(Str(i), yvalue(i));
  }
  d->SetValue("xvalues", xd);
  d->SetValue("yvalues", yd);
  return d;
}

}  // namespace tamrix
