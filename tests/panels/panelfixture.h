#pragma once
// Shared by the panel tests: a folder tree on disk, a file-system model waited for until it has
// listed a folder, and the test program run again as a child in another system locale.

#include "testhelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QProcessEnvironment>
#include <QtTest>

namespace panelfixture {

// Creates the file with the given size (bytes of 'x'), its folders first.
inline bool writeFile(const QString &path, int size = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// Names in the folder as the toolkit's own listing gives them (hidden ones too when asked).
inline QStringList entryNames(const QString &folder, bool hidden)
{
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (hidden)
        filters |= QDir::Hidden;
    QStringList names = QDir(folder).entryList(filters);
    names.sort();
    return names;
}

// The names of the rows below parent, column 0, edit role (the file names themselves).
inline QStringList rowNames(const QAbstractItemModel &model, const QModelIndex &parent)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << model.index(row, 0, parent).data(Qt::EditRole).toString();
    return names;
}

// Sets the root and waits until the folder's rows are all there; the caller checks the count.
inline QModelIndex listFolder(QFileSystemModel &model, const QString &folder, int expectedRows)
{
    model.setRootPath(folder);
    const QModelIndex root = model.index(folder);
    static_cast<void>(QTest::qWaitFor([&]() { return model.rowCount(root) == expectedRows; }, 20000));
    return root;
}

constexpr const char *ChildVariable = "AMBRELIX_PANEL_CHILD";

inline bool isLocaleChild()
{
    return qEnvironmentVariableIsSet(ChildVariable);
}

// Runs this test program again with the given system locale; its child checks run there.
inline testhelpers::ProcessResult runLocaleChild(const QString &locale)
{
    QProcessEnvironment extra;
    extra.insert(ChildVariable, QStringLiteral("1"));
    extra.insert(QStringLiteral("LANG"), locale);
    extra.insert(QStringLiteral("LC_ALL"), locale);
    extra.insert(QStringLiteral("LANGUAGE"), QString());
    return testhelpers::runProcess(QCoreApplication::applicationFilePath(), {}, extra, QString(), 120000);
}

} // namespace panelfixture

// A test program whose checks run in the child of another locale when that child is asked for.
#define PANEL_TEST_MAIN(ParentTest, ChildTest)                                                      \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));                     \
        if (panelfixture::isLocaleChild()) {                                                       \
            ChildTest child;                                                                       \
            return QTest::qExec(&child, argc, argv);                                               \
        }                                                                                          \
        ParentTest parent;                                                                         \
        return QTest::qExec(&parent, argc, argv);                                                  \
    }
