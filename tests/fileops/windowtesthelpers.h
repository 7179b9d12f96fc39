#pragma once
// Shared by the copy and delete window tests: answering the questions a window asks from a
// script, file helpers, and running a scenario in a child process as user nobody.

#include "../dialogs/dialogtesthelpers.h"
#include "testhelpers.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextStream>

#include <sys/stat.h>
#include <unistd.h>

namespace windowtest {

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Path relative to the root, then the content's hash, of every regular file below the root.
inline QMap<QString, QByteArray> fileHashes(const QString &root)
{
    QMap<QString, QByteArray> hashes;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isSymLink())
            hashes.insert(QDir(root).relativeFilePath(path),
                          QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256));
    }
    return hashes;
}

// Answers each question of a run with the next scripted answer: a button's text, "Esc", or a
// button's text followed by "+all" to tick the question's check box first. A question beyond
// the script is closed with Esc and recorded as unexpected.
class ScriptedAnswers
{
public:
    explicit ScriptedAnswers(QStringList script)
        : m_script(std::move(script))
        , m_answerer([this](QWidget *modal) { answer(modal); })
    {
    }

    void ignore(QWidget *window) { m_answerer.ignore(window); }
    QStringList titles() const { return m_answerer.titles; }
    bool unexpected = false;

    // A hook run just before a question is answered (to act while the worker waits).
    std::function<void(QWidget *modal)> beforeAnswer;

private:
    void answer(QWidget *modal)
    {
        if (beforeAnswer && !qobject_cast<QMessageBox *>(modal))
            beforeAnswer(modal);
        if (m_script.isEmpty()) {
            unexpected = true;
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        QString text = m_script.takeFirst();
        if (text == QLatin1String("Esc")) {
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        if (text.endsWith(QLatin1String("+all"))) {
            text.chop(4);
            if (auto *box = modal->findChild<QCheckBox *>())
                box->setChecked(true);
        }
        QPushButton *button = buttonWithText(modal, text);
        if (!button) {
            unexpected = true;
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        button->click();
    }

    QStringList m_script;
    ModalAnswerer m_answerer;
};

inline bool canRunAsNobody()
{
    return ::geteuid() == 0 && QFileInfo::exists(QStringLiteral("/usr/bin/setpriv"));
}

// Runs this test program again as user nobody with the given arguments; its standard output.
inline testhelpers::ProcessResult runSelfAsNobody(const QStringList &arguments)
{
    QStringList all{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                    QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath()};
    all += arguments;
    return testhelpers::runProcess(QStringLiteral("/usr/bin/setpriv"), all, QProcessEnvironment(),
                                   QStringLiteral("/"), 120000);
}

inline bool chownTree(const QString &root, uid_t owner)
{
    QStringList entries{root};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    for (const QString &entry : entries)
        if (::lchown(QFile::encodeName(entry).constData(), owner, owner) != 0)
            return false;
    return true;
}

} // namespace windowtest
