#include <cstdint>

#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QTest>

#include "DocumentFixture.h"
#include "graphing/GraphCanvas.h"
#include "graphing/GraphWindow.h"
#include "model/Document.h"
#include "platform/ui/Application.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PushButton.h"
#include "shell/PreferencesWindow.h"
#include "shell/TamrixBar.h"
#include "tests/support/FindControl.h"

namespace tamrix {
namespace {

using WindowTest = DocumentTest;

TEST_F(WindowTest, ControlsFollowTheirAnchors) {
  window->Show();
  const QRect list = window->theEquations()->geometry();
  const QRect preview = window->thePreviewButton()->geometry();
  const QRect field = window->theXVbl()->geometry();
  const QRect status = window->theStatus()->geometry();
  const QRect canvas = window->theGraphPreview()->geometry();
  window->SetContentSize(820, 529);
  QApplication::processEvents();
  EXPECT_EQ(window->theEquations()->geometry().size(), list.size() + QSize(100, 100));
  EXPECT_EQ(window->thePreviewButton()->geometry().topLeft(), preview.topLeft() + QPoint(100, 100));
  EXPECT_EQ(window->theXVbl()->geometry(), field);
  EXPECT_EQ(window->theStatus()->geometry().width(), status.width() + 100);
  EXPECT_EQ(window->theStatus()->geometry().top(), status.top() + 100);
  EXPECT_EQ(window->theGraphPreview()->geometry().size(), canvas.size() + QSize(100, 100));
}

TEST_F(WindowTest, ControlsSitWhereTheLayoutPutsThemOnEveryTab) {
  // Positions are window content coordinates whatever the parent.
  auto at = [this](QWidget* w) { return w->mapTo(window->Content(), QPoint(0, 0)); };
  EXPECT_EQ(at(window->theVariables()), QPoint(30, 43));
  EXPECT_EQ(at(window->theEquations()), QPoint(31, 47));
  EXPECT_EQ(at(window->theXStep()), QPoint(570, 61));
  EXPECT_EQ(at(window->theYColor(3)), QPoint(338, 305));
  EXPECT_EQ(at(window->theStatus()), QPoint(31, 400));
}

TEST_F(WindowTest, ListHeadingsReadWholeAtLargeFontsAndAtTheMinimumSize) {
  window->Show();
  const std::vector<std::string> equationHeadings = {"Status", "Equation"};
  const std::vector<std::string> variableHeadings = {"St", "Input", "Name", "Output", "Comment"};
  auto shown = [](ListBox* list) {
    auto* heading = static_cast<ListHeading*>(list->horizontalHeader());
    std::vector<std::string> texts;
    for (int c = 0; c < list->columnCount(); ++c)
      texts.push_back(heading->ShownText(c).toStdString());
    return texts;
  };
  for (const QSize size : {QSize(720, 429), QSize(1, 1)}) {
    for (float points : {12.0f, 24.0f}) {
      window->dispPrefs->textSize = points;
      window->dispPrefs->font = window->theVariables()->TextFont();
      window->SetDispPrefs();
      window->resize(size);
      for (int tab = 0; tab < 2; ++tab) {
        window->WhichPanel()->SetValue(tab);
        QApplication::processEvents();
      }
      EXPECT_EQ(shown(Equations()), equationHeadings) << points << " " << size.width();
      EXPECT_EQ(shown(Variables()), variableHeadings) << points << " " << size.width();
    }
  }
}

struct PlacementCase {
  int top, left, width, height;
  int expectTop, expectLeft, expectWidth, expectHeight;
};

TEST_F(WindowTest, StoredFramesAreKeptOnTheFirstScreenMenuBarIncluded) {
  seams_->screenSize = [] { return ScreenSize{1440, 900}; };
  // The stored height is the content's; the menu bar and the frame's lower
  // edge add to it, the frame's right edge to the width.
  window->Show();
  const int below = window->height() - window->Height() +
                    (window->frameGeometry().bottom() - window->geometry().bottom());
  const int right = window->frameGeometry().right() - window->geometry().right();
  ASSERT_GT(below, 0);
  const PlacementCase cases[] = {
      {850, 100, 720, 429, 900 - 429 - below, 100, 720, 429},
      {100, 100, 720, 1000, 32, 100, 720, 900 - 32 - below},
      {10, -50, 720, 429, 10, -50, 720, 429},
      {100, 1300, 720, 429, 100, 1440 - 720 - right, 720, 429},
      {-2000, -3000, 720, 429, 32, 0, 720, 429},  // wholly off screen: brought back
      // Hostile values: no overflow, and the window opens on the screen.
      {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 32, 0, 696, 400},
      {-2000000000, 0, 720, -2000000000, 32, 0, 720, 400},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 32, 0, 1440 - right, 900 - 32 - below},
  };
  for (const auto& c : cases) {
    window->dispPrefs->font = "";
    window->dispPrefs->winTop = c.top;
    window->dispPrefs->winLeft = c.left;
    window->dispPrefs->winWidth = c.width;
    window->dispPrefs->winHeight = c.height;
    window->dispPrefs->eqColWidths = "30%,70%";
    window->dispPrefs->vbColWidths = "10%,10%,10%,10%,60%";
    window->SetDispPrefs();
    EXPECT_EQ(window->Top(), c.expectTop) << c.top << "," << c.left;
    EXPECT_EQ(window->Left(), c.expectLeft) << c.top << "," << c.left;
    EXPECT_EQ(window->Width(), c.expectWidth) << c.top << "," << c.left;
    EXPECT_EQ(window->Height(), c.expectHeight) << c.top << "," << c.left;
    // The bottom edge, with the status line, is on the screen.
    EXPECT_LE(window->frameGeometry().bottom() + 1, 900) << c.top << "," << c.left;
    EXPECT_EQ(window->theEquations()->ColumnWidths(), "30%,70%");
  }
  // The screen's edges are those of the area that windows may use: above a
  // panel at the bottom, below one at the top.
  seams_->screenSize = [] { return ScreenSize{1440, 860, 0, 0}; };
  window->dispPrefs->winWidth = 720;
  window->dispPrefs->winHeight = 429;
  window->dispPrefs->winTop = 850;
  window->dispPrefs->winLeft = 100;
  window->SetDispPrefs();
  EXPECT_EQ(window->Top(), 860 - 429 - below);
  seams_->screenSize = [] { return ScreenSize{1440, 860, 0, 40}; };
  window->dispPrefs->winTop = -2000;
  window->dispPrefs->winLeft = -3000;
  window->SetDispPrefs();
  EXPECT_EQ(window->Top(), 40);
  EXPECT_EQ(window->Left(), 0);
}

// New document windows and graph windows open wholly on the area of the
// screen that windows may use: a step down and right of the front window,
// back at the area's corner when that step would leave it, made smaller
// when they are larger than the area.
struct NewWindowCase {
  const char* name;
  ScreenSize area;
  QPoint front;  // where the front window stands
  bool graph;    // a graph window, else File > New's window
  QPoint at;     // where the new one opens
  int height;    // the height of its frame; 0: as laid out
};

TEST_F(WindowTest, NewWindowsOpenWhollyOnTheScreen) {
  const NewWindowCase cases[] = {
      {"a step from the front window", {1600, 1000}, {100, 100}, false, {124, 124}, 0},
      {"the step would leave the screen", {1600, 1000}, {400, 543}, false, {0, 0}, 0},
      {"a panel at the top", {1600, 970, 0, 30}, {400, 560}, false, {0, 30}, 0},
      {"a panel at the left", {1500, 1000, 100, 0}, {1000, 100}, false, {100, 0}, 0},
      {"a graph window a step from the front window",
       {1600, 1000},
       {100, 100},
       true,
       {124, 124},
       0},
      {"a graph window that would leave the screen", {1600, 1000}, {100, 437}, true, {0, 0}, 0},
      {"a graph window larger than the screen", {800, 500}, {0, 0}, true, {0, 0}, 500},
      {"a small screen still takes a step", {800, 500}, {0, 0}, false, {24, 24}, 0},
  };
  for (const NewWindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    seams_->screenAt = [&](const QPoint&) { return c.area; };
    window->Show();
    window->move(c.front);
    QApplication::processEvents();
    Window* opened = nullptr;
    if (c.graph) {
      window->DoGraph();
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* graph = dynamic_cast<GraphWindow*>(w); graph && graph->isVisible())
          opened = graph;
      }
    } else {
      opened = new EquationWindow();
    }
    ASSERT_NE(opened, nullptr);
    QApplication::processEvents();
    const QRect area(c.area.left, c.area.top, c.area.width, c.area.height);
    EXPECT_TRUE(area.contains(opened->frameGeometry()))
        << opened->frameGeometry().top() << " " << opened->frameGeometry().bottom();
    EXPECT_EQ(opened->frameGeometry().topLeft(), c.at);
    if (c.height > 0) {
      EXPECT_EQ(opened->frameGeometry().height(), c.height);
      // The window's size limits, applied again, keep the size it was given.
      opened->SetResizable(false);
      QApplication::processEvents();
      EXPECT_EQ(opened->frameGeometry().height(), c.height);
    } else {
      EXPECT_EQ(opened->Height(), c.graph ? 558 : 429);
    }
    opened->Close();
    QApplication::processEvents();
  }
}

