#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "engine/EquationSet.h"
#include "graphing/GraphValues.h"
#include "model/Document.h"
#include "platform/core/FolderItem.h"
#include "shell/DocumentWindow.h"

namespace tamrix {

class GraphCanvas;
class Graphics;
class Label;
class ListBox;
class MenuItem;
class ProgressBar;
class PushButton;
class TabPanel;
class TextField;

// The document window, a view of one Document: equations on the first tab,
// the variables table on the second, graph settings and a preview on the
// third, and a status line below the tabs. Each handler reads the lists and
// fields into the document, asks the document to act, and writes what
// changed back into the lists.
class EquationWindow : public DocumentWindow {
  Q_OBJECT

 private:
  // Declared first: the public fields below refer into it.
  Document document_;

 public:
  // A colour swatch of the graphing tab; Index() is its Y row. It takes the
  // keyboard focus (Tab reaches it), and Space acts as a click.
  class YColorSwatch : public QWidget {
   public:
    YColorSwatch(QWidget* parent, int index);
    int Index() const { return index_; }
    std::function<void(YColorSwatch& swatch, Graphics& g)> Paint;
    std::function<bool(YColorSwatch& swatch, int x, int y)> MouseDown;

   protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

   private:
    int index_;
  };

  EquationWindow();
  ~EquationWindow() override;

  // The window the program keeps as the class's default instance; a new
  // window that becomes it when there is none.
  static EquationWindow* Default();

  // A Boolean that the window's title marker follows: assigning it marks
  // or clears the unsaved changes in the title.
  class ModifiedFlag {
   public:
    explicit ModifiedFlag(Window* window) : window_(window) {}
    ModifiedFlag& operator=(bool value) {
      value_ = value;
      window_->SetModified(value);
      return *this;
    }
    operator bool() const { return value_; }

   private:
    Window* window_;
    bool value_ = false;
  };

  // Fields. The equation set and the display preferences are the
  // document's own.
  std::shared_ptr<EquationSet>& equations = document_.equations;
  // theFile is DocumentWindow's.
  ModifiedFlag modified{this};
  std::shared_ptr<DisplayPreferences>& dispPrefs = document_.dispPrefs;
  std::shared_ptr<GraphValues> graphs;

  // Control accessors: each finds its control by name (and index).
  TabPanel* WhichPanel() const;
  ListBox* theVariables() const;
  ListBox* theEquations() const;
  TextField* theXVbl() const;
  TextField* theXStart() const;
  TextField* theXFinish() const;
  TextField* theXStep() const;
  TextField* theYExpression(int index) const;
  TextField* theYConstraintVbl(int index) const;
  TextField* theYConstraintExpr(int index) const;
  YColorSwatch* theYColor(int index) const;
  GraphCanvas* theGraphPreview() const;
  PushButton* thePreviewButton() const;
  PushButton* theExportButton() const;
  PushButton* theGraphButton() const;
  Label* theStatus() const;

  // Control event handlers.
  void theVariables_Open();
  bool theVariables_CellClick(int row, int column, int x, int y);
  void theVariables_CellAction(int row, int column);
  bool theVariables_SortColumn(int column);
  void theEquations_Open();
  void theEquations_CellAction(int row, int column);
  bool theEquations_CellClick(int row, int column, int x, int y);
  bool theEquations_SortColumn(int column);
  std::string theGraphPreview_FormatValue(GraphCanvas& canvas, double value, bool isY);
  void theGraphPreview_Paint(GraphCanvas& canvas, Graphics& g);
  void theYColor_Paint(YColorSwatch& swatch, Graphics& g);
  bool theYColor_MouseDown(YColorSwatch& swatch, int x, int y);
  void thePreviewButton_Action();
  void theExportButton_Action();
  void theGraphButton_Action();
  bool theStatus_MouseDown(int x, int y);

  // Menu items of the shared menu bar, by name.
  MenuItem* MenuItemNamed(const std::string& name) const;

  // Window events.
  void AddMenuHandlers();
  void Event_Open();
  void Event_EnableMenuItems() override;
  bool Event_CancelClose(bool appQuitting) override;
  // With unsaved changes: comes to the front and asks whether to save them
  // (naming the file); false after "cancel" or a save that did not happen.
  bool Event_MayQuit() override;

  // Menu actions.
  bool FileClose_Action();
  bool FileSave_Action();
  bool FileSaveAs_Action();
  bool EditPreferences_Action();
  bool SolverSolve_Action();
  bool EditDeleteVariable_Action();
  bool ViewEquations_Action();
  bool ViewVariables_Action();
  bool VariablesInsertVariable_Action();
  bool SolverGraph_Action();
  bool ViewGraph_Action();

