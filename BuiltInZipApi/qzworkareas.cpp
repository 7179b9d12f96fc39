/*
 * Each work area is built once, as a function-local static, and handed out wrapped in a Guarded
 * that locks that area's own mutex until the guard is destroyed.
 */
#include "BuiltInZipApi/qzworkareas.h"

#include <memory>

namespace qzwork {

namespace {
QMutex stagingMutex;
QMutex copyMutex;
QMutex counterMutex;
uint64_t m_totalSizeProcessed = 0;
}

Guarded<StagingBuffer> stagingBuffer()
{
    static std::unique_ptr<uint8_t[]> pIntermediateBuffer(new uint8_t[kStagingBufferSize]);
    static StagingBuffer area {pIntermediateBuffer.get(), kStagingBufferSize};
    return Guarded<StagingBuffer>(stagingMutex, area);
}

Guarded<CopyBuffer> copyBuffer()
{
    static uint8_t pBuf[kCopyBufferSize];
    static CopyBuffer area {pBuf, kCopyBufferSize};
    return Guarded<CopyBuffer>(copyMutex, area);
}

Guarded<uint64_t> totalSizeProcessed()
{
    return Guarded<uint64_t>(counterMutex, m_totalSizeProcessed);
}

} // namespace qzwork