// Graph pressed twice opens the second graph window a step from the
// first, not over it; Ctrl+W closes the graph window in front, and Escape
// the other, leaving the document window open.
TEST_F(WindowTest, GraphWindowsCascadeAndCloseByKey) {
  Application application;
  application.SetMenuBar(TamrixBar::Default());
  seams_->screenAt = [](const QPoint&) { return ScreenSize{1600, 1000}; };
  window->Show();
  window->move(100, 100);
  QApplication::processEvents();
  auto graphWindows = [] {
    std::vector<GraphWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* graph = dynamic_cast<GraphWindow*>(w); graph && graph->isVisible()) {
        found.push_back(graph);
      }
    }
    return found;
  };
  window->DoGraph();
  ASSERT_EQ(graphWindows().size(), 1u);
  QPointer<GraphWindow> first = graphWindows().front();
  // The user goes back to the document window and presses Graph again.
  window->Show();
  window->DoGraph();
  std::vector<GraphWindow*> both = graphWindows();
  ASSERT_EQ(both.size(), 2u);
  QPointer<GraphWindow> second = both[0] == first ? both[1] : both[0];
  EXPECT_EQ(first->frameGeometry().topLeft(), QPoint(124, 124));
  EXPECT_EQ(second->frameGeometry().topLeft(), QPoint(148, 148));

  ASSERT_TRUE(QTest::qWaitForWindowActive(second));
  QTest::keyClick(second, Qt::Key_W, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_FALSE(second && second->isVisible());
  ASSERT_TRUE(first && first->isVisible());
  first->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(first));
  QTest::keyClick(FindControl<PushButton>(*first, "DoneButton"), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(first && first->isVisible());
  EXPECT_TRUE(window->isVisible());
}

