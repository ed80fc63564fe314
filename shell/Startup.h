#pragma once

#include <string>
#include <vector>

namespace tamrix {

// Start-up, once, after the QApplication exists: InitFileTypes,
// NewAppInstance, ApplicationAddMenuHandlers, MakeDefaultView.
void Startup();
// Builds the two file types.
void InitFileTypes();
// Creates the application object with the shared menu bar.
void NewAppInstance();
// Binds FileNew, FileOpen and ViewAboutTamrix to the application object.
void ApplicationAddMenuHandlers();
// Opens the default document window. Without a document window factory
// there is none to open, and the about window shows instead.
void MakeDefaultView();

// Hands each path to the application object's Event_OpenDocument, in order.
void OpenDocuments(const std::vector<std::string>& paths);

// A request from a later launch of the program (InstanceChannel): opens the
// documents as OpenDocuments does or, when there is none, a new window, and
// brings the front window forward. While a computation runs or a modal
// dialog waits for an answer, the request waits until they are over.
void ReceiveDocuments(const std::vector<std::string>& paths);

// At exit: deletes the windows still open, then releases the file types,
// the application object and the shared menu bar.
void Shutdown();

}  // namespace tamrix
