/*
 * Holds one named, coloured series as parallel x and y vectors, and every method that adds or
 * removes rows changes both. dictValue writes keys lineCol, name, xvalues and yvalues, with each
 * value dictionary keyed by the index text from 0, and the dictionary constructor reads that same
 * form. The extent methods sort a fresh copy of the finite values on every call.
 */
#include "graphing/DataSet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "graphing/DictionaryValues.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

DataSet::DataSet(const std::string& name, Color colour) {
  this->name(name);
  lineCol = colour;
}

// Reads everything into locals first, so a missing key or a size mismatch throws before any member
// is set.
DataSet::DataSet(const Dictionary& d) {
  const Color colour = RequireColor(d, "lineCol");
  const std::string text = RequireString(d, "name");
  const auto xd = RequireDictionary(d, "xvalues");
  const auto yd = RequireDictionary(d, "yvalues");
  if (xd->Count() != yd->Count()) throw std::invalid_argument("xvalues and yvalues differ in size");
  std::vector<double> xs;
  std::vector<double> ys;
  xs.reserve(static_cast<size_t>(xd->Count()));
  ys.reserve(static_cast<size_t>(xd->Count()));
  // Looks up the keys Str(0) to Str(Count()-1) in both dictionaries; with a count of 2, that is
  // "0" and "1".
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

// Drops NaN and infinities before sorting, so the min and max are the front and back: y values {3,
// NaN, 1} give {1, 3}, so miny is 1 and maxy is 3. Throws out_of_range when no finite value
// remains, and so also for an empty set.
std::vector<double> DataSet::SortedFinite(const std::vector<double>& values) const {
  std::vector<double> copy;
  dupArray(values, copy);
  copy.erase(std::remove_if(copy.begin(), copy.end(), [](double v) { return !std::isfinite(v); }),
             copy.end());
  if (copy.empty()) throw std::out_of_range("Index out of range");
  std::sort(copy.begin(), copy.end());
  return copy;
}

double DataSet::miny() const { return SortedFinite(yvalues).front(); }
double DataSet::maxy() const { return SortedFinite(yvalues).back(); }
double DataSet::minx() const { return SortedFinite(xvalues).front(); }
double DataSet::maxx() const { return SortedFinite(xvalues).back(); }

void DataSet::name(const std::string& text) { _name = text; }
std::string DataSet::name() const { return _name; }

// The count follows xvalues alone, which holds because both vectors always change length together.
int32_t DataSet::count() const { return static_cast<int32_t>(xvalues.size()); }

bool DataSet::InRange(int32_t index) const { return index >= 0 && index < count(); }

// Out of range, reads give 0.0 and the setters below do nothing.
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
}

// Appends to target without clearing it, calling the background-task hook once per value.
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
