// Writing and reading dictionaries as XML. Export of a dictionary of N keys,
// of N empty dictionaries in one array and of N bytes of data, each at four
// sizes so that the growth can be read (the fitted complexity is reported),
// each beside a hand-written writer of the very same text as its reference;
// and a graph canvas of 4 sets of 100,000 points (the largest graph the
// program computes) saved to a file and loaded back, beside a plain writer of
// the same points and a bare tokenising pass over the same file.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QByteArray>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "formats/Base64.h"
#include "formats/DataSet.h"
#include "formats/XMLDictionary.h"
#include "graphing/GraphCanvas.h"
#include "platform/core/Collection.h"
#include "platform/core/Dictionary.h"
#include "platform/core/FolderItem.h"
#include "platform/core/MemoryBlock.h"
#include "platform/core/Text.h"

namespace {

using namespace tamrix;

// ---- the three shapes, and a hand-written writer of the text of each ----

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE xmldict PUBLIC \"-//Brasswick//DTD XMLDICT 1.1//EN\" \"xmldict-1.1.dtd\">\n"
    "<xmldict version=\"1.1\">";
// Each reference writer ends its text with this, so an exported text must end with the same
// newline-terminated closing tag.
const std::string kTail = "\n</xmldict>\n";

// A shape builds its dictionary of size n; its reference writes the text of
// such a dictionary by hand.
struct Shape {
  // Builds the dictionary for size n. Export and ExportReference both call it once, outside the
  // timed loop.
  std::shared_ptr<Dictionary> (*make)(int64_t n);
  // Must reproduce byte for byte what ExportXMLString(d, false) writes, since Export compares the
  // two texts exactly and stops the run on any difference.
  std::string (*reference)(const Dictionary& d);
};

// Keys "k0" to "k(n-1)", each holding its own index as an integer: n = 3 gives k0 = 0, k1 = 1, k2
// = 2.
std::shared_ptr<Dictionary> Keys(int64_t n) {
  auto d = std::make_shared<Dictionary>();
  for (int64_t i = 0; i < n; ++i) d->SetValue("k" + Str(i), static_cast<int32_t>(i));
  return d;
}

// Walks the entries by position with Key(i) and ValueAt(i), so the text follows the dictionary's
// own order of entries, whatever order that is.
std::string KeysText(const Dictionary& d) {
  std::string text = kHead;
  for (int32_t i = 0; i < d.Count(); ++i) {
    text += "\n\t<key>";
    text += d.Key(i).StringValue();
    text += "</key>\n\t<integer>";
    text += Str(d.ValueAt(i).IntegerValue());
    text += "</integer>";
  }
  return text + kTail;
}

// One key, "list", holding a collection of n empty dictionaries, so the cost measured is that of
// nesting rather than of values.
std::shared_ptr<Dictionary> Nested(int64_t n) {
  auto list = std::make_shared<Collection>();
  for (int64_t i = 0; i < n; ++i) list->Add(std::make_shared<Dictionary>());
  auto d = std::make_shared<Dictionary>();
  d->SetValue("list", list);
  return d;
}

// Reads the count back from the dictionary. Each empty dictionary is written as an opening and a
// closing tag on two lines, indented two tabs.
std::string NestedText(const Dictionary& d) {
  std::string text = kHead + "\n\t<key>list</key>\n\t<array>";
  const int32_t n = d.Value("list").CollectionValue()->Count();
  for (int32_t i = 0; i < n; ++i) text += "\n\t\t<dict>\n\t\t</dict>";
  return text + "\n\t</array>" + kTail;
}

// A fixed seed gives the same n bytes on every run, so every size exports the same text each time.
// Each byte keeps the low eight bits of seed >> 16.
std::string Bytes(int64_t n) {
  std::string bytes(static_cast<size_t>(n), '\0');
  uint32_t seed = 12345;
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return bytes;
}

std::shared_ptr<Dictionary> Data(int64_t n) {
  auto d = std::make_shared<Dictionary>();
  d->SetValue("data", std::make_shared<MemoryBlock>(Bytes(n)));
  return d;
}

// Splits the encoding into lines of 45 characters, each after a newline and a tab. append clamps
// the last piece, so 100 encoded characters give lines of 45, 45 and 10.
std::string DataText(const Dictionary& d) {
  const std::string encoded = EncodeBase64(d.Value("data").MemoryBlockValue()->bytes);
  std::string text = kHead + "\n\t<key>data</key>\n\t<data>";
  // Each line costs 47 characters, so reserving 48 per 45 plus 64 covers the body and the closing
  // tags without regrowth.
  text.reserve(text.size() + encoded.size() / 45 * 48 + 64);
  for (size_t at = 0; at < encoded.size(); at += 45) {
    text += "\n\t";
    text.append(encoded, at, 45);
  }
  return text + "\n\t</data>" + kTail;
}

const Shape kKeys{Keys, KeysText};
const Shape kNested{Nested, NestedText};
const Shape kData{Data, DataText};

// The comparison sits inside the timed loop, so it is counted in the export's time. SetComplexityN
// lets the library fit the growth across the four sizes.
void Export(benchmark::State& state, const Shape& shape) {
  const int64_t n = state.range(0);
  const auto d = shape.make(n);
  const std::string expected = shape.reference(*d);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = XMLDictionary::ExportXMLString(d, false);
    bytes = text.size();
    if (text != expected) {
      state.SkipWithError("the export differs from the reference text");
      break;
    }
  }
  state.counters["entries"] = static_cast<double>(n);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetComplexityN(n);
}