  // Public methods.
  // Writes the document; false when nothing was written (cancelled dialog,
  // a file another window holds, a text too long for the format, a failed
  // write). The dialog suggests "Saved Tamrix Stuff.eqns"; a name chosen
  // without an extension gets ".eqns".
  bool SaveEverything(bool saveAs);
  // Reads a document from theFile, or from a file the user picks. A file
  // that cannot be read, or is not a valid document, gets a message with the
  // reader's reason; one that an interrupted save left incomplete is read
  // from its recovery copy, and a message says so once it is shown.
  void LoadEverything() override;
  // The same; false when nothing changed (cancelled, unreadable, invalid).
  bool LoadDocument();
  void ShowListOfSets(const std::string& explanation, int32_t count,
                      const std::vector<std::string>& texts);
  bool IsEmpty() override;
  std::string AskYesNoCancel(const std::string& question);
  void SetDispPrefs();
  std::string AskForString(const std::string& prompt);
  // Computes the graph values and refills the preview; false (the values
  // and the preview as they were) when it could not.
  bool ComputeGraph();
  void DoGraph();
  bool HasFile(const FolderItem& file) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void AddExtraEquation();
  void AddExtraVariable();
  void DoSolution();
  void ParseEquations();
  void SnarfDispPrefs();

 private:
  // The window's file becomes `file`: the title shows its name.
  void HoldFile(const std::shared_ptr<FolderItem>& file);
  // Another document window that holds `file`, or nullptr.
  DocumentWindow* OtherHolderOf(const FolderItem& file) const;
  // Why this window may not save to `target` (another window holds it), or
  // "" when it may.
  std::string HeldElsewhere(const FolderItem& target) const;
  // The folder of the window's file, where its file dialogs start; "" while
  // it has none.
  std::string DocumentFolder() const;
  // Asks `question` about the unsaved changes: true once they are saved
  // ("yes") or to be dropped ("no"); false after "cancel", a dismissed
  // question or a save that did not happen.
  bool SavedOrDropped(const std::string& question);

  // The smallest content at which no control overlaps another and every
  // one lies whole on its tab (EquationWindowControls.cpp), and the largest.
  static const QSize kMinimumContentSize;
  static constexpr int kMaximumContentSize = 32000;

  static constexpr int kTabEquations = 0;
  static constexpr int kTabVariables = 1;
  static constexpr int kTabGraphing = 2;

  // Layout and controls (EquationWindowControls.cpp).
  void Layout();
  void CreateControls();
  void CreateControls0();
  void CreateControls1();
  void CreateControl(size_t row);
  void BindControls();
  QWidget* Control(const char* name, int index = -1) const;
  // Places a control given in window content coordinates on its parent (the
  // content or a tab page) and ties it to `edges`.
  void Place(QWidget* control, const QRect& rect, int edges);
  QWidget* Page(int tab) const;
  struct PagePlace {
    QWidget* control;
    QRect rect;  // in window content coordinates
    int edges;
  };
  void PlaceOnPage(const PagePlace& place);
  void PlacePageControls();

  // The lists and fields as the document's rows and settings, and back.
  // Every handler reads before it asks the document and writes after.
  void ReadLists();
  void WriteLists();
  void ReadGraphSettings();
  void WriteGraphSettings();
  // Runs a change of the document's tables between a read and a write.
  void ChangeLists(const std::function<void()>& change);

  // While a long piece of work runs: input held back and Escape latched
  // (BusyScope), the status line saying what runs (unless `what` is empty)
  // and the progress bar following the work's reports. The caller writes
  // the status once the work has ended.
  class WorkScope;
  void CreateProgressBar();

  void ExplainUndetermined(int row);
  // Runs `search` with the status line saying so, then puts back what the
  // status line said before; nothing when the search was stopped because
  // the window or the program is closing.
  std::optional<Document::Explanation> SearchExplanation(
      const std::function<Document::Explanation()>& search);
  // The work that just ended was stopped because this window or the
  // program is closing: nothing it found is shown.
  bool StoppedToClose() const;
  // The variables list: a row without a name takes only a name, which
  // lists that variable as Insert Variable does (false when nothing was
  // listed); a named row takes its Input and Comment. Typing with no row
  // selected goes to the current variable's Input, else the first one's.
  bool NameEntered(int row);
  std::vector<int> VariableEditColumns(int row) const;
  int VariableTypedInto() const;
  void RefillPreview();
  void OnEquationRowMoved();
  // Runs `action` now, or once the computation under way has ended.
  void WhenIdle(std::function<void()> action);

  // The controls, in the order of the control table.
  std::vector<QWidget*> controls_;
  // In the status area, at the right end of the status line.
  ProgressBar* progress_ = nullptr;
  // Where the tab pages start in the content, and the controls on them.
  QPoint pageOffset_;
  std::vector<PagePlace> pagePlaces_;
  // The rows as the lists showed them at the last read or write.
  std::vector<EquationRow> shownEquations_;
  std::vector<VariableRow> shownVariables_;
  // The file of the last successful save or load.
  std::shared_ptr<FolderItem> confirmedFile_;
  // The save question of the quit under way has been answered.
  bool quitAnswered_ = false;

  static QPointer<EquationWindow> defaultInstance_;
};

}  // namespace tamrix
