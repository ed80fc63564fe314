// Keys pressed as a keyboard presses them: xdotool sends them to the X
// server, which hands the window the events a real keyboard gives (the
// native scan code, modifiers and key text; Ctrl+Shift+Tab arrives as
// Backtab with Shift and Ctrl), and Qt matches them through the platform's
// own key mapping.
#include <gmock/gmock.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "XServer.h"
#include "document/EquationWindow.h"
#include "graphing/GraphWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Seams.h"
#include "platform/ui/TabPanel.h"
#include "platform/ui/TextField.h"
#include "shell/FileTypes.h"
#include "shell/TamrixBar.h"
#include "tests/support/ScopedSeams.h"

namespace tamrix {
namespace {

// The warnings Qt writes while a test runs.
std::vector<std::string> warnings;

void KeepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg) warnings.push_back(message.toStdString());
}

class RealKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::XServerRunning()) GTEST_SKIP() << "no X server: " << testing::XServerMissing();
    FileTypes::Initialize();
    application_.SetMenuBar(TamrixBar::Default());
    seams_->messageBox = [](const std::string&) {};
    warnings.clear();
    previousHandler_ = qInstallMessageHandler(KeepWarning);
    window = new EquationWindow();
    ASSERT_TRUE(Activate(window));
  }
  void TearDown() override {
    if (!testing::XServerRunning()) return;
    qInstallMessageHandler(previousHandler_);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* graph = dynamic_cast<GraphWindow*>(w)) graph->Close();
    }
    if (window) {
      window->modified = false;
      window->Close();
    }
    QApplication::processEvents();
  }

  static bool Activate(QWidget* w) {
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
  }
  // Runs xdotool with `arguments` on the test's X server.
  static void Xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
  }
  // Presses each key (xdotool's names: "ctrl+shift+Tab", "alt+e", "Return").
  static void Press(const QStringList& keys) {
    Xdotool(QStringList{"key", "--delay", "40"} + keys);
  }
  static void Type(const QString& text) { Xdotool({"type", "--delay", "40", text}); }
  // Waits until `done` holds, letting the keys sent arrive.
  static bool Until(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }
  // Lets whatever the keys sent would do happen (for keys that should do
  // nothing more).
  static void Settle() { QTest::qWait(300); }

  std::string EditorText() const {
    QLineEdit* editor = window->theEquations()->Editor();
    return editor ? editor->text().toStdString() : "<no editor>";
  }
  std::vector<GraphWindow*> GraphWindows() const {
    std::vector<GraphWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* graph = dynamic_cast<GraphWindow*>(w); graph && graph->isVisible()) {
        found.push_back(graph);
      }
    }
    return found;
  }

  Application application_;
  ScopedSeams seams_;
  QtMessageHandler previousHandler_ = nullptr;
  QPointer<EquationWindow> window;
};

// The keys for the previous and the next tab switch tabs wherever the
// focus is, each key matching one shortcut only.
TEST_F(RealKeys, TheTabKeysSwitchTabsBothWays) {
  TabPanel* panel = window->WhichPanel();
  ASSERT_EQ(panel->Value(), 0);
  const struct {
    const char* key;
    int tab;  // shown afterwards
  } presses[] = {
      {"ctrl+shift+Tab", 2}, {"ctrl+shift+Tab", 1}, {"ctrl+Tab", 2},
      {"ctrl+Tab", 0},       {"ctrl+Prior", 2},     {"ctrl+Next", 0},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(p.key);
    Press({p.key});
    EXPECT_TRUE(Until([&] { return panel->Value() == p.tab; })) << panel->Value();
  }
  // From inside an open cell editor too, which stays as it was.
  Type("y = 1");
  ASSERT_TRUE(Until([&] { return EditorText() == "y = 1"; }));
  Press({"ctrl+shift+Tab"});
  EXPECT_TRUE(Until([&] { return panel->Value() == 2; }));
  EXPECT_THAT(warnings, ::testing::Not(::testing::Contains(::testing::HasSubstr("Ambiguous"))));
}

// Alt+E over an open cell editor opens the Edit menu and leaves the editor
// open: Undo chosen from the keyboard takes the typing back, and the cell
// commits as it then reads.
TEST_F(RealKeys, TheEditMenuByKeyServesTheOpenCell) {
  ListBox* list = window->theEquations();
  Type("a = 2");
  Press({"Return"});
  ASSERT_TRUE(Until([&] { return list->Cell(0, 1) == "a = 2" && EditorText() == ""; }));
  Type("c = a*2");
  Press({"Return"});
  ASSERT_TRUE(Until([&] { return list->Cell(1, 1) == "c = a*2" && EditorText() == ""; }));
  Press({"Escape", "Up", "F2"});
  ASSERT_TRUE(Until([&] { return EditorText() == "c = a*2"; })) << EditorText();
  Press({"End"});
  Type("+1");
  ASSERT_TRUE(Until([&] { return EditorText() == "c = a*2+1"; })) << EditorText();
  Press({"alt+e"});
  ASSERT_TRUE(Until([] { return QApplication::activePopupWidget() != nullptr; }));
  EXPECT_EQ(QApplication::activePopupWidget()->objectName().toStdString(), "EditMenu");
  EXPECT_TRUE(list->IsEditing());
  EXPECT_EQ(list->Cell(1, 1), "c = a*2");  // nothing committed
  Press({"u"});                            // Undo
  EXPECT_TRUE(Until([&] { return EditorText() == "c = a*2"; })) << EditorText();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  Type("+5");
  Press({"Return"});
  EXPECT_TRUE(Until([&] { return list->Cell(1, 1) == "c = a*2+5"; })) << list->Cell(1, 1);
  EXPECT_TRUE(Until([&] { return window->theStatus()->Text() == "Solved"; }));
}

// Ctrl+W closes the graph window in front, Escape too; the document window
// stays open.
TEST_F(RealKeys, CtrlWAndEscapeCloseTheGraphWindow) {
  ListBox* list = window->theEquations();
  list->SetCell(0, 1, "y = 2*x");
  window->theEquations_CellAction(0, 1);
  window->theXVbl()->SetText("x");
  window->theXStart()->SetText("0");
  window->theXFinish()->SetText("10");
  window->theYExpression(0)->SetText("y");
  for (const char* close : {"ctrl+w", "Escape"}) {
    SCOPED_TRACE(close);
    ASSERT_TRUE(Activate(window));
    Press({"ctrl+g"});  // Solver > Graph
    ASSERT_TRUE(Until([&] { return GraphWindows().size() == 1; }));
    QPointer<GraphWindow> graph = GraphWindows().front();
    ASSERT_TRUE(Activate(graph));
    Press({close});
    EXPECT_TRUE(Until([&] { return !graph || !graph->isVisible(); }));
    Settle();
    EXPECT_TRUE(window && window->isVisible());
  }
}

}  // namespace
}  // namespace tamrix