// Times only the hand-written writer. DoNotOptimize keeps each text from being discarded as
// unused.
void ExportReference(benchmark::State& state, const Shape& shape) {
  const int64_t n = state.range(0);
  const auto d = shape.make(n);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = shape.reference(*d);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["entries"] = static_cast<double>(n);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetComplexityN(n);
}

void BM_ExportKeys(benchmark::State& state) { Export(state, kKeys); }
void BM_ExportKeysReference(benchmark::State& state) { ExportReference(state, kKeys); }
void BM_ExportNestedDictionaries(benchmark::State& state) { Export(state, kNested); }
void BM_ExportNestedDictionariesReference(benchmark::State& state) {
  ExportReference(state, kNested);
}
void BM_ExportData(benchmark::State& state) { Export(state, kData); }
void BM_ExportDataReference(benchmark::State& state) { ExportReference(state, kData); }

// Registers four sizes, doubling from first: 12500 gives 12500, 25000, 50000 and 100000. The times
// are fitted against linear growth.
#define TAMRIX_SIZES(bench, first) \
  BENCHMARK(bench)                 \
      ->Arg(first)                 \
      ->Arg(2 * (first))           \
      ->Arg(4 * (first))           \
      ->Arg(8 * (first))           \
      ->Complexity(benchmark::oN)  \
      ->Unit(benchmark::kMillisecond)

TAMRIX_SIZES(BM_ExportKeys, 12500);
TAMRIX_SIZES(BM_ExportKeysReference, 12500);
TAMRIX_SIZES(BM_ExportNestedDictionaries, 12500);
TAMRIX_SIZES(BM_ExportNestedDictionariesReference, 12500);
// Sizes here are bytes of data: 524288 up to 4194304.
TAMRIX_SIZES(BM_ExportData, 512 * 1024);
TAMRIX_SIZES(BM_ExportDataReference, 512 * 1024);

// ---- a graph canvas of 4 sets of 100,000 points ----

constexpr int kSets = 4;
constexpr int kPoints = 100000;

