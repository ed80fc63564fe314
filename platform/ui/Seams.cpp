#include "platform/ui/Seams.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <utility>

#include "platform/ui/BusyScope.h"
#include "platform/ui/Window.h"

namespace tamrix {

namespace {

void RunModal(Window& window) {
  BusyScope::Pause pause;
  QPointer<Window> guard(&window);
  QEventLoop loop;
  QObject::connect(&window, &Window::Closed, &loop, &QEventLoop::quit);
  window.setWindowModality(Qt::ApplicationModal);
  window.Show();
  if (guard && window.isVisible()) loop.exec(QEventLoop::DialogExec);
  if (guard) window.setWindowModality(Qt::NonModal);
}

std::shared_ptr<FolderItem> ToItem(const QString& path) {
  if (path.isEmpty()) return nullptr;
  return std::make_shared<FolderItem>(path.toStdString());
}

}  // namespace

Seams& Seams::Current() {
  static Seams current = Production();
  return current;
}

Seams Seams::Production() {
  Seams seams;
  seams.messageBox = [](const std::string& message) {
    BusyScope::Pause pause;
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(),
                    QString::fromStdString(message), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
  };
  seams.runModal = RunModal;
  seams.openFile = [](const FileDialogRequest& request) {
    BusyScope::Pause pause;
    return ToItem(QFileDialog::getOpenFileName(QApplication::activeWindow(),
                                               QString::fromStdString(request.title), QString(),
                                               QString::fromStdString(request.filter)));
  };
  seams.saveFile = [](const FileDialogRequest& request) {
    BusyScope::Pause pause;
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title),
                       QString(), QString::fromStdString(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added before the dialog asks whether to replace an existing file.
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    dialog.selectFile(QString::fromStdString(request.suggestedName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return ToItem({});
    return ToItem(dialog.selectedFiles().first());
  };
  seams.selectColor = [](Color& color, const std::string& prompt) {
    BusyScope::Pause pause;
    QColor chosen =
        QColorDialog::getColor(QColor(color.Red(), color.Green(), color.Blue()),
                               QApplication::activeWindow(), QString::fromStdString(prompt));
    if (!chosen.isValid()) return false;
    color = Color::FromRGB(chosen.red(), chosen.green(), chosen.blue());
    return true;
  };
  seams.fontNames = [] {
    std::vector<std::string> names;
    for (const QString& family : QFontDatabase::families()) names.push_back(family.toStdString());
    return names;
  };
  seams.screenSize = [] {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return ScreenSize{};
    const QRect area = screen->geometry();
    return ScreenSize{area.width(), area.height()};
  };
  seams.showURL = [](const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
  };
  seams.setClipboardPicture = [](const QImage& picture) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(picture);
  };
  return seams;
}

Seams Seams::ForTests() {
  Seams seams;
  seams.messageBox = [](const std::string&) {};
  seams.runModal = [](Window& window) { window.Close(); };
  seams.openFile = [](const FileDialogRequest&) { return std::shared_ptr<FolderItem>(); };
  seams.saveFile = [](const FileDialogRequest&) { return std::shared_ptr<FolderItem>(); };
  seams.selectColor = [](Color&, const std::string&) { return false; };
  seams.fontNames = [] { return std::vector<std::string>{"Courier", "Helvetica"}; };
  seams.screenSize = [] { return ScreenSize{1280, 800}; };
  seams.showURL = [](const std::string&) { return false; };
  seams.setClipboardPicture = [](const QImage&) {};
  return seams;
}

ScopedSeams::ScopedSeams(Seams seams) : saved_(std::exchange(Seams::Current(), std::move(seams))) {}

ScopedSeams::~ScopedSeams() { Seams::Current() = std::move(saved_); }

}  // namespace tamrix
