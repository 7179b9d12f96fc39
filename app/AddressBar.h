#pragma once

#include <QComboBox>
#include <QStandardPaths>
#include <QString>

class QLineEdit;
class QStandardItemModel;
class QTreeView;

// The path field above a panel. The user reads and types the path in a line edit laid over
// the combo box's own edit field, so that rebuilding the drop-down never changes what is
// shown; the drop-down is a tree built afresh at each opening: the levels of the current
// path, the user's Desktop, Downloads, Documents and Pictures folders, and "Computer" with
// its drives. Choosing an entry sends its path through addressChanged.
class AddressBar : public QComboBox
{
    Q_OBJECT

public:
    // The item data role that holds an entry's path.
    static constexpr int PathRole = Qt::UserRole + 1;

    explicit AddressBar(QWidget *parent = nullptr);

    void setCurrentAddress(const QString &path);
    // What the address line edit holds (hides the combo box's own text).
    QString currentText() const;
    // Whether the address line edit has the keyboard focus.
    bool hasFocus() const;
    void setIndex(int index);
    QLineEdit *addressEdit() const;

    void showPopup() override;
    void hidePopup() override;

    void refreshAddressBarCombo();
    void clearModel();
    void expandAll();
    void hideColumn(int column);
    void addCurrentPathItem();

signals:
    void addressChanged(QString newAddress, int addressBarIndex);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onEntryActivated(int index);

private:
    void addCurrentPathTree();
    void addSpecialFolders(QStandardPaths::StandardLocation location);
    void addDrivesTree();
    void placeAddressEdit();

    QStandardItemModel *m_model = nullptr;
    int m_index = 0;
    QString m_currentAddress;
    QTreeView *m_view = nullptr;
    QLineEdit *m_addressEdit = nullptr;
};
