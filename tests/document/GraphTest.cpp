/*
 * Tests the equation window's graphing: the X sweep range, Y rows with their extra equations, the
 * preview canvas, colour swatches, export of computed values and graph windows. Each test types
 * equations through the fixture's helpers, fills the X and Y fields, then calls ComputeGraph or a
 * button action and checks the shared graph record (window->graphs), the preview's data sets and
 * the messages gathered by the message-box seam. The Graphing fixture adds a setter for the four X
 * fields and an export helper that answers the save dialog with a file in the test's own folder.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DocumentFixture.h"
#include "formats/DataSet.h"
#include "graphing/GraphCanvas.h"
#include "graphing/GraphWindow.h"
#include "platform/ui/WindowList.h"
#include "tests/support/FindControl.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;

class Graphing : public DocumentFolderTest {
 protected:
  // Sets the X variable and its sweep; an empty step leaves the step to the window's default.
  void Range(const std::string& x, const std::string& start, const std::string& finish,
             const std::string& step) {
    window->theXVbl()->SetText(x);
    window->theXStart()->SetText(start);
    window->theXFinish()->SetText(finish);
    window->theXStep()->SetText(step);
  }
  // Presses Export, answering the save dialog with `name` in the test folder;
  // gives the file's text, or "<none>" when no file was written.
  std::string Export(const std::string& name = "values.txt") {
    auto file = Item(name);
    bool asked = false;
    // The lambda captures `asked` and `file` by reference, so it must only run within the
    // theExportButton_Action call below.
    seams_->saveFile = [&](const FileDialogRequest& request) {
      asked = true;
      EXPECT_EQ(request.title, "Specify a file to save the computed values to");
      EXPECT_EQ(request.suggestedName, "Saved Tamrix Data.txt");
      return file;
    };
    window->theExportButton_Action();
    if (!asked || !fs::exists(file->AbsolutePath())) return "<none>";
    return Read(file);
  }
};

TEST_F(Graphing, ExportsOneLinePerPoint) {
  TypeEquations({"y = x^2"});
  Range("x", "0", "10", "1");
  window->theYExpression(0)->SetText("y");
  // One line per X point and one column per filled Y row, with no X column: x from 0 to 10 in
  // steps of 1 gives the 11 squares.
  EXPECT_EQ(Export(), "0\n1\n4\n9\n16\n25\n36\n49\n64\n81\n100\n");

  // The folder does not exist, so no file is written and exactly one message names the path.
  EXPECT_EQ(Export("no/such/folder/values.txt"), "<none>");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Unable to create " + Item("no/such/folder/values.txt")->AbsolutePath());
}

TEST_F(Graphing, AMissingValueIsExportedAsNA) {
  TypeEquations({"y = x^2"});
  Range("x", "0", "10", "1");
  window->theYExpression(0)->SetText("y");
  // Row 2 plots w under the extra equation w = 1/(x - 5): at x = 0 it is -0.2, and at x = 5 the
  // division fails, so that line reads "25, NA".
  window->theYExpression(2)->SetText("w");
  window->theYConstraintVbl(2)->SetText("w");
  window->theYConstraintExpr(2)->SetText("1/(x - 5)");
  const std::string text = Export();
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "0, -0.2");
  EXPECT_EQ(lines[5], "25, NA");
  EXPECT_EQ(lines[10], "100, 0.2");
  // A row's label joins its expression and its extra equation; row 1, never filled, keeps an empty
  // label.
  EXPECT_EQ(window->graphs->ystrings[2], "w, with w = 1/(x - 5)");
  EXPECT_EQ(window->graphs->ystrings[1], "");
}

TEST_F(Graphing, LabelsOfExtraEquations) {
  TypeEquations({"y = x + b"});
  Range("x", "0", "1", "1");
  window->theYExpression(0)->SetText("y");
  // With b = 3, the point at x = 1 gives y = 1 + 3 = 4, checked below.
  window->theYConstraintExpr(0)->SetText("b = 3");  // a whole equation, no variable
  window->theYExpression(1)->SetText("y");
  // A variable with no expression leaves b undetermined, so row 1 computes no point at x = 1.
  window->theYConstraintVbl(1)->SetText("b");  // a variable without an expression
  ASSERT_TRUE(window->ComputeGraph());
  EXPECT_EQ(window->graphs->ystrings[0], "y, with b = 3");
  EXPECT_EQ(window->graphs->ystrings[1], "y");
  EXPECT_TRUE(window->graphs->Computed(0, 1));
  EXPECT_EQ(window->graphs->yvalues[0][1], 4);
  EXPECT_FALSE(window->graphs->Computed(1, 1));
}

struct SweepCase {
  const char* start;
  const char* finish;
  const char* step;
  int points;
  double first;
  double last;
};

TEST_F(Graphing, TheSweepRange) {
  // Worked cases: 10 to 0 is swapped to 0 to 10 with step 1, giving 11 points; 0 to 10 with an
  // empty or zero step uses 10/20 = 0.5, giving 21 points.
  const SweepCase cases[] = {
      {"10", "0", "1", 11, 0, 10},  // ends exchanged
      {"0", "10", "", 21, 0, 10},   // default step: twentieth of the range
      {"0", "10", "0", 21, 0, 10}, {"3", "3", "1", 1, 3, 3},  // start equal to finish
      {"0", "10", "-1", 0, 0, 0},                             // a step of the wrong sign: no points
      {"2", "2", "", 0, 0, 0},                                // no range and no step: no points
  };
  TypeEquations({"y = 2*x"});
  window->theYExpression(0)->SetText("y");
  for (const auto& c : cases) {
    Range("x", c.start, c.finish, c.step);
    ASSERT_TRUE(window->ComputeGraph()) << c.start << " " << c.finish << " " << c.step;
    const GraphValues& g = *window->graphs;
    ASSERT_EQ(g.nvalues, c.points) << c.start << " " << c.finish << " " << c.step;
    if (c.points > 0) {
      EXPECT_DOUBLE_EQ(g.xvalues.front(), c.first);
      EXPECT_NEAR(g.xvalues[static_cast<size_t>(c.points - 1)], c.last, 1e-9);
      // The equation is y = 2*x, so the first Y value is twice the first X.
      EXPECT_DOUBLE_EQ(g.yvalues[0][0], 2 * c.first);
    }
    // The preview holds one set for the row, points or not.
    ASSERT_EQ(window->theGraphPreview()->getSets().size(), 1u);
  }
}

TEST_F(Graphing, RefusesTooManyPointsBeforeAnyWork) {
  TypeEquations({"y = 2*x"});
  window->theYExpression(0)->SetText("y");
  // A range of 1 in steps of 0.000001 asks for about a million points, past the 100000 limit, so
  // one message is shown and nothing is computed.
  Range("x", "0", "1", "0.000001");
  EXPECT_FALSE(window->ComputeGraph());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("more than 100000 points"), std::string::npos);
}

TEST_F(Graphing, AFailedComputationKeepsThePreviousValuesAndExportsNothing) {
  TypeEquations({"y = 2*x"});
  Range("x", "0", "2", "1");
  window->theYExpression(0)->SetText("y");
  ASSERT_TRUE(window->ComputeGraph());
  const std::vector<double> before = window->graphs->yvalues[0];

  // The unparseable row 1 must fail the whole computation while the earlier values, X name and
  // labels stay as they were.
  window->theYExpression(1)->SetText("y +");  // does not parse
  window->theXVbl()->SetText("z");
  EXPECT_FALSE(window->ComputeGraph());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "1 error detected");
  EXPECT_EQ(window->graphs->yvalues[0], before);
  EXPECT_EQ(window->graphs->xstring, "x");
  EXPECT_EQ(window->graphs->ystrings[1], "");

  messages.clear();
  // With no X variable, export stops before the save dialog and explains what a graph needs.
  window->theXVbl()->SetText("");
  EXPECT_EQ(Export(), "<none>");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "To create a graph, specify the X variable and at least one Y expression");
}

TEST_F(Graphing, PreviewHoldsTheLatestSetsInRowOrderThreeToZero) {
  TypeEquations({"y = 2*x", "z = x + 1"});
  Range("x", "0", "4", "1");
  window->theYExpression(0)->SetText("y");
  window->theYExpression(3)->SetText("z");
  // Three computations still leave two sets: the preview keeps only the latest, one per filled
  // row, taken from row 3 down to row 0, each in its row's colour.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(window->ComputeGraph());
  auto& sets = window->theGraphPreview()->getSets();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0]->name(), "z");
  EXPECT_EQ(sets[1]->name(), "y");
  EXPECT_EQ(sets[1]->getColor(), Color(0x000000));
  EXPECT_EQ(sets[0]->getColor(), Color(0x0000FF));
}

TEST_F(Graphing, ThePreviewsLineBreaksWhereAPointWasNotComputed) {
  TypeEquations({"w = 6/(x-3)"});
  // x from 0 to 6 gives seven X values; at x = 3 the division fails, leaving six points.
  Range("x", "0", "6", "1");
  window->theYExpression(0)->SetText("w");
  ASSERT_TRUE(window->ComputeGraph());
  auto& sets = window->theGraphPreview()->getSets();
  ASSERT_EQ(sets.size(), 1u);
  const DataSet& set = *sets[0];
  ASSERT_EQ(set.count(), 6);  // no point at x = 3
  for (int32_t i = 1; i < set.count(); ++i) {
    // The line is not drawn from (2, -6) to (4, 6).
    EXPECT_EQ(set.gapBefore(i), set.xvalue(i) == 4) << "point " << i << " at " << set.xvalue(i);
  }
}

TEST_F(Graphing, AnXNameTheEquationsDoNotUseGivesAConstantRow) {
  TypeEquations({"y = 7"});
  // t never appears in the equations, so every point solves y = 7 on its own.
  Range("t", "0", "2", "1");
  window->theYExpression(0)->SetText("y");
  ASSERT_TRUE(window->ComputeGraph());
  EXPECT_EQ(window->graphs->yvalues[0], (std::vector<double>{7, 7, 7}));
}

TEST_F(Graphing, TheColourSwatchAsksForANewColour) {
  std::string prompt;
  // The seam gets row 2's current colour (zero here) and a prompt that numbers rows from 1.
  seams_->selectColor = [&](Color& color, const std::string& p) {
    prompt = p;
    EXPECT_EQ(color, Color(0));
    color = Color(0x123456);
    return true;
  };
  window->theYColor_MouseDown(*window->theYColor(2), 1, 1);
  EXPECT_EQ(prompt, "Enter a new color for Y variable 3");
  EXPECT_EQ(window->graphs->colors[2], Color(0x123456));
  EXPECT_TRUE(window->modified);

  // A cancelled colour choice leaves the colour unchanged.
  seams_->selectColor = [](Color&, const std::string&) { return false; };
  window->theYColor_MouseDown(*window->theYColor(2), 1, 1);
  EXPECT_EQ(window->graphs->colors[2], Color(0x123456));
}

TEST_F(Graphing, GraphOpensAWindowOnTheSameRecordEvenAfterAFailure) {
  TypeEquations({"y = 2*x", "z = x + 1"});
  Range("x", "0", "4", "1");
  window->theYExpression(0)->SetText("y");
  window->theYExpression(3)->SetText("z");
  // Collects every open GraphWindow from the application's window list.
  auto graphWindows = [] {
    std::vector<GraphWindow*> found;
    for (int i = 0; i < WindowList::Count(); ++i) {
      if (auto* w = dynamic_cast<GraphWindow*>(WindowList::At(i))) found.push_back(w);
    }
    return found;
  };
  window->theGraphButton_Action();
  ASSERT_EQ(graphWindows().size(), 1u);
  GraphWindow* first = graphWindows()[0];
  // The graph window holds the same graph record pointer as the equation window, not a copy.
  EXPECT_EQ(first->gv, window->graphs);
  const auto& sets = FindControl<GraphCanvas>(*first, "theGraph")->getSets();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0]->name(), "z");
  EXPECT_EQ(sets[1]->name(), "y");

  window->theXVbl()->SetText("");
  // Without an X variable the computation fails with one message, yet a second window still opens
  // on the same record.
  window->SolverGraph_Action();  // the message, then a window all the same
  EXPECT_EQ(messages.size(), 1u);
  const auto windows = graphWindows();
  ASSERT_EQ(windows.size(), 2u);
  for (GraphWindow* w : windows) {
    EXPECT_EQ(w->gv, window->graphs);
    w->Close();
  }
}

}  // namespace
}  // namespace tamrix
