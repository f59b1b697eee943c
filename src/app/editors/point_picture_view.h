#pragma once

#include <QWidget>

class QuestionEditorLogic;

// The Point editor's picture with its pins: the picture drawn at most at
// its own size, kept in proportion; a tap places a pin at the tap's
// fractions of the shown picture (ignored beyond the sixth pin). Pins take
// no taps of their own. Without a picture a tap picks one.
class PointPictureView : public QWidget {
    Q_OBJECT
public:
    explicit PointPictureView(QuestionEditorLogic &logic, QWidget *parent = nullptr);

    // Where the picture is drawn now (empty without one).
    QRectF pictureRect() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QuestionEditorLogic &_logic;
};
