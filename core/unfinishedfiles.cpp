#include "core/unfinishedfiles.h"

#include <QFile>

#include <atomic>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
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
    bool folder = false;
    char path[PATH_MAX] = {};
};

Slot s_slots[SlotCount];
static_assert(std::atomic<int>::is_always_lock_free, "the slots are read in a signal handler");

// A record of getdents64, as the kernel lays it out.
struct Dirent64
{
    quint64 inode;
    qint64 offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};


bool remember(const void *owner, const QString &path, bool folder)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || native.size() >= PATH_MAX)
        return false;
    for (Slot &slot : s_slots) {
        int expected = Free;
        if (!slot.state.compare_exchange_strong(expected, Busy))
            continue;
        slot.owner = owner;
        slot.folder = folder;
        std::memcpy(slot.path, native.constData(), size_t(native.size()) + 1);
        slot.state.store(Held);
        return true;
    }
    return false;
}

void forgetWhere(const void *owner, const QByteArray &path)
{
    for (Slot &slot : s_slots) {
        int expected = Held;
        if (!slot.state.compare_exchange_strong(expected, Busy))
            continue;
        const bool mine = slot.owner == owner && (path.isNull() || path == slot.path);
        if (mine)
            slot.path[0] = '\0';
        slot.state.store(mine ? Free : Held);
    }
}

// The files of the folder, then the folder, through system calls alone: the directory stream
// of the C library allocates.
void removeFolder(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    alignas(8) static char entries[16384];
    for (;;) {
        const long length = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (length <= 0)
            break;
        for (long at = 0; at < length;) {
            const auto *entry = reinterpret_cast<const Dirent64 *>(entries + at);
            const char *name = entry->name;
            const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
            if (!dots)
                ::unlinkat(fd, name, 0);
            at += entry->length;
        }
    }
    ::close(fd);
    ::rmdir(path);
}

} // namespace

namespace unfinishedfiles {

bool add(const void *owner, const QString &path)
{
    return remember(owner, path, false);
}

bool addFolder(const void *owner, const QString &path)
{
    return remember(owner, path, true);
}

void forget(const void *owner)
{
    forgetWhere(owner, QByteArray());
}

void forget(const void *owner, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (!native.isEmpty())
        forgetWhere(owner, native);
}

void removeAll()
{
    // Files first: one may lie in a folder that goes after it.
    for (const bool folders : {false, true}) {
        for (Slot &slot : s_slots) {
            int expected = Held;
            if (slot.folder != folders || !slot.state.compare_exchange_strong(expected, Busy))
                continue;
            // Left Busy: the process is ending, nothing is to take the slot again.
            if (folders)
                removeFolder(slot.path);
            else
                ::unlink(slot.path);
        }
    }
}

} // namespace unfinishedfiles