// Where a control shows anything: a label only where its text is drawn.
QRect Shown(QWidget* control) {
  auto* label = qobject_cast<QLabel*>(control);
  if (!label) return control->geometry();
  const QSize text = label->fontMetrics().size(0, label->text());
  const QRect inside = label->contentsRect().translated(label->pos());
  return QStyle::alignedRect(label->layoutDirection(), label->alignment(), text, inside);
}

TEST_F(WindowTest, AtItsMinimumSizeNothingOverlapsAndTheStatusLineReads) {
  window->Show();
  window->resize(1, 1);  // as small as the window lets itself be made
  QApplication::processEvents();
  ASSERT_GT(window->Content()->width(), 64);
  for (int tab = 0; tab < 3; ++tab) {
    window->WhichPanel()->SetValue(tab);
    QApplication::processEvents();
    QWidget* page = window->WhichPanel()->Page(tab);
    std::vector<QWidget*> controls;
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isVisibleTo(page)) controls.push_back(child);
    }
    ASSERT_FALSE(controls.empty());
    for (size_t i = 0; i < controls.size(); ++i) {
      EXPECT_TRUE(page->rect().contains(controls[i]->geometry()))
          << controls[i]->objectName().toStdString() << " leaves tab " << tab;
      for (size_t j = i + 1; j < controls.size(); ++j) {
        EXPECT_FALSE(Shown(controls[i]).intersects(Shown(controls[j])))
            << controls[i]->objectName().toStdString() << " and "
            << controls[j]->objectName().toStdString();
      }
    }
  }
  // The tabs end above the status line, which reads whole even while work
  // runs and the progress bar takes its right end.
  Label* status = window->theStatus();
  EXPECT_FALSE(window->WhichPanel()->geometry().intersects(status->geometry()));
  EXPECT_TRUE(window->Content()->rect().contains(status->geometry()));
  auto* bar = window->findChild<QWidget*>("theProgress");
  ASSERT_NE(bar, nullptr);
  auto fits = [&](const char* text, int room) {
    EXPECT_LE(status->fontMetrics().horizontalAdvance(QString::fromUtf8(text)), room) << text;
  };
  for (const char* text : {kSolvingStatus, kGraphingStatus, kExplainingStatus}) {
    fits(text, status->width() - bar->width());
  }
  for (const char* text : {kOverdeterminedStatus, kUndeterminedStatus}) {
    fits(text, status->width());
  }
}

