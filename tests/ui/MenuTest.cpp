/*
 * These tests cover the menu bar built by `MakeBar`, which `SetUp` hands to a `RecordingApp`, and
 * how its items work with windows and the application. They check item names, captions and Qt
 * shortcuts, and that each window gets its own menu bar over shared actions. They check enabling,
 * which resets to auto-enable and then asks the front window and then the application. Commands go
 * first to the front window and fall back to the application. Busy work, keyboard shortcuts, text
 * commands and quitting are covered too. Windows are created with `new` and left open; `TearDown`
 * deletes every one still listed.
 */
#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/BusyScope.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowList.h"
#include "tests/support/InvokeMenuItem.h"

namespace tamrix {
namespace {

std::unique_ptr<MenuItem> Item(const std::string& name, const std::string& text,
                               const std::string& shortcut, bool autoEnable,
                               std::unique_ptr<MenuItem> item = std::make_unique<MenuItem>()) {
  item->SetName(name);
  item->SetAutoEnable(autoEnable);
  item->SetText(text);
  item->SetKeyboardShortcut(shortcut);
  return item;
}

// A small menu bar: File (New, Close, separator, Quit) and Tools (Run, which
// starts disabled).
std::unique_ptr<MenuBar> MakeBar() {
  auto bar = std::make_unique<MenuBar>();
  auto file = Item("FileMenu", "&File", "", false);
  file->Append(Item("FileNew", "New", "Cmd+N", true));
  file->Append(Item("FileClose", "Close", "Cmd+W", true));
  file->Append(Item("Sep", "-", "", true));
  file->Append(Item("FileQuit", "Quit", "Cmd+Q", true, std::make_unique<QuitMenuItem>()));
  bar->Append(std::move(file));
  auto tools = Item("ToolsMenu", "Tools", "", true);
  tools->Append(Item("ToolsRun", "Run", "Cmd+R", false));
  bar->Append(std::move(tools));
  return bar;
}

// Logs each enabling call so that tests can check the order in which the hooks are asked.
class RecordingApp : public Application {
 public:
  void Event_EnableMenuItems() override { log.push_back("app enable"); }
  std::vector<std::string> log;
};

// Tests pass `&app->log`, so the window's and the application's entries land in one vector in call
// order.
class RecordingWindow : public Window {
 public:
  explicit RecordingWindow(std::vector<std::string>* log, bool enableRun = false)
      : log_(log), enableRun_(enableRun) {}
  void Event_EnableMenuItems() override {
    log_->push_back("window enable");
    if (enableRun_) {
      // This is skipped when the application has no menu bar. The lookup assumes the bar has an
      // item named `ToolsRun`.
      if (auto* bar = Application::Instance()->GetMenuBar()) bar->FindItem("ToolsRun")->Enable();
    }
  }
  bool keepOpen = false;
  bool Event_CancelClose(bool) override { return keepOpen; }

