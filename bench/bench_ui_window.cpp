// The document window under the offscreen platform: an Input edit in a
// 200-row document, from the edit to refreshed lists; graph sweeps; and
// opening a document at the row limit, the model alone and with the
// window, beside a plain read of the same bytes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "document/EquationWindow.h"
#include "model/Document.h"
#include "model/DocumentFile.h"
#include "model/GraphComputation.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Seams.h"
#include "platform/ui/TextField.h"
#include "shell/FileTypes.h"
#include "tests/support/ScopedSeams.h"

namespace {

using tamrix::EquationWindow;

// A window holding `lines` equations x1 = x0 + 1, x2 = x1 + 1, ...
EquationWindow* ChainWindow(int lines) {
  // The window is allocated here and never deleted in this function; the caller ends it with
  // Close, as BM_InputEdit200Rows does.
  auto* window = new EquationWindow();
  tamrix::ListBox* list = window->theEquations();
  for (int i = 1; i <= lines; ++i) {
    // A row is added only when the list is shorter than i, so rows the new window already has are
    // reused rather than duplicated.
    if (list->ListCount() < i) list->AddRow();
    // Row i-1 gets equation i in column 1, so x0 is never defined by an equation and is left as
    // the one input of the chain.
    list->SetCell(i - 1, 1, "x" + std::to_string(i) + " = x" + std::to_string(i - 1) + " + 1");
  }
  // The cell action fires once, on the last row, after all `lines` cells are filled, rather than
  // once per row.
  window->theEquations_CellAction(lines - 1, 1);
  return window;
}

// Linear search of column 2 of the variables list for `name`; gives -1 when no row matches.
int RowOf(EquationWindow* window, const std::string& name) {
  for (int r = 0; r < window->theVariables()->ListCount(); ++r) {
    if (window->theVariables()->Cell(r, 2) == name) return r;
  }
  return -1;
}

void BM_InputEdit200Rows(benchmark::State& state) {
  tamrix::ScopedSeams seams;
  EquationWindow* window = ChainWindow(200);
  const int row = RowOf(window, "x0");
  int value = 0;
  for (auto _ : state) {
    // Each iteration gives x0 a new input in column 1 and fires its cell action, so the timed work
    // runs from the edit to the refreshed lists.
    window->theVariables()->SetCell(row, 1, std::to_string(++value));
    window->theVariables_CellAction(row, 1);
  }
  // After the loop x0 holds `value` and the chain adds 1 two hundred times, so column 3 of x200
  // must read value + 200; after 5 iterations that is "205".
  if (window->theVariables()->Cell(RowOf(window, "x200"), 3) != std::to_string(value + 200)) {
    state.SkipWithError("wrong result");
  }
  window->modified = false;
  window->Close();
}
BENCHMARK(BM_InputEdit200Rows)->Unit(benchmark::kMillisecond);

// The equation set and graph settings are built once, outside the timed loop; only
// ComputeGraphValues into fresh samples is timed.
void Sweep(benchmark::State& state, const std::string& source, int rows, const std::string& step) {
  tamrix::EquationSet set;
  set.SetDefaults();
  set.Parse(source);
  tamrix::GraphSettings settings;
  settings.xVbl = "x";
  settings.xStart = "0";
  settings.xFinish = "1";
  settings.xStep = step;
  const char* expressions[] = {"a", "b", "c", "d"};
  // `rows` must be at most 4, the size of `expressions`; row i plots a, b, c, d in that order.
  for (int i = 0; i < rows; ++i) settings.rows[static_cast<size_t>(i)].expression = expressions[i];
  for (auto _ : state) {
    tamrix::GraphSamples values;
    auto outcome = tamrix::ComputeGraphValues(set, settings, {}, values);
    if (!outcome.ok) state.SkipWithError(outcome.message.c_str());
    benchmark::DoNotOptimize(values.nvalues);
  }
}

void BM_Sweep1000PointsFourRows(benchmark::State& state) {
  // A step of 0.001001001, close to 1/999, over 0 to 1 gives the 1000 points of the name;
  // equations are separated by "\r".
  Sweep(state, "a = x^2\rb = 2*x + 1\rc = sin(x)\rd = a*b - c\r", 4, "0.001001001");
}
BENCHMARK(BM_Sweep1000PointsFourRows)->Unit(benchmark::kMillisecond);

void BM_Sweep100PointsIntegral(benchmark::State& state) {
  // A step close to 1/99 gives 100 points, each evaluating the integral afresh.
  Sweep(state, "a = integral(t^2 + x, t, 0, x)\r", 1, "0.01010101");
}
BENCHMARK(BM_Sweep100PointsIntegral)->Unit(benchmark::kMillisecond);

// A document at the row limit: 32,767 variable rows (names v0 to v32766,
// every other one given, the rest with an output and a comment) under a
// chain of equations that fills most of the 32,767 bytes of equation text.
// About 500 KB.
class RowLimitDocument {
 public:
  RowLimitDocument() {
    // The process id in the file name keeps concurrent runs from writing the same file.
    path_ = (std::filesystem::temp_directory_path() /
             ("tamrix_bench_rows_" + std::to_string(::getpid()) + ".eqns"))
                .string();
    tamrix::Document document;
    std::string source;
    // The chain v1 = v0 + 1, v2 = v1 + 1, ... grows until the next line plus 2 bytes would take
    // the text past 32000 bytes.
    for (int i = 1;; ++i) {
      const std::string line = "v" + std::to_string(i) + " = v" + std::to_string(i - 1) + " + 1";
      if (source.size() + line.size() + 2 > 32000) break;
      source += line + "\r";
      document.equationRows.emplace_back()[tamrix::kColEquation] = line;
    }
    document.equations->Parse(source);
    // Rows v0 to v32766: even i gets input i, odd i gets output i + 1 and the comment "odd".
    for (int i = 0; i < 32767; ++i) {
      tamrix::VariableRow& row = document.variableRows.emplace_back();
      row[tamrix::kColName] = "v" + std::to_string(i);
      if (i % 2 == 0) {
        row[tamrix::kColInput] = std::to_string(i);
      } else {
        row[tamrix::kColOutput] = std::to_string(i + 1);
        row[tamrix::kColComment] = "odd";
      }
    }
    // ok_ records whether the save succeeded; each open benchmark skips when it is false.
    ok_ = tamrix::SaveDocumentFile(tamrix::FolderItem(path_), document.Contents());
  }
  ~RowLimitDocument() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = false;
};

const RowLimitDocument& RowLimit() {
  // Function-local static: the file is written once, on the first call, which each benchmark makes
  // before its timed loop, and removed at program exit.
  static const RowLimitDocument document;
  return document;
}

void BM_OpenRowLimitDocumentModel(benchmark::State& state) {
  if (!RowLimit().ok()) return state.SkipWithError("no document");
  const tamrix::FolderItem file(RowLimit().path());
  for (auto _ : state) {
    tamrix::Document document;
    document.Apply(tamrix::ReadDocumentFile(file));
    if (document.variableRows.size() < 32767) state.SkipWithError("rows missing");
  }
  // Reports throughput as iterations times the file's size in bytes.
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(RowLimit().path())));
}
BENCHMARK(BM_OpenRowLimitDocumentModel)->Unit(benchmark::kMillisecond);

