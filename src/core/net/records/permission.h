#pragma once

#include <QtGlobal>

// What one sharing entry (a shared user, a shared group, an access code)
// allows: a bit mask of view (1), edit (2) and duplicate (4). Bits 8 and up
// are kept as the server sent them and never touched here.
class Permission {
public:
    static constexpr qint64 view = 1;
    static constexpr qint64 edit = 2;
    static constexpr qint64 duplicate = 4;

    qint64 permission = view;

    Permission() = default;
    explicit Permission(qint64 bits) : permission(bits) {}

    bool has(qint64 bit) const { return (permission & bit) != 0; }
    // A press on one segment of the permission control: edit and duplicate
    // switch their bit, view never changes (it is not the owner's to take
    // away). Any other bit is ignored.
    void press(qint64 bit)
    {
        if (bit == edit || bit == duplicate)
            permission ^= bit;
    }

    // The range a permission read from the server must lie in: a negative
    // or huge value is a damaged reply, not a mask to keep.
    static bool plausible(qint64 bits) { return bits >= 0 && bits <= 0x7fffffff; }

    bool operator==(const Permission &) const = default;
};
