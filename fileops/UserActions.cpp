/*
 * Clears remembered answers at two depths: reset wipes the whole table and leaves elevated mode,
 * while resetAfterSingleAction keeps every for-all answer.
 */
#include "fileops/UserActions.h"

#include "core/platform.h"
#include "core/settings.h"

UserActionState UserActions::m_actions[UA_Count];

void UserActions::reset()
{
    for (UserActionState &action : m_actions) {
        action.selected = false;
        action.forAll = false;
    }
    CSettings::setElevated(false);
    terminateFileServer();
}

void UserActions::resetAfterSingleAction()
{
    // Only these four answers are cleared, so Cancel, Retry and RenameExisting stay; a single "as
    // administrator" also switches elevated mode off.
    for (E_UserAction single : {UA_Skip, UA_Replace, UA_AsAdministrator, UA_RenameNew}) {
        UserActionState &action = m_actions[single];
        if (action.forAll)
            continue;
        action.selected = false;
        if (single == UA_AsAdministrator)
            CSettings::setElevated(false);
    }
}

void UserActions::resetSkip()
{
    if (!m_actions[UA_Skip].forAll)
        m_actions[UA_Skip].selected = false;
}
