/*
 * Gives each menu item its own QAction, whose trigger climbs the parent links to the tree's root
 * and, when that root is a MenuBar, hands the item to MenuBar::Dispatch; an item not yet under a
 * bar does nothing when triggered. The setters keep the given text and mirror it onto the action.
 * Append takes ownership of a child and points it back at its parent, which Bar relies on.
 */
#include "platform/ui/MenuItem.h"

#include <QAction>
#include <QKeySequence>

#include "platform/ui/MenuBar.h"

namespace tamrix {

namespace {

// "Cmd+Shift+N" -> "Ctrl+Shift+N".
QString ToQtShortcut(const std::string& shortcut) {
  QString text = QString::fromStdString(shortcut);
  // Every occurrence is replaced before PortableText parsing.
  text.replace(QStringLiteral("Cmd"), QStringLiteral("Ctrl"));
  return text;
}

}  // namespace

MenuItem::MenuItem() : action_(new QAction()) {
  // Without an explicit role, Qt on macOS may move items into the application menu by their text;
  // the subclasses below set their roles on purpose.
  action_->setMenuRole(QAction::NoRole);
  action_->setShortcutContext(Qt::WindowShortcut);
  // No context object: the lambda lives as long as the action, which the destructor deletes.
  QObject::connect(action_, &QAction::triggered, [this] {
    if (MenuBar* bar = Bar()) bar->Dispatch(this);
  });
}

MenuItem::~MenuItem() {
  children_.clear();
  delete action_;
}

void MenuItem::SetName(const std::string& name) {
  name_ = name;
  action_->setObjectName(QString::fromStdString(name));
}

void MenuItem::SetText(const std::string& text) {
  text_ = text;
  action_->setSeparator(text == "-");
  // A separator shows as a line only; Qt would draw its text beside it.
  action_->setText(text == "-" ? QString() : QString::fromStdString(text));
}

void MenuItem::SetKeyboardShortcut(const std::string& shortcut) {
  shortcut_ = shortcut;
  action_->setShortcut(
      QKeySequence::fromString(ToQtShortcut(shortcut), QKeySequence::PortableText));
}

void MenuItem::SetEnabled(bool enabled) { action_->setEnabled(enabled); }

void MenuItem::Append(std::unique_ptr<MenuItem> item) {
  item->parent_ = this;
  children_.push_back(std::move(item));
}

MenuItem* MenuItem::Item(int index) const {
  // Out-of-range indexes give nullptr instead of throwing.
  if (index < 0 || index >= Count()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

MenuItem* MenuItem::Child(const std::string& name) const {
  for (const auto& child : children_) {
    if (child->name_ == name) return child.get();
  }
  return nullptr;
}

// Pre-order search: a child is checked before its descendants, and the first match wins when names
// repeat.
MenuItem* MenuItem::FindItem(const std::string& name) const {
  for (const auto& child : children_) {
    if (child->name_ == name) return child.get();
    if (MenuItem* found = child->FindItem(name)) return found;
  }
  return nullptr;
}

// Returns nullptr when the root is a plain MenuItem, as for a subtree not yet appended to a bar.
MenuBar* MenuItem::Bar() {
  MenuItem* item = this;
  while (item->parent_) item = item->parent_;
  return dynamic_cast<MenuBar*>(item);
}

AppleMenuItem::AppleMenuItem() { action()->setMenuRole(QAction::AboutRole); }

PrefsMenuItem::PrefsMenuItem() { action()->setMenuRole(QAction::PreferencesRole); }

QuitMenuItem::QuitMenuItem() { action()->setMenuRole(QAction::QuitRole); }

}  // namespace tamrix
