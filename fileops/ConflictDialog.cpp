/*
 * Builds the conflict and access questions. setupUi lays out the fixed labels and an empty button
 * grid. Each form method (destination exists, access, problem) then fills the labels, places only
 * its own answer buttons in gridLayout0 and fixes the dialog at its content size. Long paths are
 * shortened line by line against the screen width, with the full text kept as the tool tip.
 * Answers do not come back through exec: each button stores its action in the shared UserActions
 * table and accepts, while done() turns any other close into cancel. Without a form method no
 * answer button is placed, so closing is the only answer left.
 */
#include "fileops/ConflictDialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/FileUtils.h"
#include "core/guiutils.h"
#include "core/timeutils.h"
#include "fileops/SourceNames.h"

namespace {

// Labels that show file names: a name holding markup must show as typed.
QLabel *makeInfoLabel(QDialog *dialog, const char *name, Qt::Alignment alignment)
{
    auto *label = new QLabel(dialog);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    return label;
}

QString lines(const QStringList &parts)
{
    // Joins with bare newlines; the labels are plain text, so markup line breaks would show
    // literally.
    return parts.join(QLatin1Char('\n'));
}

// The widest line a question shows. The dialog is fixed at the size of its contents: a deep
// path would otherwise make it wider than the screen and push answer buttons out of sight.
int widestLine(const QWidget *dialog)
{
    // With no screen the width is taken as 1024.
    const QScreen *screen = dialog->screen();
    // Example: a 1920-pixel screen gives 1760; the 1024 fallback gives 864; any width under 560
    // still gives 400.
    const int available = screen ? screen->availableGeometry().width() : 1024;
    // Room for the dialog's margins and frame.
    return qMax(400, available - 160);
}

// Shows the text with every line that is too wide shortened in its middle, so that both the
// start of a path and the file name stay visible; the whole text is then the tool tip.
void setFittedText(QLabel *label, const QString &text)
{
    const QFontMetrics metrics = label->fontMetrics();
    // The label is made with the dialog as parent, so window() is the dialog and the limit follows
    // the dialog's screen.
    const int widest = widestLine(label->window());
    // Each line is fitted on its own, so a short size line stays whole beside an elided path.
    QStringList shown = text.split(QLatin1Char('\n'));
    bool shortened = false;
    for (QString &line : shown) {
        // Only lines wider than the limit change; e.g. with a 1760-pixel limit, a 2000-pixel path
        // is cut to 1760 pixels with an ellipsis in its middle.
        if (metrics.horizontalAdvance(line) <= widest)
            continue;
        line = metrics.elidedText(line, Qt::ElideMiddle, widest);
        shortened = true;
    }
    label->setText(lines(shown));
    // The tool tip is emptied when nothing was cut, so a full text set earlier does not linger.
    label->setToolTip(shortened ? text : QString());
}

} // namespace

void Ui_ConflictDialog::setupUi(QDialog *dialog)
{
    // An object name the caller already gave the dialog is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("ConflictDialog"));
    // Only a starting size: refreshSize later fixes the dialog at its content size.
    dialog->resize(850, 482);
    dialog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    dialog->setContextMenuPolicy(Qt::NoContextMenu);
    dialog->setSizeGripEnabled(true);
    dialog->setModal(true);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Top title, upper file block, middle sentence and lower file block stack in that order, and
    // the spacers take the spare height.
    lblTopTitle = makeInfoLabel(dialog, "lblTopTitle", Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout->addWidget(lblTopTitle);
    lblUpperInfo = makeInfoLabel(dialog, "lblUpperInfo", Qt::AlignLeft | Qt::AlignTop);
    verticalLayout->addWidget(lblUpperInfo);
    verticalSpacer0 = new QSpacerItem(40, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer0);
    lblMiddleInfo = makeInfoLabel(dialog, "lblMiddleInfo", Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout->addWidget(lblMiddleInfo);
    lblLowerInfo = makeInfoLabel(dialog, "lblLowerInfo", Qt::AlignLeft | Qt::AlignTop);
    verticalLayout->addWidget(lblLowerInfo);
    verticalSpacer1 = new QSpacerItem(40, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer1);

    // gridLayout0 receives the answer buttons later and stays empty here.
    gridLayout0 = new QGridLayout();
    gridLayout0->setObjectName(QStringLiteral("gridLayout0"));
    verticalLayout->addLayout(gridLayout0);
    gridLayout1 = new QGridLayout();
    gridLayout1->setObjectName(QStringLiteral("gridLayout1"));
    gridLayout1->setHorizontalSpacing(20);
    gridLayout1->setVerticalSpacing(10);
    // Keeps the style's top and bottom margins and drops only the side ones.
    gridLayout1->setContentsMargins(0, gridLayout1->contentsMargins().top(), 0,
                                    gridLayout1->contentsMargins().bottom());
    verticalLayout->addLayout(gridLayout1);

    // Sets the title and the two labels with fixed wording; the access and problem forms overwrite
    // the title and the top label.
    retranslateUi(dialog);
}

void Ui_ConflictDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("ConflictDialog", "File exists"));
    lblTopTitle->setText(QCoreApplication::translate("ConflictDialog", "File:"));
    lblMiddleInfo->setText(QCoreApplication::translate("ConflictDialog", "already exists. Replace it with the file:"));
}