// An error reads whole in its Status cell without hovering: the column
// widens to the longest error, up to half the list or what the equations
// leave when that is more, and narrows again when the errors are gone. The
// stored column widths stay as they were.
struct StatusColumnCase {
  float points;
  const char* equation;  // on a third row, after two with errors
  int width;             // of the window
  bool errorsWhole;      // else they end in an ellipsis
};

TEST_F(WindowTest, TheStatusColumnWidensToReadItsErrorsWhole) {
  const std::string longEquation = "y = " + std::string(60, 'x');
  const StatusColumnCase cases[] = {
      {12, "y = 1", 720, true},
      {24, "y = 1", 720, false},
      {24, "y = 1", 1000, true},
      {12, longEquation.c_str(), 720, true},
      {24, longEquation.c_str(), 720, false},
      {24, longEquation.c_str(), 1600, true},
  };
  window->Show();
  ListBox* list = Equations();
  const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  // The text of a cell as the cell shows it.
  auto shown = [&](int row, int column) {
    const QString text = QString::fromStdString(list->Cell(row, column));
    const int room = list->columnWidth(column) - 2 * margin;
    return list->fontMetrics().elidedText(text, Qt::ElideRight, room).toStdString();
  };
  for (const StatusColumnCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " " + c.equation + " " + std::to_string(c.width));
    window->dispPrefs->font = list->TextFont();
    window->dispPrefs->textSize = c.points;
    window->dispPrefs->winWidth = c.width;
    window->dispPrefs->winHeight = 429;
    window->SetDispPrefs();
    QApplication::processEvents();
    const int narrow = list->columnWidth(0);
    TypeEquation(0, "a = sqrt(-1)");
    TypeEquation(1, "b = ln(0)");
    TypeEquation(2, c.equation);
    QApplication::processEvents();
    ASSERT_EQ(list->Cell(0, 0), "Square root of a negative number");
    ASSERT_EQ(list->Cell(1, 0), "Attempt to take the logarithm of zero");
    for (int row = 0; row < 2; ++row) {
      EXPECT_EQ(shown(row, 0) == list->Cell(row, 0), c.errorsWhole) << shown(row, 0);
    }
    // The equations keep half the list, or all they need.
    const int half = list->viewport()->width() / 2;
    EXPECT_TRUE(list->columnWidth(1) >= half || shown(2, 1) == list->Cell(2, 1));
    // No error, and the column is as narrow as it was.
    TypeEquation(1, "b = 2");
    TypeEquation(0, "a = 1");
    QApplication::processEvents();
    EXPECT_EQ(list->columnWidth(0), narrow);
    EXPECT_EQ(list->ColumnWidths(), "10%,90%");
    list->DeleteAllRows();
    TypeEquation(0, "");
  }
}

// Results are read whole at any of the sizes: the Output column takes the
// room the comments leave before the Comment column has it. The stored
// column widths stay as they were.
TEST_F(WindowTest, TheOutputColumnShowsResultsWhole) {
  window->Show();
  ListBox* list = Variables();
  const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
  TypeEquations({"k = 1/53.857"});
  const std::string result = Output("k");
  ASSERT_EQ(result, "0.01856768851");  // 1/53.857, to ten digits
  const struct {
    float points;
    const char* comment;
  } cases[] = {{12, ""}, {24, ""}, {24, "the rate, per second, as measured on the bench"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " \"" + c.comment + "\"");
    list->SetCell(RowOf("k"), 4, c.comment);
    window->dispPrefs->font = list->TextFont();
    window->dispPrefs->textSize = c.points;
    window->SetDispPrefs();
    QApplication::processEvents();
    const int room = list->columnWidth(3) - 2 * margin;
    EXPECT_LE(list->fontMetrics().horizontalAdvance(QString::fromStdString(result)), room);
    EXPECT_EQ(list->ColumnWidths(), "5%,20%,15%,20%,40%");
  }
}

TEST_F(WindowTest, AltAndAMenusLetterOpensTheMenu) {
  window->Show();
  QApplication::setActiveWindow(window);
  QApplication::processEvents();
  auto* bar = window->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  for (const auto& [key, menu] :
       {std::pair{Qt::Key_F, "FileMenu"}, std::pair{Qt::Key_E, "EditMenu"},
        std::pair{Qt::Key_V, "ViewMenu"}, std::pair{Qt::Key_S, "SolverMenu"}}) {
    SCOPED_TRACE(menu);
    window->theEquations()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
    QApplication::processEvents();
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName().toStdString(), menu);
    popup->close();
    QApplication::processEvents();
  }
}

