#pragma once

#include "app/runner/abstract_exec_question_page.h"

#include <QAbstractButton>
#include <QFrame>
#include <QImage>
#include <QSizeF>

#include <vector>

class BookCoverCache;
class QLabel;

// One pin of a Point question on its picture: the pin's image with its
// letter, its tip on the pin's point. Each pin takes its own taps; a click,
// Space or Enter toggles it.
class PointPin : public QAbstractButton {
    Q_OBJECT
public:
    PointPin(const QString &label, const QString &title, QWidget *parent = nullptr);
    QString label() const { return _label; }
    void setPicked(bool picked);
    bool picked() const { return _picked; }

    // Draws a pin's image with its label into `image` (the pin on the
    // picture and the one in a caption row look the same).
    static void paintPin(QPainter &painter, const QRectF &image, const QString &label, bool picked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString _label;
    bool _picked = false;
};

// The question's picture in a framed box of its proportions, drawn at most
// at its own size and centred, with the pins over it (a later pin over an
// earlier one, not clipped at the picture's edge). The picture is decoded on
// a worker at the size shown.
class PointPinBoard : public QWidget {
    Q_OBJECT
public:
    // Room around the box for pins drawn over the picture's edges.
    static constexpr int padSide = 14;
    static constexpr int padTop = 48;
    static constexpr int padBottom = 4;

    PointPinBoard(const QString &picture, bool builtIn, QSizeF pixelSize, BookCoverCache &covers,
                 QWidget *parent = nullptr);

    // Adds the pin of an answer with its stored fractions.
    PointPin *addPin(const QString &label, const QString &title, std::optional<double> x, std::optional<double> y);
    const std::vector<PointPin *> &pins() const { return _pins; }
    // Places the pin anew after its state changed (the two images differ).
    void place(PointPin *pin);

    QString picture() const { return _picture; }
    bool showsBuiltIn() const { return _builtIn; }
    // Where the picture is drawn, in this widget.
    QRectF shownRect() const;
    // The point of pin `index` in this widget.
    QPointF pointOf(int index) const;
    bool pictureReady() const { return !_image.isNull(); }
    void fetch();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _picture;
    bool _builtIn;
    QSizeF _pixelSize;
    BookCoverCache &_covers;
    QImage _image;
    std::vector<PointPin *> _pins;
    std::vector<std::pair<std::optional<double>, std::optional<double>>> _stored;
};

// Point: the question's picture with its lettered pins; the picked pins are
// the answer, written into the answer state at every tap. Below the picture
// one row per pin shows its state and the answer's title.
class ExecPointQuestionsPage : public AbstractExecQuestionPage {
    Q_OBJECT
public:
    ExecPointQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent = nullptr);
    ~ExecPointQuestionsPage() override;

    PointPinBoard *pictureView() const { return _picture; }
    const std::vector<PointPin *> &pins() const;
    // The caption rows' pin cells, in pin order.
    const std::vector<QWidget *> &captionMarks() const { return _marks; }
    void toggle(int pin);
    BookCoverCache &covers() const { return *_covers; }

private:
    void refresh();

    BookCoverCache *_covers;
    PointPinBoard *_picture = nullptr;
    std::vector<QWidget *> _marks;
};