// The process id in the name keeps two runs at once from sharing a file.
std::string TempPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          ("tamrix_bench_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

// Set s has y = sin(x·(s+1))·(s+1), so its amplitude is s+1. Its x runs from 0 to 99.999 in steps
// of 0.001.
void Fill(GraphCanvas& canvas) {
  for (int s = 0; s < kSets; ++s) {
    auto set = std::make_shared<DataSet>("set " + std::to_string(s), Color(0x3F << (s * 6)));
    for (int i = 0; i < kPoints; ++i) {
      const double x = i * 0.001;
      set->addValue(x, std::sin(x * (s + 1)) * (s + 1));
    }
    canvas.addSet(set);
  }
  canvas.graphName("bench");
  canvas.xLabel("x");
  canvas.yLabel("y");
}

// Must run after the last timed pass, since it reads the file's size before removing it. Removing
// it means no file is left behind for a later benchmark.
void Count(benchmark::State& state, const std::string& path) {
  state.counters["points"] = kSets * kPoints;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}

// Each iteration saves to the same file, overwriting the previous pass.
void BM_CanvasSave(benchmark::State& state) {
  GraphCanvas canvas;
  Fill(canvas);
  const auto file = std::make_shared<FolderItem>(TempPath("save.xml"));
  for (auto _ : state) canvas.save(file);
  Count(state, file->AbsolutePath());
}
BENCHMARK(BM_CanvasSave)->Unit(benchmark::kMillisecond);

// Every point as a key and a real element, written straight to the file.
void BM_CanvasSaveReference(benchmark::State& state) {
  // The canvas is filled only so that the reference writes exactly the same points.
  GraphCanvas canvas;
  Fill(canvas);
  const std::string path = TempPath("save_reference.xml");
  // The text is rebuilt from kHead on every pass. For each set it writes all x values, then all y
  // values, each under its index within the set.
  for (auto _ : state) {
    std::string text = kHead;
    char number[32];
    for (const auto& set : canvas.getSets()) {
      for (const bool isY : {false, true}) {
        for (int32_t i = 0; i < set->count(); ++i) {
          const double value = isY ? set->yvalue(i) : set->xvalue(i);
          // With no format given, to_chars writes the shortest form that reads back as the same
          // double, which fits in 32 characters.
          const auto end = std::to_chars(number, number + sizeof number, value).ptr;
          text += "\n\t\t\t\t<key>" + Str(i) + "</key>\n\t\t\t\t<real>";
          text.append(number, end);
          text += "</real>";
        }
      }
    }
    text += kTail;
    // The temporary stream is destroyed at the end of this statement, so the write and the close
    // both happen inside the timed pass.
    std::ofstream(path, std::ios::binary) << text;
  }
  Count(state, path);
}
BENCHMARK(BM_CanvasSaveReference)->Unit(benchmark::kMillisecond);

// The file is written once, outside the loop. A failed load, or a set count other than kSets,
// stops the run with an error.
void BM_CanvasLoad(benchmark::State& state) {
  GraphCanvas saved;
  Fill(saved);
  const auto file = std::make_shared<FolderItem>(TempPath("load.xml"));
  saved.save(file);
  GraphCanvas canvas;
  for (auto _ : state) {
    if (!canvas.load(file) || canvas.getSets().size() != kSets) {
      state.SkipWithError("the saved canvas did not load");
      break;
    }
  }
  Count(state, file->AbsolutePath());
}
BENCHMARK(BM_CanvasLoad)->Unit(benchmark::kMillisecond);

// Reads the same file and walks its tokens without building anything.
void BM_CanvasLoadReference(benchmark::State& state) {
  GraphCanvas saved;
  Fill(saved);
  const auto file = std::make_shared<FolderItem>(TempPath("load_reference.xml"));
  saved.save(file);
  int64_t elements = 0;
  // Each pass reads the whole file into memory and only counts start elements. The count is reset
  // each pass, so the counter reports a single pass.
  for (auto _ : state) {
    std::ifstream in(file->AbsolutePath(), std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    const std::string text = contents.str();
    QXmlStreamReader reader(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    elements = 0;
    while (!reader.atEnd()) {
      if (reader.readNext() == QXmlStreamReader::StartElement) ++elements;
    }
  }
  state.counters["elements"] = static_cast<double>(elements);
  Count(state, file->AbsolutePath());
}
BENCHMARK(BM_CanvasLoadReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The overwrite flag 0 keeps any platform already named in the environment. Otherwise it runs
  // offscreen, so the canvases need no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Constructed before any benchmark runs, since each canvas is created inside a benchmark and
  // needs the application to exist.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