TEST_F(WindowTest, MenuItemsFollowTheTab) {
  MenuBar* bar = TamrixBar::Default();
  auto item = [&](const char* name) { return bar->FindItem(name); };
  window->Show();

  window->ViewEquations_Action();
  bar->UpdateEnabling();
  EXPECT_EQ(item("EditDeleteVariable")->Text(), "Delete Equation");
  EXPECT_EQ(item("VariablesInsertVariable")->Text(), "Insert Equation");
  EXPECT_FALSE(item("EditDeleteVariable")->action()->isEnabled());
  EXPECT_FALSE(item("VariablesInsertVariable")->action()->isEnabled());
  EXPECT_FALSE(item("ViewEquations")->action()->isEnabled());
  EXPECT_TRUE(item("ViewVariables")->action()->isEnabled());
  EXPECT_TRUE(item("SolverSolve")->action()->isEnabled());
  Equations()->selectRow(0);
  bar->UpdateEnabling();
  EXPECT_TRUE(item("EditDeleteVariable")->action()->isEnabled());

  window->ViewVariables_Action();
  bar->UpdateEnabling();
  EXPECT_EQ(item("EditDeleteVariable")->Text(), "Delete Variable");
  EXPECT_TRUE(item("VariablesInsertVariable")->action()->isEnabled());
  EXPECT_FALSE(item("EditDeleteVariable")->action()->isEnabled());

  window->ViewGraph_Action();
  bar->UpdateEnabling();
  EXPECT_EQ(item("EditDeleteVariable")->Text(), "Delete Variable");
  EXPECT_FALSE(item("VariablesInsertVariable")->action()->isEnabled());
  EXPECT_FALSE(item("ViewGraph")->action()->isEnabled());
  EXPECT_EQ(window->WhichPanel()->Value(), 2);
}

TEST_F(WindowTest, PreferencesMarkTheDocumentModified) {
  seams_->runModal = [](Window& dialog) {
    FindControl<PushButton>(static_cast<PreferencesWindow&>(dialog), "OKButton")->click();
  };
  window->EditPreferences_Action();
  EXPECT_TRUE(window->modified);
  window->modified = false;
  seams_->runModal = [](Window& dialog) {
    FindControl<PushButton>(static_cast<PreferencesWindow&>(dialog), "CancelButton")->click();
  };
  window->EditPreferences_Action();
  EXPECT_FALSE(window->modified);
}

// The lists take the size chosen in Preferences; the status line keeps
// its own.
TEST_F(WindowTest, ATextSizeChosenChangesTheListsOnly) {
  window->Show();
  QApplication::processEvents();
  ASSERT_EQ(window->theStatus()->font().pointSizeF(), 12);
  seams_->runModal = [](Window& dialog) {
    auto& preferences = static_cast<PreferencesWindow&>(dialog);
    FindControl<PopupMenu>(preferences, "TextFont")->SetListIndex(0);
    FindControl<PopupMenu>(preferences, "TextSize")
        ->SetListIndex(FindControl<PopupMenu>(preferences, "TextSize")->ListCount() - 1);  // 24
    FindControl<PushButton>(preferences, "OKButton")->click();
  };
  window->EditPreferences_Action();
  QApplication::processEvents();
  EXPECT_EQ(Variables()->TextSize(), 24);
  EXPECT_EQ(Equations()->TextSize(), 24);
  EXPECT_EQ(window->theStatus()->font().pointSizeF(), 12);
  EXPECT_EQ(QFontInfo(window->theStatus()->font()).pointSizeF(), 12);
}

TEST_F(WindowTest, EditsOfStoredThingsMarkTheDocumentModified) {
  window->theXVbl()->setFocus();
  window->theXVbl()->textEdited("x");
  EXPECT_TRUE(window->modified);
  window->modified = false;
  Variables()->SetCell(0, 4, "note");
  window->theVariables_CellAction(0, 4);
  EXPECT_TRUE(window->modified);
  EXPECT_EQ(Status(), "");  // a comment edit solves nothing
}

TEST_F(WindowTest, TwoWindowsShareOnlyTheMenuBar) {
  EquationWindow* other = new EquationWindow();
  EXPECT_NE(other->equations, window->equations);
  EXPECT_NE(other->graphs, window->graphs);
  EXPECT_NE(other->dispPrefs, window->dispPrefs);
  EXPECT_EQ(other->MenuItemNamed("FileSave"), window->MenuItemNamed("FileSave"));
  other->Close();
}

}  // namespace
}  // namespace tamrix
