#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "model/DocumentContents.h"
#include "platform/core/BinaryStream.h"
#include "platform/core/FolderItem.h"

namespace tamrix {

// A file that is not a document of a version this program reads, or whose
// records are damaged or cut short. Its message is the reason, fit to
// follow the file's path after ": ".
class InvalidDocument : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The start of the message for a file that is not a valid document; the
// file's absolute path follows.
inline constexpr char kInvalidDocumentFile[] = "Invalid tamrix file ";
// What a read that took a document's recovery copy adds to the reason the
// document itself was refused.
inline constexpr char kRecoveredDocument[] =
    "recovered the version saved before an interrupted save";

// What the user is told of the document at `path` that could not be read
// because of `failure`: kInvalidDocumentFile for an InvalidDocument, else
// kUnableToReadFile; then the path, and the reason after ": " when the
// reader gave one ("is not a regular file", "is larger than ... bytes",
// a damaged record).
std::string DocumentReadMessage(const std::string& path, const std::exception& failure);

// Reads a whole document. Every count and length is checked against the
// bytes that remain before anything is allocated; the equation set is a new
// one with the default settings that reads its own record (and so parses
// the equation text). Throws InvalidDocument for a version outside 1 to 8 or
// a record that is incomplete or damaged.
DocumentContents ReadDocument(BinaryStream& stream);

// The largest file a document can be: every count and text at the most the
// format holds.
extern const uint64_t kMaxDocumentBytes;

// Reads the document in `file`: the file is read whole, once, and parsed
// from memory. Throws StreamError when it cannot be read: missing, not a
// regular file (a pipe or a device is refused without blocking), no
// permission; InvalidDocument when it is larger than any document or is not
// a valid document (see ReadDocument).
//
// A document that is not valid while a recovery copy that an interrupted
// save of it left is there (AtomicFile::RecoveryCopies: through any of the
// document's names) is read from the newest copy that reads; when that
// read succeeds, `recovered` (if given) receives the message that says so:
// DocumentReadMessage of the document's own failure, "; " and
// kRecoveredDocument. Otherwise it is left empty, and copies that do not
// read either change nothing: the document's own failure is thrown.
DocumentContents ReadDocumentFile(const FolderItem& file, std::string* recovered = nullptr);

// Whether the file at `path` holds a whole, valid document as it stands,
// recovery copy or not.
bool IsWholeDocument(const std::string& path);

// The reason `contents` cannot be stored exactly (a text or a count beyond
// what the format holds), naming what is too long; empty when it fits.
std::string DocumentTooLarge(const DocumentContents& contents);

// Writes `contents` at the current version. Call DocumentTooLarge first: a
// text that does not fit throws StreamError part way.
void WriteDocument(BinaryStream& stream, const DocumentContents& contents);

// Writes `contents` into `target` through an atomic save; false, with the
// target as it was, when anything fails, and then `refusal` (if given) says
// why where that is known (see AtomicWrite). Call DocumentTooLarge first. A
// target that is written in place keeps a recovery copy of the last whole
// document for as long as the save runs (see AtomicFile).
bool SaveDocumentFile(const FolderItem& target, const DocumentContents& contents,
                      std::string* refusal = nullptr);

}  // namespace tamrix
