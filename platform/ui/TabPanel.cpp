#include "platform/ui/TabPanel.h"

namespace tamrix {

TabPanel::TabPanel(QWidget* parent, const std::vector<std::string>& captions) : QTabWidget(parent) {
  for (const auto& caption : captions) addTab(new QWidget(), QString::fromStdString(caption));
}

}  // namespace tamrix
