#pragma once
// The engine's process-wide work areas: the staging buffer of extraction, the copy buffer and
// the byte counter of an update. Each is reached only through a guard that holds its lock, so
// two .qz jobs in one process take turns instead of overwriting each other's bytes.

#include <QMutex>

#include <cstddef>
#include <cstdint>

namespace qzwork {

constexpr size_t kStagingBufferSize = 16000000;
constexpr size_t kCopyBufferSize = 65536;

template <typename T>
class Guarded
{
public:
    Guarded(QMutex &mutex, T &value) : m_locker(&mutex), m_value(value) {}
    T &operator*() { return m_value; }
    T *operator->() { return &m_value; }

private:
    QMutexLocker m_locker;
    T &m_value;
};

struct StagingBuffer { uint8_t *data; size_t size; };
struct CopyBuffer { uint8_t *data; size_t size; };

// Held for a whole extraction of one entry.
Guarded<StagingBuffer> stagingBuffer();
// Held for a whole raw copy of the entries of one update.
Guarded<CopyBuffer> copyBuffer();
// Held while an update adds to or reads its byte counter.
Guarded<uint64_t> totalSizeProcessed();

} // namespace qzwork
