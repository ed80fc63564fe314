#pragma once

#include <QTabWidget>
#include <string>
#include <vector>

namespace tamrix {

// Tabs over pages; controls of a tab are children of Page(tab).
//
// The desktop's keys for the next and the previous tab, Ctrl+Tab and
// Ctrl+PageDown, Ctrl+Shift+Tab and Ctrl+PageUp, switch tabs from anywhere
// in the panel's window (from the last tab on to the first and back). They
// only switch: no list or field under the focus sees them, so none of them
// moves a list's current row or opens or steps an editor. An editor open on
// the page that is left is committed as a click elsewhere commits it.
class TabPanel : public QTabWidget {
  Q_OBJECT

 public:
  TabPanel(QWidget* parent, const std::vector<std::string>& captions);

  QWidget* Page(int tab) const { return widget(tab); }
  // The tab shown (0-based).
  int Value() const { return currentIndex(); }
  void SetValue(int tab) { setCurrentIndex(tab); }

 private:
  // Shows the tab `step` tabs on from the one shown, wrapping round.
  void Step(int step);
};

}  // namespace tamrix
