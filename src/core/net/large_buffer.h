#pragma once

#include <QByteArray>

#include <cstddef>

// Buffers of tens of megabytes (a repository listing, the reader's copy of
// its texts) are asked to be backed by huge pages where the system grants
// them on request. Filled page by page, a fresh 60 MB buffer cost a third of
// a second of page faults on a virtual machine; in 2 MB pages a fraction of
// that. Advice only: nothing changes where it is not granted.
namespace LargeBuffer {

// Buffers smaller than this are left alone.
constexpr std::size_t threshold = std::size_t(8) << 20;

// Advises the whole 2 MB pages inside [data, data + size), before they are
// first written.
void advise(void *data, std::size_t size);

// An empty array with room for `capacity` bytes, advised when large.
QByteArray reserved(qsizetype capacity);

} // namespace LargeBuffer