 private:
  std::vector<std::string>* log_;
  bool enableRun_;
};

class MenuTest : public ::testing::Test {
 protected:
  // The bar is created first and only lent to the application, which holds a raw pointer to it.
  void SetUp() override {
    bar = MakeBar();
    app = std::make_unique<RecordingApp>();
    app->SetMenuBar(bar.get());
  }
  void TearDown() override {
    while (WindowList::Count() > 0) delete WindowList::At(0);
    // Flushes objects queued with `deleteLater` while the application and bar still exist. The
    // application is then reset before the bar it points to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
    bar.reset();
  }
  std::unique_ptr<MenuBar> bar;
  std::unique_ptr<RecordingApp> app;
};

TEST_F(MenuTest, ItemsCarryNamesCaptionsAndQtShortcuts) {
  MenuItem* quit = bar->FindItem("FileQuit");
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(bar->Child("FileMenu")->Child("FileQuit"), quit);
  EXPECT_EQ(quit->action()->objectName(), "FileQuit");
  // The item keeps its "Cmd+Q" text, while its Qt action shows "Ctrl+Q" in portable form.
  EXPECT_EQ(quit->action()->shortcut().toString(QKeySequence::PortableText), "Ctrl+Q");
  EXPECT_EQ(quit->KeyboardShortcut(), "Cmd+Q");
  EXPECT_EQ(quit->action()->menuRole(), QAction::QuitRole);
  EXPECT_TRUE(bar->FindItem("Sep")->action()->isSeparator());
  EXPECT_EQ(bar->FindItem("NoSuchItem"), nullptr);
}

TEST_F(MenuTest, EachWindowGetsItsOwnMenuBarOverTheSharedActions) {
  auto* a = new RecordingWindow(&app->log);
  auto* b = new RecordingWindow(&app->log);
  a->SetMenuBar(bar.get());
  b->SetMenuBar(bar.get());
  ASSERT_NE(a->menuBar(), b->menuBar());
  QList<QAction*> menus = a->menuBar()->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->text(), "&File");
  // The four actions include the separator.
  EXPECT_EQ(menus[0]->menu()->actions().size(), 4);
  EXPECT_EQ(menus[0]->menu()->actions()[0], b->menuBar()->actions()[0]->menu()->actions()[0]);
  bar->FindItem("FileNew")->SetText("Fresh");
  // Renaming through one item shows up in `b`'s bar, because both bars hold the same `QAction`
  // objects.
  EXPECT_EQ(b->menuBar()->actions()[0]->menu()->actions()[0]->text(), "Fresh");
}

TEST_F(MenuTest, EnablingResetsToAutoEnableThenAsksFrontWindowThenApplication) {
  auto* window = new RecordingWindow(&app->log, /*enableRun=*/true);
  window->Show();
  // The hand-set disabled state is undone because `FileNew` is auto-enabled.
  bar->FindItem("FileNew")->SetEnabled(false);
  bar->UpdateEnabling();
  EXPECT_TRUE(bar->FindItem("FileNew")->action()->isEnabled());
  EXPECT_TRUE(bar->FindItem("ToolsRun")->action()->isEnabled());
  EXPECT_THAT(app->log, ::testing::ElementsAre("window enable", "app enable"));

  window->Close();
  app->log.clear();
  bar->UpdateEnabling();
  EXPECT_FALSE(bar->FindItem("ToolsRun")->action()->isEnabled());
  // With no window open, only the application hook runs, and `ToolsRun` returns to its disabled
  // state.
  EXPECT_THAT(app->log, ::testing::ElementsAre("app enable"));
}

TEST_F(MenuTest, CommandsGoToTheFrontWindowThenTheApplication) {
  std::vector<std::string> calls;
  auto* back = new RecordingWindow(&app->log);
  auto* front = new RecordingWindow(&app->log);
  back->AddMenuHandler("FileClose", [&] {
    calls.push_back("back close");
    return true;
  });
  front->AddMenuHandler("FileClose", [&] {
    calls.push_back("front declines");
    return false;
  });
  app->AddMenuHandler("FileClose", [&] {
    calls.push_back("app close");
    return true;
  });
  app->AddMenuHandler("FileNew", [&] {
    calls.push_back("app new");
    return true;
  });
  back->Show();
  front->Show();
  ASSERT_EQ(WindowList::Front(), front);

  // The front window declines, so the application handles the command. The back window is never
  // asked, and "back close" never appears.
  EXPECT_TRUE(InvokeMenuItem(*bar, "FileClose"));
  EXPECT_TRUE(InvokeMenuItem(*bar, "FileNew"));
  EXPECT_FALSE(InvokeMenuItem(*bar, "ToolsRun"));  // disabled: nothing runs
  // A separator runs nothing, so the call reports false.
  EXPECT_FALSE(InvokeMenuItem(*bar, "Sep"));
  EXPECT_THAT(calls, ::testing::ElementsAre("front declines", "app close", "app new"));
}

// While work runs, only the commands that run while busy are enabled, and
// any other command that reaches the bar is refused, however it comes (an
// action triggered as a global menu bar or an accessibility tool does it,
// even one whose enabled state was set by hand); the states follow the work
// as it starts and ends, with no menu opened.
TEST_F(MenuTest, WhileWorkRunsOnlyTheCommandsThatRunWhileBusyAreEnabledAndRun) {
  // Each handler records its own command name, so the log shows which commands actually ran.
  std::vector<std::string> calls;
  for (const char* name : {"FileNew", "FileClose"}) {
    app->AddMenuHandler(name, [&calls, name] {
      calls.push_back(name);
      return true;
    });
  }
  // Only `FileClose` is marked to run while busy, so it alone should stay enabled inside the
  // scope.
  bar->FindItem("FileClose")->SetRunsWhileBusy(true);
  auto* window = new RecordingWindow(&app->log);
  window->SetMenuBar(bar.get());
  window->Show();
  QAction* fresh = bar->FindItem("FileNew")->action();
  QAction* close = bar->FindItem("FileClose")->action();
  {
    // The busy state lasts for this object's lifetime, and enabling is expected to follow it
    // without `UpdateEnabling` being called.
    BusyScope busy;
    EXPECT_FALSE(fresh->isEnabled());
    EXPECT_TRUE(close->isEnabled());
    fresh->trigger();
    fresh->setEnabled(true);
    fresh->trigger();
    EXPECT_FALSE(InvokeMenuItem(*bar, "FileNew"));
    close->trigger();
    EXPECT_THAT(calls, ::testing::ElementsAre("FileClose"));
  }
  // Leaving the scope restores `FileNew`, and it runs again.
  EXPECT_TRUE(fresh->isEnabled());
  fresh->trigger();
  EXPECT_THAT(calls, ::testing::ElementsAre("FileClose", "FileNew"));
}

TEST_F(MenuTest, ShortcutsUpdateEnablingFirstAndWorkWithoutAMenuBar) {
  int runs = 0;
  int news = 0;
  // This window has no menu bar set, so the shortcuts below must work with the application's bar
  // alone.
  auto* window = new RecordingWindow(&app->log, /*enableRun=*/true);
  window->AddMenuHandler("ToolsRun", [&] {
    ++runs;
    return true;
  });
  app->AddMenuHandler("FileNew", [&] {
    ++news;
    return true;
  });
  window->SetContentSize(200, 100);
  window->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  // Ctrl+R must still run, which is only possible if the shortcut updates enabling first:
  // `ToolsRun` is disabled by hand here, and only the window's hook enables it.
  bar->FindItem("ToolsRun")->SetEnabled(false);  // stale state from an earlier update

  QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
  QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(news, 1);
}

TEST_F(MenuTest, TextCommandsFollowTheFocusedTextField) {
  auto edit = Item("EditMenu", "Edit", "", false);
  for (auto [name, command] : {std::pair{"EditCut", MenuItem::TextCommand::Cut},
                               std::pair{"EditCopy", MenuItem::TextCommand::Copy},
                               std::pair{"EditPaste", MenuItem::TextCommand::Paste},
                               std::pair{"EditClear", MenuItem::TextCommand::Clear}}) {
    auto item = Item(name, name, "", false);
    item->SetTextCommand(command);
    edit->Append(std::move(item));
  }
  bar->Append(std::move(edit));
  auto* window = new RecordingWindow(&app->log);
  auto* field = new QLineEdit(window->Content());
  auto* button = new QPushButton(window->Content());
  button->setFocusPolicy(Qt::StrongFocus);
  window->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  auto enabled = [&] {
    bar->UpdateEnabling();
    std::vector<std::string> names;
    // `ToolsRun` is included to confirm it stays disabled, since this window does not enable it.
    for (const char* name : {"EditCut", "EditCopy", "EditPaste", "EditClear", "ToolsRun"}) {
      if (bar->FindItem(name)->action()->isEnabled()) names.push_back(name);
    }
    return names;
  };
  button->setFocus();
  // A focused button is not a text field, so no text command is enabled.
  EXPECT_THAT(enabled(), ::testing::IsEmpty());
  field->setFocus();
  EXPECT_THAT(enabled(), ::testing::ElementsAre("EditCut", "EditCopy", "EditPaste", "EditClear"));
  field->setText("read only");
  field->setReadOnly(true);
  // A read-only field with text enables only Copy.
  EXPECT_THAT(enabled(), ::testing::ElementsAre("EditCopy"));
  field->selectAll();
  // Clear is refused on the read-only field even with all its text selected, so the text stays.
  EXPECT_FALSE(InvokeMenuItem(*bar, "EditClear"));
  EXPECT_EQ(field->text(), "read only");
}

TEST_F(MenuTest, QuitAsksEveryWindowAndStopsAtTheFirstKeptOpen) {
  auto* a = new RecordingWindow(&app->log);
  auto* b = new RecordingWindow(&app->log);
  auto* c = new RecordingWindow(&app->log);
  a->Show();
  b->Show();
  c->Show();  // order front to back: c, b, a
  b->keepOpen = true;
  // The check fails if the quit both succeeded and closed every window. Windows are asked front to
  // back: `c` closes, `b` refuses, and `a` is never reached.
  EXPECT_FALSE(InvokeMenuItem(*bar, "FileQuit") && WindowList::Count() == 0);
  EXPECT_FALSE(WindowList::Contains(c));
  EXPECT_TRUE(WindowList::Contains(b));
  EXPECT_TRUE(WindowList::Contains(a));

  b->keepOpen = false;
  // Once `b` no longer refuses, `Quit` closes every remaining window.
  EXPECT_TRUE(app->Quit());
  EXPECT_EQ(WindowList::Count(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace tamrix
