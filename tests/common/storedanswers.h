#pragma once
// Storing an answer to a conflict or access question in the remembered answers, by a short
// name, as the question dialogs store it.

#include "fileops/UserActions.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QtTest>

namespace testhelpers {

// "replace", "skip", "rename" and "admin" (each also with " all"), "rename existing", "retry",
// and "close": the question closed without an answer, which stores cancel for all.
inline void storeAnswer(const QString &answer)
{
    static const QMap<QString, QPair<E_UserAction, bool>> answers{
        {"replace", {UA_Replace, false}},     {"replace all", {UA_Replace, true}},
        {"skip", {UA_Skip, false}},           {"skip all", {UA_Skip, true}},
        {"rename", {UA_RenameNew, false}},    {"rename all", {UA_RenameNew, true}},
        {"rename existing", {UA_RenameExisting, true}},
        {"retry", {UA_Retry, false}},         {"admin", {UA_AsAdministrator, false}},
        {"admin all", {UA_AsAdministrator, true}},
        {"close", {UA_Cancel, true}},
    };
    QVERIFY2(answers.contains(answer), qPrintable(answer));
    UserActions::m_actions[answers[answer].first].set(answers[answer].second);
}

} // namespace testhelpers
