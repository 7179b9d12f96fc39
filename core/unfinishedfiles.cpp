#include "core/unfinishedfiles.h"

#include <QFile>

#include <atomic>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int SlotCount = 32;

// A slot is claimed (Free to Busy) before its path is written or read, so that the handler
// never reads a path that is being changed.
enum SlotState : int { Free, Busy, Held };

struct Slot
{
    std::atomic<int> state{Free};
    const void *owner = nullptr;
    char path[PATH_MAX] = {};
};

Slot s_slots[SlotCount];
static_assert(std::atomic<int>::is_always_lock_free, "the slots are read in a signal handler");

} // namespace

namespace unfinishedfiles {

bool add(const void *owner, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.size() >= PATH_MAX)
        return false;
    for (Slot &slot : s_slots) {
        int expected = Free;
        if (!slot.state.compare_exchange_strong(expected, Busy))
            continue;
        slot.owner = owner;
        std::memcpy(slot.path, native.constData(), size_t(native.size()) + 1);
        slot.state.store(Held);
        return true;
    }
    return false;
}

void forget(const void *owner)
{
    for (Slot &slot : s_slots) {
        int expected = Held;
        if (!slot.state.compare_exchange_strong(expected, Busy))
            continue;
        const bool mine = slot.owner == owner;
        if (mine)
            slot.path[0] = '\0';
        slot.state.store(mine ? Free : Held);
    }
}

void removeAll()
{
    for (Slot &slot : s_slots) {
        int expected = Held;
        // Left Busy: the process is ending, nothing is to take the slot again.
        if (slot.state.compare_exchange_strong(expected, Busy))
            ::unlink(slot.path);
    }
}

} // namespace unfinishedfiles
