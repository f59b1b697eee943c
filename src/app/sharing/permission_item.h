#pragma once

#include "net/records/permission.h"

#include <QWidget>

#include <array>
#include <functional>

class QPainter;
class QPushButton;

// The three-segment control (view, edit, duplicate) of one Permission,
// changed in place: edit and duplicate switch their bit, view never changes.
// Whoever holds the Permission reads it when it saves.
class PermissionItem : public QWidget {
    Q_OBJECT
public:
    // `permission` must outlive the control.
    explicit PermissionItem(Permission *permission, QWidget *parent = nullptr);

    // Shows the value again (after a change made elsewhere).
    void refresh();
    QPushButton *segment(int index) const { return _segments.at(size_t(index)); }

    // The bits of the segments, left to right.
    static constexpr std::array<qint64, 3> bits{Permission::view, Permission::edit, Permission::duplicate};
    // Drawing the control where no widget stands (a list row): the segments
    // in `rect`, and which segment a point hits (-1: none).
    static void paint(QPainter &painter, const QRect &rect, qint64 value);
    static int segmentAt(const QRect &rect, const QPoint &point);
    // The width the control takes for the window's width.
    static int preferredWidth(bool narrow) { return narrow ? 160 : 150; }

signals:
    void pressed();

private:
    Permission *_permission;
    std::array<QPushButton *, 3> _segments{};
};

// The segment icons: drawn in their colours when on, tinted grey when off.
QPixmap permissionIcon(qint64 bit, bool on, int size = 24);