void BM_OpenRowLimitDocumentWindow(benchmark::State& state) {
  if (!RowLimit().ok()) return state.SkipWithError("no document");
  tamrix::ScopedSeams seams;
  std::string message;
  // Messages are captured rather than shown; any message during a load fails the iteration.
  seams->messageBox = [&message](const std::string& text) { message = text; };
  for (auto _ : state) {
    // Creating the window is left out of the timing, as are the check and the Close below, so only
    // setting the file and LoadEverything are measured.
    state.PauseTiming();
    auto* window = new EquationWindow();
    state.ResumeTiming();
    window->theFile = std::make_shared<tamrix::FolderItem>(RowLimit().path());
    window->LoadEverything();
    state.PauseTiming();
    if (!message.empty() || window->theVariables()->ListCount() < 32767) {
      state.SkipWithError(message.empty() ? "rows missing" : message.c_str());
    }
    window->Close();
    // Lets events queued by Close run before the next iteration.
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenRowLimitDocumentWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: the same file read whole with one read() and walked by
// hand, every variable cell copied out, without parsing the equations.
void BM_OpenRowLimitDocumentPlainRead(benchmark::State& state) {
  if (!RowLimit().ok()) return state.SkipWithError("no document");
  const std::string& path = RowLimit().path();
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes(std::filesystem::file_size(path), '\0');
    const ssize_t got = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (got != static_cast<ssize_t>(bytes.size())) return state.SkipWithError("short read");
    // Reads a big-endian 16-bit value at `at`: bytes 0x01 0x2C give 300.
    auto u16 = [&](size_t at) {
      return (static_cast<unsigned char>(bytes[at]) << 8) |
             static_cast<unsigned char>(bytes[at + 1]);
    };
    // The walk skips 4 bytes, a length-prefixed equation text, 30 bytes of solver settings, then
    // reads a 16-bit row count followed by 5 cells per row.
    size_t at = 4;
    at += 2 + static_cast<size_t>(u16(at));  // equation text
    at += 2 + 3 * 8 + 2 + 2;                 // solver settings
    const int rows = u16(at);
    at += 2;
    std::vector<std::array<std::string, 5>> table(static_cast<size_t>(rows));
    for (auto& row : table) {
      for (auto& cell : row) {
        // Each cell has a one-byte length prefix, so a cell holds at most 255 bytes.
        const size_t length = static_cast<unsigned char>(bytes[at]);
        cell.assign(bytes, at + 1, length);
        at += 1 + length;
      }
    }
    benchmark::DoNotOptimize(table.data());
  }
}
BENCHMARK(BM_OpenRowLimitDocumentPlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 means a QT_QPA_PLATFORM already in the environment is kept.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  // The application and file types are set up before any benchmark creates a window.
  tamrix::FileTypes::Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
