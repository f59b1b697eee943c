/*
 * Reserves byte arrays and asks Linux to back the large ones with huge pages; elsewhere the advice
 * does nothing.
 */
#include "net/large_buffer.h"

#include <cstdint>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace LargeBuffer {

void advise(void *data, std::size_t size)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    if (!data || size < threshold)
        return;
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    // Start rounds up and end rounds down, so memory outside the buffer is not advised: 8 MB at
    // address 5 MB gives 6 MB to 12 MB.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

QByteArray reserved(qsizetype capacity)
{
    QByteArray bytes;
    bytes.reserve(capacity);
    advise(bytes.data(), std::size_t(bytes.capacity()));
    return bytes;
}

} // namespace LargeBuffer
