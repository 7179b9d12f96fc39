#pragma once
// Fixtures of the main-window tests: the real window shown offscreen, its panels' widgets
// found by their object names, and a recorder standing in for the desktop's file opener.

#include "app/AddressBar.h"
#include "app/FileTreeView.h"
#include "app/mainwindow.h"
#include "core/settings.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSettings>
#include <QUrl>

namespace mainwindowfixture {

inline FileTreeView *view(MainWindow *window, int panel)
{
    return window->findChild<FileTreeView *>(panel == 0 ? QStringLiteral("fileTreeView") : QStringLiteral("fileTreeView2"));
}

inline AddressBar *addressBar(MainWindow *window, int panel)
{
    return window->findChild<AddressBar *>(panel == 0 ? QStringLiteral("addressBar") : QStringLiteral("addressBar1"));
}

inline QString address(MainWindow *window, int panel)
{
    return addressBar(window, panel)->currentText();
}

inline QAction *action(MainWindow *window, const char *name)
{
    return window->findChild<QAction *>(QString::fromLatin1(name));
}

// The name editor open in a panel's list, if any.
inline QLineEdit *openEditor(FileTreeView *tree)
{
    for (QLineEdit *edit : tree->viewport()->findChildren<QLineEdit *>())
        if (edit->isVisible())
            return edit;
    return nullptr;
}

inline void clearSettings()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Ambrelix", "Settings").clear();
    CSettings::initSettings();
}

// A new window shown on the start path, as the window commands show it.
inline MainWindow *showWindow(const QString &startPath)
{
    MainWindow::destroyInstance();
    MainWindow *window = MainWindow::getInstance();
    window->show(startPath);
    return window;
}

// Rows the panel's view shows under its root.
inline int shownRows(MainWindow *window, int panel)
{
    FileTreeView *tree = view(window, panel);
    return tree->model()->rowCount(tree->rootIndex());
}

// The file names of the rows the panel's view shows under its root.
inline QStringList shownNames(MainWindow *window, int panel)
{
    FileTreeView *tree = view(window, panel);
    QStringList names;
    for (int row = 0; row < tree->model()->rowCount(tree->rootIndex()); ++row)
        names << tree->model()->index(row, 0, tree->rootIndex()).data(Qt::EditRole).toString();
    return names;
}

// Selects the rows of these names in the panel's view (the file list loads on its own thread:
// call once shownRows has them).
inline void selectNames(MainWindow *window, int panel, const QStringList &names)
{
    FileTreeView *tree = view(window, panel);
    QAbstractItemModel *model = tree->model();
    tree->selectionModel()->clearSelection();
    for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
        const QModelIndex index = model->index(row, 0, tree->rootIndex());
        if (names.contains(index.data(Qt::EditRole).toString())) {
            tree->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            tree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }
}

// Takes the place of the desktop's opener of local files.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "record"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void record(const QUrl &url) { urls.append(url); }
};

} // namespace mainwindowfixture