ConflictDialog::ConflictDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_ConflictDialog)
{
    ui->setupUi(this);
    // Copies of the grid pointers, so the placing helpers need not go through ui.
    gridLayout0 = ui->gridLayout0;
    gridLayout1 = ui->gridLayout1;

    // The buttons and the check box are plain members, made here but shown only once a form method
    // places them in gridLayout0.
    pbReplace.setText(tr("Replace"));
    pbReplaceAll.setText(tr("Replace All"));
    pbRename.setText(tr("Rename"));
    pbRenameAll.setText(tr("Rename All"));
    pbSkip.setText(tr("Skip"));
    pbSkipAll.setText(tr("Skip All"));
    pbRetry.setText(tr("Retry"));
    pbAsAdmin.setText(tr("Retry as administrator"));
    cbAsAdminForAll.setText(tr("Use acquired administrator privileges for all further operations"));

    connect(&pbReplace, &QPushButton::clicked, this, &ConflictDialog::on_pbReplace_pressed);
    connect(&pbReplaceAll, &QPushButton::clicked, this, &ConflictDialog::on_pbReplaceAll_pressed);
    connect(&pbRename, &QPushButton::clicked, this, &ConflictDialog::on_pbRename_pressed);
    connect(&pbRenameAll, &QPushButton::clicked, this, &ConflictDialog::on_pbRenameAll_pressed);
    connect(&pbSkip, &QPushButton::clicked, this, &ConflictDialog::on_pbSkip_pressed);
    connect(&pbSkipAll, &QPushButton::clicked, this, &ConflictDialog::on_pbSkipAll_pressed);
    connect(&pbRetry, &QPushButton::clicked, this, &ConflictDialog::on_pbRetry_pressed);
    connect(&pbAsAdmin, &QPushButton::clicked, this, &ConflictDialog::on_pbAsAdmin_pressed);

    applyDialogStyle(this);
}

ConflictDialog::~ConflictDialog()
{
    delete ui;
}

void ConflictDialog::setSelecteAction(E_UserAction action, bool forAll)
{
    UserActions::m_actions[action].set(forAll);
    // accept() reaches done() with Accepted, so no cancel is added to the answer just stored.
    accept();
}

void ConflictDialog::done(int result)
{
    // Escape, the title-bar close and reject() all arrive here with a result other than Accepted
    // and are recorded as cancel for all.
    if (result != QDialog::Accepted)
        UserActions::m_actions[UA_Cancel].set(true);
    QDialog::done(result);
}

// Each single button and its for-all twin store the same action and differ only in the flag;
// rename stores UA_RenameNew.
void ConflictDialog::on_pbReplace_pressed() { setSelecteAction(UA_Replace, false); }
void ConflictDialog::on_pbReplaceAll_pressed() { setSelecteAction(UA_Replace, true); }
void ConflictDialog::on_pbRename_pressed() { setSelecteAction(UA_RenameNew, false); }
void ConflictDialog::on_pbRenameAll_pressed() { setSelecteAction(UA_RenameNew, true); }
void ConflictDialog::on_pbSkip_pressed() { setSelecteAction(UA_Skip, false); }
void ConflictDialog::on_pbSkipAll_pressed() { setSelecteAction(UA_Skip, true); }
void ConflictDialog::on_pbRetry_pressed() { setSelecteAction(UA_Retry, false); }
void ConflictDialog::on_pbAllAsAdmin_pressed() { setSelecteAction(UA_AsAdministrator, true); }

void ConflictDialog::on_pbAsAdmin_pressed()
{
    // The check box is placed only in the long form; unplaced it stays off.
    setSelecteAction(UA_AsAdministrator, cbAsAdminForAll.isChecked());
}

void ConflictDialog::setExistingFileInfo(const QString &text)
{
    setFittedText(ui->lblUpperInfo, text);
}

void ConflictDialog::setReplaceFileInfo(const QString &text)
{
    setFittedText(ui->lblLowerInfo, text);
}

void ConflictDialog::setDestinationExistsInfo(QString path, QDateTime newItemTime)
{
    normalizeFilePath(path);
    const QLocale locale = QLocale::system();
    // The size and time of the existing file are read from disk when the question is built.
    setExistingFileInfo(lines({path, tr("Size: ") + getFormattedFileSize(path),
                               tr("Modified: ") + locale.toString(QFileInfo(path).lastModified(),
                                                                  QLocale::ShortFormat)}));
    // The question carries no size of the entry about to be written, so none is shown.
    setReplaceFileInfo(lines({QFileInfo(path).fileName(),
                              tr("Modified: ") + locale.toString(newItemTime, QLocale::ShortFormat)}));
    // Buttons come after the texts and refreshSize comes last, so the fixed size is measured on
    // the finished content.
    addButtonsForDestinationExists();
    refreshSize();
}

