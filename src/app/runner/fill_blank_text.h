#pragma once

#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <vector>

// A run of plain text between the fields of a fill-blank page, wrapped to
// the widget's width. A description can be very long, and a text layout
// prepares all of its text for line breaking before it gives its first
// line, so the text is laid out in chunks of a few thousand characters, each
// its own layout: only as far down as it is painted, and the rest one chunk
// per step (layOutNextChunk) while the event loop is idle. Until the last
// chunk is laid out the height is estimated from the text's length.
class FillBlankText : public QWidget {
    Q_OBJECT
public:
    // The most characters one chunk holds; a chunk ends at a line break
    // where it can, else after a space.
    static constexpr qsizetype chunkLimit = 3000;

    explicit FillBlankText(const QString &text, QWidget *parent = nullptr);
    ~FillBlankText() override;

    // The text as given: its lines joined by '\n'.
    const QString &text() const { return _text; }
    // Every line is laid out at the present width, and the height is exact.
    bool laidOut() const { return _complete; }
    // The lines laid out so far.
    int lineCount() const { return _lineCount; }
    // The chunks laid out so far at the present width.
    int chunkCount() const { return int(_chunks.size()); }
    // The most characters any one layout has been given.
    qsizetype longestLayout() const { return _longestLayout; }
    // Lays out the next chunk; whether all are laid out.
    bool layOutNextChunk();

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
    struct Chunk {
        std::unique_ptr<QTextLayout> layout;
        // Where its text starts in the whole text.
        qsizetype start = 0;
        // Its lines in the layout that are shown.
        int lines = 0;
        qreal top = 0;
        qreal height = 0;
    };

    void restart();
    // Lays out the chunk that starts at _consumed.
    void layOutChunk();
    // Lays out chunks until they reach `bottom` or the text ends.
    void layOutTo(qreal bottom);
    // The height of the text from `from` on, wrapped at `width`, guessed
    // from the font's average character width.
    qreal estimateFrom(qsizetype from, int width) const;

    QString _text;
    // The length of each line of the text.
    std::vector<qsizetype> _lines;
    std::vector<Chunk> _chunks;
    int _width = -1;
    bool _complete = false;
    int _lineCount = 0;
    qsizetype _longestLayout = 0;
    qreal _bottom = 0;
    // Where the text not laid out yet starts.
    qsizetype _consumed = 0;
    qreal _charWidth = 8;
    qreal _lineHeight = 20;
};
