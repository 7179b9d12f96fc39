#pragma once
// What the tests of archive panels in the real window share: an archive of the peers per case,
// shown in a panel, and a row chosen there as a user chooses it.

#include "app/mainwindow.h"

#include "../mainwindow/mainwindowfixture.h"
#include "peerarchive.h"

#include <QTemporaryDir>
#include <QtTest>

class ArchivePanelCases
{
protected:
    // The archive of the original files in the format, named after the test and its row; empty
    // when the peer could not write it.
    QString makeArchive(const QString &format)
    {
        const QString archive = m_folder.path() + QStringLiteral("/%1-%2.%3")
                                                          .arg(QTest::currentTestFunction(), QTest::currentDataTag(), format);
        return peerarchive::writeArchive(archive, peerarchive::Original) ? archive : QString();
    }
    void show(const QString &archive, int panel)
    {
        if (!m_window)
            m_window = mainwindowfixture::showWindow(m_folder.path());
        m_window->setPanelPath(archive, panel, true);
        QTRY_VERIFY(m_window->isArchivePanel(panel) && mainwindowfixture::shownRows(m_window, panel) > 0);
    }
    FileTreeView *chooseRow(int panel, const QString &name)
    {
        m_window->setCurrentPanel(panel);
        mainwindowfixture::selectNames(m_window, panel, {name});
        FileTreeView *tree = mainwindowfixture::view(m_window, panel);
        tree->setFocus();
        return tree;
    }

    QTemporaryDir m_folder;
    MainWindow *m_window = nullptr;
};
