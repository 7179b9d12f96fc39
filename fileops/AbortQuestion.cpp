/*
 * Asks a modal Yes/No question over the window and exposes the open box through `open` only while
 * it runs.
 */
#include "fileops/AbortQuestion.h"

#include <QMessageBox>
#include <QPushButton>

bool AbortQuestion::ask(QWidget *window, QMessageBox *&open)
{
    QMessageBox box(QMessageBox::Question, tr("Interrupt"), tr("Are you sure you want to abort the operation?"),
                    QMessageBox::Yes | QMessageBox::No, window);
    box.button(QMessageBox::Yes)->setText(tr("Yes"));
    box.button(QMessageBox::No)->setText(tr("No"));
    open = &box;
    const int answer = box.exec();
    // The box is destroyed on return, so the pointer is cleared first.
    open = nullptr;
    return answer == QMessageBox::Yes;
}
