#pragma once

#include <atomic>

// An answer to a conflict or access question; also the index of its pair in the answers table.
// Values 0 to 4 double as the overwrite modes of an extract job.
enum E_UserAction : int
{
    UA_Ask = 0,
    UA_Replace = 1,
    UA_Skip = 2,
    UA_RenameNew = 3,
    UA_RenameExisting = 4,
    UA_AsAdministrator = 5,
    UA_Retry = 6,
    UA_Cancel = 7,
    UA_Count = 8
};

// One remembered answer: chosen since the last clearing, and whether it holds for all further
// questions of the operation. Written on the GUI thread, read and cleared by workers.
struct UserActionState
{
    std::atomic_bool selected{false};
    std::atomic_bool forAll{false};

    void set(bool isForAll)
    {
        forAll = isForAll;
        selected = true;
    }
    bool isForAll() const { return selected && forAll; }
};

// The process-wide table of remembered answers. Answers accumulate; the clearing functions
// remove them again.
class UserActions
{
public:
    UserActions() = delete;

    static UserActionState m_actions[UA_Count];

    // Clears every answer, switches the elevated mode off and ends the file-server session.
    static void reset();
    // Clears the single (not for-all) answers that must not leak into the next item.
    static void resetAfterSingleAction();
    // Clears a single Skip.
    static void resetSkip();
};
