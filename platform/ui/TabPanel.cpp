#include "platform/ui/TabPanel.h"

#include <QAction>
#include <QKeySequence>

namespace tamrix {

TabPanel::TabPanel(QWidget* parent, const std::vector<std::string>& captions) : QTabWidget(parent) {
  for (const auto& caption : captions) addTab(new QWidget(), QString::fromStdString(caption));
  // Shortcuts of the window, so that they are matched before any control
  // under the focus sees the key (a list would move its current row on
  // Ctrl+Tab, an editor would commit and open the next cell).
  const struct {
    QList<QKeySequence> keys;
    int step;
  } switches[] = {
      {{QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1},
      {{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
       -1},
  };
  for (const auto& s : switches) {
    auto* action = new QAction(this);
    action->setShortcuts(s.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, step = s.step] { Step(step); });
    addAction(action);
  }
}

void TabPanel::Step(int step) {
  const int tabs = count();
  if (tabs < 2) return;
  for (int tab = currentIndex(), pass = 0; pass < tabs; ++pass) {
    tab = ((tab + step) % tabs + tabs) % tabs;
    if (isTabEnabled(tab)) {
      setCurrentIndex(tab);
      return;
    }
  }
}

}  // namespace tamrix