void ConflictDialog::setDestinationExistsInfo(QString source, QString destination)
{
    normalizeFilePath(source);
    normalizeFilePath(destination);
    const QLocale locale = QLocale::system();
    // Sizes and times are read from the real path; only the first line may show another name.
    auto block = [&](const QString &path, const QString &shown) {
        return lines({shown, tr("Size: ") + getFormattedFileSize(path),
                      tr("Changed: ") + locale.toString(QFileInfo(path).lastModified(), QLocale::NarrowFormat)});
    };
    const QString sourceName = sourcenames::standInName(source);
    // Upper block: the existing target, which the middle sentence says already exists; lower
    // block: what would replace it.
    setExistingFileInfo(block(destination, destination));
    setReplaceFileInfo(block(source, sourceName.isEmpty() ? source : sourceName));
    addButtonsForDestinationExists();
    refreshSize();
}

void ConflictDialog::setAccessDeniedException(QString path, bool single, bool isDelete)
{
    normalizeFilePath(path);
    // Builds the generic headline, e.g. a folder that cannot be deleted gives "Error happened
    // during attempt to delete directory:"; whether the path is a folder is checked on disk at
    // this moment.
    showAccessForm(path, single,
                   tr("Error happened during attempt to") + QLatin1Char(' ') + (isDelete ? tr("delete") : tr("open"))
                       + QLatin1Char(' ') + (QFileInfo(path).isDir() ? tr("directory") : tr("file"))
                       + QLatin1Char(':'));
}

void ConflictDialog::setAccessDeniedInfo(QString path, bool single, const QString &headline)
{
    normalizeFilePath(path);
    showAccessForm(path, single, headline);
}

void ConflictDialog::showAccessForm(const QString &path, bool single, const QString &headline)
{
    // The headline replaces "File:"; the trailing newline leaves a blank line under the path, and
    // the lower block stays empty.
    ui->lblTopTitle->setText(headline);
    setExistingFileInfo(path + QLatin1Char('\n'));
    // Hidden, as there is no second file for the sentence to introduce.
    ui->lblMiddleInfo->hide();
    setWindowTitle(tr("Access denied"));
    addButtonsForAccessDenied(single);
    refreshSize();
}

void ConflictDialog::setProblemInfo(const QString &title, const QString &headline, QString path)
{
    normalizeFilePath(path);
    ui->lblTopTitle->setText(headline);
    setExistingFileInfo(path + QLatin1Char('\n'));
    ui->lblMiddleInfo->hide();
    setWindowTitle(title);
    // One row of retry, skip and skip all, with no administrator answer.
    addWidget(&pbRetry, 0, 0);
    addWidget(&pbSkip, 0, 1);
    addWidget(&pbSkipAll, 0, 2);
    refreshSize();
}

void ConflictDialog::setCannotMoveToTrashInfo(const QString &path)
{
    setProblemInfo(tr("Cannot move to the trash"), tr("This item cannot be moved to the trash:"), path);
}

void ConflictDialog::addButtonsForDestinationExists()
{
    // Single answers go in row 0, with their for-all forms below them in the same columns.
    addWidget(&pbReplace, 0, 0);
    addWidget(&pbRename, 0, 1);
    addWidget(&pbSkip, 0, 2);
    addWidget(&pbReplaceAll, 1, 0);
    addWidget(&pbRenameAll, 1, 1);
    addWidget(&pbSkipAll, 1, 2);
}

void ConflictDialog::addButtonsForAccessDenied(bool single)
{
    addWidget(&pbRetry, 0, 0);
    addWidget(&pbSkip, 0, 1);
    // The short set puts retry, skip and as-administrator in one row with no for-all answers; the
    // check box stays unplaced and therefore off.
    if (single) {
        addWidget(&pbAsAdmin, 0, 2);
        return;
    }
    addWidget(&pbSkipAll, 0, 2);
    addWidget(&pbAsAdmin, 1, 0);
    // The check box spans columns 1 and 2 beside the administrator button; placed directly, it
    // gets none of the button settings.
    gridLayout0->addWidget(&cbAsAdminForAll, 1, 1, 1, 2);
}

void ConflictDialog::addWidget(QWidget *widget, int row, int column, int columnSpan)
{
    // qobject_cast yields null for anything that is not a push button, so only buttons get the
    // shared settings.
    if (auto *button = qobject_cast<QPushButton *>(widget))
        setDefaultProperties(button);
    gridLayout0->addWidget(widget, row, column, 1, columnSpan);
}

void ConflictDialog::setDefaultProperties(QPushButton *button)
{
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setStyleSheet(QStringLiteral("padding-left: 15px; padding-right: 15px;"));
    // A minimum below what the text needs would let the layout cut the text once the
    // dialog is fixed at its least size; the padding counts only once the style is applied.
    button->ensurePolished();
    // At least 130 by 30 pixels, and wider when the padded text needs it.
    button->setMinimumSize(qMax(130, button->sizeHint().width()), 30);
}

void ConflictDialog::refreshSize()
{
    // adjustSize takes the size hint of the current content; fixing that size keeps the user from
    // resizing the dialog.
    adjustSize();
    setFixedSize(geometry().width(), geometry().height());
}
