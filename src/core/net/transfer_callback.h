#pragma once

#include <QtGlobal>

#include <functional>

// How a queued transfer reports its end: (received, total). The queues only
// ever call it with total 1: (1, 1) when the transfer succeeded, (0, 1) when
// it failed. An empty function means nobody listens.
using TransferCallback = std::function<void(int received, int total)>;

// Progress of a streamed download in bytes: (received, total); total is -1
// while the size is unknown.
using ProgressCallback = std::function<void(qint64 received, qint64 total)>;
