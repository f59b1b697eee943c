/*
 * Reads a zip archive's current entry as a stream, charging delivered bytes to a budget the caller
 * owns. Running out and failing both look like end of data, so readers must check the flags
 * afterwards.
 */
#include "base/formats/bounded_zip_entry.h"

#include <quazip.h>

#include <algorithm>

BoundedZipEntry::BoundedZipEntry(QuaZip &zip, qint64 &budget)
    : _entry(&zip)
    , _budget(budget)
{
    if (!_entry.open(QIODevice::ReadOnly)) {
        _failed = true;
        return;
    }
    // Unbuffered, so read-ahead never charges the budget for bytes nobody took.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

BoundedZipEntry::~BoundedZipEntry()
{
    if (_entry.isOpen())
        _entry.close();
}

bool BoundedZipEntry::closeIntact()
{
    if (_failed || !_entry.isOpen())
        return false;
    // The checksum of a fully read entry is compared on closing, so the error is queried only
    // afterwards.
    _entry.close();
    close();
    return _entry.getZipError() == UNZ_OK;
}

qint64 BoundedZipEntry::readData(char *data, qint64 maxSize)
{
    if (_ranOut || _failed || maxSize <= 0)
        return 0;
    // One byte past the budget tells an entry that goes on from one that
    // ends right there.
    const qint64 got = _entry.read(data, std::min(maxSize, std::max<qint64>(_budget, 0) + 1));
    if (got < 0) {
        _failed = true;
        return 0;
    }
    if (got > _budget) {
        _ranOut = true;
        // With 5 left and 8 to come, 6 are read and 5 returned.
        const qint64 kept = std::max<qint64>(_budget, 0);
        _budget = 0;
        return kept;
    }
    _budget -= got;
    return got;
}

std::optional<QByteArray> BoundedZipEntry::readWhole(QuaZip &zip, qint64 &budget, qint64 entryCap)
{
    qint64 allowed = std::min(budget, entryCap);
    const qint64 before = allowed;
    BoundedZipEntry entry(zip, allowed);
    if (entry.failed())
        return std::nullopt;
    QByteArray data = entry.readAll();
    if (entry.failed() || entry.ranOut() || !entry.closeIntact())
        return std::nullopt;
    // Charged only on success: budget 10, cap 4 and a 3-byte entry leave 7.
    budget -= before - allowed;
    return data;
}
