#pragma once

#include <QTabWidget>
#include <string>
#include <vector>

namespace tamrix {

// Tabs over pages; controls of a tab are children of Page(tab).
class TabPanel : public QTabWidget {
  Q_OBJECT

 public:
  TabPanel(QWidget* parent, const std::vector<std::string>& captions);

  QWidget* Page(int tab) const { return widget(tab); }
  // The tab shown (0-based).
  int Value() const { return currentIndex(); }
  void SetValue(int tab) { setCurrentIndex(tab); }
};

}  // namespace tamrix
