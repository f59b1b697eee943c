#pragma once

#include "net/records/sharing_book.h"

#include <QWidget>

class QFrame;
class QLabel;
class QPainter;
class SharedAvatar;

// Draws a shared user's avatar in `rect`: the picture when it has arrived,
// else the user's built-in colour with the initial.
void paintAvatar(QPainter &painter, const QRectF &rect, const SharedAvatar &avatar);
// The thin grey line between two rows of the sharing screens, starting
// `indent` pixels in.
QFrame *shareDivider(int indent);
// The group picture of a group row.
void paintGroupIcon(QPainter &painter, const QRectF &rect, bool greyed = false);

// One target book on the settings pane: cover, title, whether it may be
// exported, and the size of its folder (counted off the event loop,
// "calculating..." until known).
class ShareBookInfoRow : public QWidget {
    Q_OBJECT
public:
    explicit ShareBookInfoRow(const SharingBook &book, QWidget *parent = nullptr);
    ~ShareBookInfoRow() override;

    QString sizeText() const;
    QString exportText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _cover;
    QLabel *_title;
    QLabel *_export;
    QLabel *_size;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
