#pragma once

#include <QByteArray>
#include <QIODevice>

#include <quazipfile.h>

#include <optional>

class QuaZip;

// The current entry of an open zip as a device that ends where a budget of
// unpacked bytes does, however much more the entry holds: the sizes in an
// archive's headers may lie, so what comes out is counted. The budget is the
// caller's and shrinks by what is read, so one budget can cover several
// entries.
class BoundedZipEntry : public QIODevice {
public:
    BoundedZipEntry(QuaZip &zip, qint64 &budget);
    ~BoundedZipEntry() override;

    bool isSequential() const override { return true; }
    // The entry went on past the budget; what was read ends there.
    bool ranOut() const { return _ranOut; }
    // The entry could not be opened or read.
    bool failed() const { return _failed; }
    // Closes the entry, read to its end, and says whether its data matched
    // its checksum.
    bool closeIntact();

    // The current entry whole, within the budget and at most `entryCap`
    // bytes; none when it cannot be read, goes past either limit or is
    // damaged. The budget shrinks by the entry's size.
    static std::optional<QByteArray> readWhole(QuaZip &zip, qint64 &budget, qint64 entryCap);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QuaZipFile _entry;
    qint64 &_budget;
    bool _ranOut = false;
    bool _failed = false;
};
