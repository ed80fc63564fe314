#pragma once

#include "shell/DocumentRequest.h"

namespace tamrix {

// Start-up, once, after the QApplication exists: InitFileTypes,
// NewAppInstance, ApplicationAddMenuHandlers, then MakeDefaultView when the
// launch names no document, else OpenDocuments with the launch's request
// (the first document takes the place of the default window). True when a
// window is open afterwards; false when every document of the launch failed
// to open (one message said why), so that the program ends rather than run
// on with no window.
bool Startup(const DocumentRequest& launch = {});
// Builds the two file types.
void InitFileTypes();
// Creates the application object with the shared menu bar.
void NewAppInstance();
// Binds FileNew, FileOpen and ViewAboutTamrix to the application object.
void ApplicationAddMenuHandlers();
// Opens the default document window. Without a document window factory
// there is none to open, and the about window shows instead.
void MakeDefaultView();

// Hands each path of `request`, taken against its folder, to the
// application object's Event_OpenDocument, in order. What could not be
// opened is listed in one message once all have been tried, one line each
// (a control character or a backslash in it, as a file's name may hold,
// is shown escaped): an empty path, reported as an empty name, a relative
// path with no folder to take it against, and every failure or recovery
// the opening reports.
void OpenDocuments(const DocumentRequest& request);

// A request from a later launch of the program (InstanceChannel): opens its
// documents as OpenDocuments does or, when it names none, a new window, and
// brings the front window forward. A request that names documents never
// opens a new window of its own accord, even when none of them opens. While
// a computation runs, a modal dialog waits for an answer or another request
// is being opened, the request waits until they are over.
void ReceiveDocuments(const DocumentRequest& request);

// At exit: deletes the windows still open, then releases the file types,
// the application object and the shared menu bar.
void Shutdown();

}  // namespace tamrix
