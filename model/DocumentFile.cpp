/*
 * Reads and writes the document file format: a version, the equation set's own record, a count of
 * variable rows each stored as five short texts, the display preferences from version 5 and the
 * graph settings from version 8. A read takes the whole file into memory, bounded by
 * kMaxDocumentBytes, and parses it there. A file that proves invalid gives way to the first of its
 * recovery copies that reads. Saving runs WriteDocument inside an atomic write that judges files
 * with IsWholeDocument, so DocumentTooLarge must pass first for every count and text to fit.
 */
#include "model/DocumentFile.h"

#include <sstream>

#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicWrite.h"
#include "platform/core/FileStreams.h"
#include "platform/core/Hooks.h"
#include "platform/core/Text.h"

namespace tamrix {

namespace {

constexpr size_t kMaxPString = 255;
constexpr size_t kMaxShortCount = 32767;

const char* const kVariableColumnNames[kVariableColumns] = {"St", "Input", "Name", "Output",
                                                            "Comment"};

std::string TooLong(const std::string& what) {
  return what + " is too long to save (more than 255 bytes)";
}

// A stored short text takes at most 256 bytes: one byte ahead of up to 255 bytes of text.
constexpr uint64_t kMaxPStringBytes = 1 + kMaxPString;

}  // namespace

// The variables table term dominates (2 + 32767 × 5 × 256 = 41,941,762 bytes), so a file larger
// than this sum is refused before any parsing.
const uint64_t kMaxDocumentBytes =
    4                                                                // version
    + 2 + kMaxShortCount                                             // equation text
    + 2 + 3 * 8 + 2 + 2                                              // solver settings
    + 2 + kMaxShortCount * kVariableColumns * kMaxPStringBytes       // variables table
    + kMaxPStringBytes + 4 + 4 * 4 + 2 * kMaxPStringBytes            // display preferences
    + 4 * kMaxPStringBytes + 2 + kGraphRows * 4 * kMaxPStringBytes;  // graph settings

DocumentContents ReadDocument(BinaryStream& stream) {
  DocumentContents contents;
  try {
    contents.version = stream.ReadInt32();
    // Only versions 1 to 8 are read; each later section is read only from the version that holds
    // it.
    if (contents.version < 1 || contents.version > DocumentContents::kVersion) {
      throw InvalidDocument("Unsupported document version " + Str(contents.version));
    }
    const int32_t version = contents.version;

    contents.equations = std::make_shared<EquationSet>();
    contents.equations->SetDefaults();
    contents.equations->readFrom(stream, version);

    const int16_t rows = stream.ReadInt16();
    // Each row is five texts of at least one byte each.
    if (rows < 0 || static_cast<int64_t>(rows) * kVariableColumns > stream.Remaining()) {
      throw InvalidDocument("Invalid variable row count");
    }
    contents.variableRows.reserve(static_cast<size_t>(rows));
    for (int16_t r = 0; r < rows; ++r) {
      BackgroundTasks();
      VariableRow row;
      for (auto& cell : row.cells) cell = stream.ReadPString();
      contents.variableRows.push_back(std::move(row));
    }

    if (version >= 5) {
      contents.dispPrefs.readFrom(stream, version);
      contents.hasDisplayPreferences = true;
    }

    if (version >= 8) {
      contents.graph.xVbl = stream.ReadPString();
      contents.graph.xStart = stream.ReadPString();
      contents.graph.xFinish = stream.ReadPString();
      contents.graph.xStep = stream.ReadPString();
      const int16_t last = stream.ReadInt16();
      // The stored last index plus one, capped at four and never below zero: last 3 gives 4, last
      // 10 gives 4, last 0 gives 1, last -5 gives 0. Rows past that keep their empty defaults.
      contents.graphRowsRead = std::min<int>(kGraphRows - 1, last) + 1;
      if (contents.graphRowsRead < 0) contents.graphRowsRead = 0;
      for (int i = 0; i < contents.graphRowsRead; ++i) {
        BackgroundTasks();
        auto& row = contents.graph.rows[static_cast<size_t>(i)];
        row.expression = stream.ReadPString();
        row.constraintVbl = stream.ReadPString();
        row.constraintExpr = stream.ReadPString();
        row.color = stream.ReadPString();
      }
      contents.hasGraphSettings = true;
    }
  } catch (const StreamError& error) {
    // A short or damaged stream is reported as an invalid document, and that is what lets
    // ReadDocumentFile turn to the recovery copies.
    throw InvalidDocument(error.what());
  }
  return contents;
}

namespace {

// Only an oversized file becomes InvalidDocument here, its reason prefixed with "it " so that the
// message reads on after the path; other read failures propagate unchanged.
DocumentContents ReadAsItStands(const FolderItem& file) {
  std::string bytes;
  try {
    bytes = ReadFileText(file, kMaxDocumentBytes);
  } catch (const FileTooLarge& error) {
    throw InvalidDocument("it " + error.Reason());
  }
  BinaryStream stream(std::make_shared<std::stringstream>(std::move(bytes)));
  return ReadDocument(stream);
}

}  // namespace

std::string DocumentReadMessage(const std::string& path, const std::exception& failure) {
  if (dynamic_cast<const InvalidDocument*>(&failure)) {
    return kInvalidDocumentFile + path + ": " + failure.what();
  }
  // Any other failure gets the read-failure message, with the FileReadError's reason when it is
  // one and no reason otherwise.
  const auto* unread = dynamic_cast<const FileReadError*>(&failure);
  return UnableToReadMessage(path, unread ? unread->Reason() : "");
}

DocumentContents ReadDocumentFile(const FolderItem& file, std::string* recovered) {
  if (recovered) recovered->clear();
  try {
    return ReadAsItStands(file);
  } catch (const InvalidDocument& failure) {
    for (const std::string& copy : AtomicFile::RecoveryCopies(file.AbsolutePath())) {
      DocumentContents contents;
      try {
        contents = ReadAsItStands(FolderItem(copy));
      } catch (const std::exception&) {
        continue;
      }
      if (recovered) {
        *recovered = DocumentReadMessage(file.AbsolutePath(), failure) + "; " + kRecoveredDocument;
      }
      return contents;
    }
    // When no copy reads, the document's own InvalidDocument is rethrown and `recovered` stays
    // cleared.
    throw;
  }
}

bool IsWholeDocument(const std::string& path) {
  try {
    ReadAsItStands(FolderItem(path));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The checks run in a fixed order, and the first that fails is the one reported.
std::string DocumentTooLarge(const DocumentContents& contents) {
  if (contents.equations && contents.equations->StoredSource().size() > kMaxShortCount) {
    return "The equations are too long to save (more than 32767 bytes)";
  }
  if (contents.variableRows.size() > kMaxShortCount) {
    return "The variables table has too many rows to save (more than 32767)";
  }
  for (size_t r = 0; r < contents.variableRows.size(); ++r) {
    for (int c = 0; c < kVariableColumns; ++c) {
      if (contents.variableRows[r][c].size() > kMaxPString) {
        // Rows are numbered from one in the message, so r = 0 is named variable row 1.
        return TooLong(std::string("The ") + kVariableColumnNames[c] + " cell of variable row " +
                       Str(static_cast<long long>(r + 1)));
      }
    }
  }
  const DisplayPreferences& prefs = contents.dispPrefs;
  if (prefs.font.size() > kMaxPString) return TooLong("The list font name");
  if (prefs.eqColWidths.size() > kMaxPString || prefs.vbColWidths.size() > kMaxPString) {
    return TooLong("A list's column widths text");
  }
  const std::pair<const char*, const std::string*> fields[] = {
      {"The X variable", &contents.graph.xVbl},
      {"The X range start", &contents.graph.xStart},
      {"The X range end", &contents.graph.xFinish},
      {"The X step", &contents.graph.xStep},
  };
  for (const auto& [what, text] : fields) {
    if (text->size() > kMaxPString) return TooLong(what);
  }
  for (int i = 0; i < kGraphRows; ++i) {
    const auto& row = contents.graph.rows[static_cast<size_t>(i)];
    // Y rows are likewise named 1 to 4 for indexes 0 to 3.
    const std::string which = " of Y row " + Str(i + 1);
    if (row.expression.size() > kMaxPString) return TooLong("The Y expression" + which);
    if (row.constraintVbl.size() > kMaxPString || row.constraintExpr.size() > kMaxPString) {
      return TooLong("The extra equation" + which);
    }
    if (row.color.size() > kMaxPString) return TooLong("The colour" + which);
  }
  return "";
}

void WriteDocument(BinaryStream& stream, const DocumentContents& contents) {
  // This always writes the current version with every section, whatever contents.version and the
  // has… flags say.
  const int32_t version = DocumentContents::kVersion;
  stream.WriteInt32(version);
  contents.equations->writeTo(stream, version);

  // The cast depends on DocumentTooLarge having held the row count to 32767.
  stream.WriteInt16(static_cast<int16_t>(contents.variableRows.size()));
  for (const auto& row : contents.variableRows) {
    BackgroundTasks();
    for (const auto& cell : row.cells) stream.WritePString(cell);
  }

  contents.dispPrefs.writeTo(stream, version);

  stream.WritePString(contents.graph.xVbl);
  stream.WritePString(contents.graph.xStart);
  stream.WritePString(contents.graph.xFinish);
  stream.WritePString(contents.graph.xStep);
  // Stores last index 3, so all four rows are written, and ReadDocument reads them back as
  // graphRowsRead 4.
  stream.WriteInt16(kGraphRows - 1);
  for (const auto& row : contents.graph.rows) {
    BackgroundTasks();
    stream.WritePString(row.expression);
    stream.WritePString(row.constraintVbl);
    stream.WritePString(row.constraintExpr);
    stream.WritePString(row.color);
  }
}

bool SaveDocumentFile(const FolderItem& target, const DocumentContents& contents,
                      std::string* refusal) {
  return AtomicWrite(
      target,
      [&](AtomicFile& file) {
        // The whole test is set before any bytes are written, so the atomic save can judge files
        // as documents while it runs.
        file.SetWholeTest(IsWholeDocument);
        WriteDocument(file.Binary(), contents);
      },
      refusal);
}

}  // namespace tamrix
