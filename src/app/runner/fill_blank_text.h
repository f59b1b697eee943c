#pragma once

#include <QTextLayout>
#include <QWidget>

#include <vector>

// A run of plain text between the fields of a fill-blank page, wrapped to
// the widget's width. A description can be very long, so lines are laid out
// only as far down as they are painted, and the rest in short steps
// (layOutMore) that the page runs while the event loop is idle; until the
// last line is laid out the height is estimated from the text's length.
class FillBlankText : public QWidget {
    Q_OBJECT
public:
    explicit FillBlankText(const QString &text, QWidget *parent = nullptr);
    ~FillBlankText() override;

    // The text as given: its lines joined by '\n'.
    const QString &text() const { return _text; }
    // Every line is laid out at the present width, and the height is exact.
    bool laidOut() const { return _complete; }
    // The lines laid out so far.
    int lineCount() const { return _layout.lineCount(); }
    // Lays out further lines for about `budgetMs`; whether all are laid out.
    bool layOutMore(qint64 budgetMs);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The lines laid out so far were dropped (a new width or font): the
    // rest needs laying out again.
    void layoutRestarted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restart();
    // Lays out lines until they reach `bottom` or the text ends, or, with a
    // budget, until that many milliseconds have passed.
    void layOutTo(qreal bottom, qint64 budgetMs = -1);
    // The height of the text from `from` on, wrapped at `width`, guessed
    // from the font's average character width.
    qreal estimateFrom(qsizetype from, int width) const;

    QString _text;
    // The length of each line of the text.
    std::vector<qsizetype> _lines;
    QTextLayout _layout;
    int _width = -1;
    bool _inLayout = false;
    // A new layout is due before the next line.
    bool _pending = true;
    bool _complete = false;
    qreal _bottom = 0;
    qsizetype _consumed = 0;
    qreal _charWidth = 8;
    qreal _lineHeight = 20;
};
