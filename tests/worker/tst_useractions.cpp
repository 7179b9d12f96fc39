/*
 * Checks how UserActions clears stored answers between items, using the static m_actions pairs and
 * the elevation flag in CSettings as shared state. Each data row stores answers for one item with
 * set(false) and for all items with set(true), sets elevation, runs one clearing function, then
 * compares the selected bits, the for-all bits and elevation.
 */
#include <QtTest>

#include "core/settings.h"
#include "fileops/UserActions.h"

namespace {

// Stored as int in the data rows and chosen by the switch in clearing().
enum Clearing { Reset, AfterSingle, Skip };

// Bit i of a mask stands for the pair with index i.
int selectedMask()
{
    // Each pair adds one bit, so the mask is only exact while UA_Count stays below the bit width
    // of int.
    int mask = 0;
    for (int i = 0; i < UA_Count; ++i)
        if (UserActions::m_actions[i].selected)
            mask |= 1 << i;
    return mask;
}

// Same scheme as selectedMask: if only UA_Skip is held for all, the result equals bit(UA_Skip).
int forAllMask()
{
    int mask = 0;
    for (int i = 0; i < UA_Count; ++i)
        if (UserActions::m_actions[i].forAll)
            mask |= 1 << i;
    return mask;
}

int bit(E_UserAction action) { return 1 << action; }

} // namespace

class TestUserActions : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and before each data row, so answers from one
    // row never reach the next.
    void init() { UserActions::reset(); }

    void clearing_data()
    {
        QTest::addColumn<int>("single");   // answers stored for one item
        QTest::addColumn<int>("all");      // answers stored for all items
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<int>("clearing");
        QTest::addColumn<int>("expectedSelected");
        QTest::addColumn<bool>("expectedElevated");

        // Answers every action for one item only, to show which of them outlive
        // resetAfterSingleAction.
        const int everySingle = bit(UA_Ask) | bit(UA_Replace) | bit(UA_Skip) | bit(UA_RenameNew)
                | bit(UA_RenameExisting) | bit(UA_AsAdministrator) | bit(UA_Retry) | bit(UA_Cancel);
        // These four are expected to stay selected after resetAfterSingleAction even when answered
        // for a single item.
        const int keptAfterSingle = bit(UA_Ask) | bit(UA_RenameExisting) | bit(UA_Retry) | bit(UA_Cancel);

        QTest::newRow("reset clears everything")
                << bit(UA_Skip) << (bit(UA_Replace) | bit(UA_Cancel)) << true << int(Reset) << 0 << false;
        QTest::newRow("single answers leave after one item")
                << everySingle << 0 << true << int(AfterSingle) << keptAfterSingle << false;
        QTest::newRow("answers for all stay after one item")
                << 0 << (bit(UA_Replace) | bit(UA_Skip) | bit(UA_RenameNew) | bit(UA_AsAdministrator)) << true
                << int(AfterSingle)
                << (bit(UA_Replace) | bit(UA_Skip) | bit(UA_RenameNew) | bit(UA_AsAdministrator)) << true;
        QTest::newRow("rename existing survives one item, for all or not")
                << 0 << bit(UA_RenameExisting) << false << int(AfterSingle) << bit(UA_RenameExisting) << false;
        // Together with the next row and row 58, elevation survives only when UA_AsAdministrator
        // is held for all.
        QTest::newRow("single administrator drops the raised rights")
                << bit(UA_AsAdministrator) << 0 << true << int(AfterSingle) << 0 << false;
        QTest::newRow("raised rights end with the item unless held for all")
                << bit(UA_Replace) << 0 << true << int(AfterSingle) << 0 << false;
        // resetSkip clears only a single-item Skip and leaves Replace selected.
        QTest::newRow("single skip cleared")
                << (bit(UA_Skip) | bit(UA_Replace)) << 0 << false << int(Skip) << bit(UA_Replace) << false;
        QTest::newRow("skip for all kept")
                << 0 << bit(UA_Skip) << true << int(Skip) << bit(UA_Skip) << true;
    }

    void clearing()
    {
        QFETCH(int, single);
        QFETCH(int, all);
        QFETCH(bool, elevated);
        QFETCH(int, clearing);
        QFETCH(int, expectedSelected);
        QFETCH(bool, expectedElevated);

        // Single answers are stored before for-all ones.
        for (int i = 0; i < UA_Count; ++i) {
            if (single & (1 << i))
                UserActions::m_actions[i].set(false);
            if (all & (1 << i))
                UserActions::m_actions[i].set(true);
        }
        CSettings::setElevated(elevated);

        switch (clearing) {
        case Reset: UserActions::reset(); break;
        case AfterSingle: UserActions::resetAfterSingleAction(); break;
        case Skip: UserActions::resetSkip(); break;
        }

        QCOMPARE(selectedMask(), expectedSelected);
        // No clearing but reset ever takes back a for-all flag.
        QCOMPARE(forAllMask(), clearing == Reset ? 0 : all);
        QCOMPARE(CSettings::isElevated(), expectedElevated);
    }

    // Replace on one file, then Rename on the next: the second file gets a new name.
    void singleAnswersDoNotAccumulateAcrossItems()
    {
        // Models two items: a Replace answered for the first, cleared, then Rename chosen for the
        // second.
        UserActions::m_actions[UA_Replace].set(false);
        UserActions::resetAfterSingleAction();
        UserActions::m_actions[UA_RenameNew].set(false);
        QVERIFY(!UserActions::m_actions[UA_Replace].selected);
        QVERIFY(UserActions::m_actions[UA_RenameNew].selected);
        QVERIFY(!UserActions::m_actions[UA_RenameNew].isForAll());
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestUserActions)
#include "tst_useractions.moc"
