#pragma once

#include <QElapsedTimer>
#include <QListView>

class BookCoverCache;
class QuestionBookTileDelegate;
class SpinnerRing;

// The grid of question book tiles: one view over QuestionBookGridModel,
// painted by the tile delegate, its columns centred in the page. A click on
// a tile, or Enter or Space on the current one, reports the book's id.
// Pulling the grid down from its top (dragging, or the wheel) asks for a
// refresh; the indicator turns until setRefreshing(false).
class QuestionBookGridView : public QListView {
    Q_OBJECT
public:
    // How far the grid is pulled before it refreshes.
    static constexpr int pullDistance = 72;
    // Where the refresh indicator rests, and the least time it shows.
    static constexpr int restingTop = 8;
    static constexpr qint64 minimumShownMs = 600;

    explicit QuestionBookGridView(QWidget *parent = nullptr);
    ~QuestionBookGridView() override;

    QuestionBookTileDelegate *tiles() const { return _delegate; }
    BookCoverCache &covers() const { return *_covers; }
    // The size state's tile width and title font size; the edit mode.
    void setTile(double width, double titleFontSize, bool edit);
    void setRefreshing(bool refreshing);
    bool refreshing() const;
    // The refresh indicator (shown while pulled and while refreshing).
    QWidget *refreshIndicator() const;
    QRect cellRect(int row) const;

signals:
    void bookTapped(const QString &id);
    void refreshRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void centreColumns();
    void placeSpinner(int top);
    void pulled();

    BookCoverCache *_covers;
    QuestionBookTileDelegate *_delegate;
    SpinnerRing *_spinner;
    int _pressY = -1;
    bool _refreshing = false;
    QElapsedTimer _shownSince;
    bool _pulledFar = false;
    int _wheelPull = 0;
};
