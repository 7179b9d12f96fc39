#pragma once
// The question a progress window asks before it stops the job it runs; the delete window and
// the archive progress window share it.

#include <QCoreApplication>

class QMessageBox;
class QWidget;

class AbortQuestion
{
    Q_DECLARE_TR_FUNCTIONS(AbortQuestion)

public:
    // Asks modally over the window; true when the answer is Yes. While the question is open,
    // `open` points at it, so that the job's end can close it (which answers No).
    static bool ask(QWidget *window, QMessageBox *&open);
};
