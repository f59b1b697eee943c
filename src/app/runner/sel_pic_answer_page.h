#pragma once

#include "app/runner/abstract_exec_question_page.h"
#include "app/runner/sel_pic_grid.h"

#include <QAbstractButton>
#include <QImage>

#include <vector>

class BookCoverCache;

// One picture of a picture-select question: the picture covering the tile,
// a caption strip over its bottom with the state mark and the caption, blue
// when picked. A click, Space or Enter toggles it. The picture is decoded on
// a worker at the tile's size; until it arrives the tile shows a plain card.
class SelPicTile : public QAbstractButton {
    Q_OBJECT
public:
    SelPicTile(const QString &caption, const QString &picture, bool builtIn, BookCoverCache &covers,
               QWidget *parent = nullptr);

    void setPicked(bool picked);
    bool picked() const { return _picked; }
    QString caption() const { return _caption; }
    // The file shown: the answer's picture, or the built-in cover when the
    // answer's file is not there.
    QString picture() const { return _picture; }
    bool showsBuiltIn() const { return _builtIn; }
    // The decoded picture has been drawn in.
    bool pictureReady() const { return !_image.isNull(); }
    // Asks for the picture at the tile's size (again after a resize).
    void fetch();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _caption;
    QString _picture;
    bool _builtIn = false;
    bool _picked = false;
    BookCoverCache &_covers;
    QImage _image;
    // The picture under the caption strip, blurred once per picture.
    QImage _blurred;
};

// Picture-select: the question's pictures as a grid of captioned tiles, any
// number of which may be picked. Every pick is written into the answer state
// at once.
class ExecSelPicQuestionsPage : public AbstractExecQuestionPage {
    Q_OBJECT
public:
    ExecSelPicQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent = nullptr);
    ~ExecSelPicQuestionsPage() override;

    const std::vector<SelPicTile *> &tiles() const { return _tiles; }
    void toggle(int tile);
    // The grid as laid out for the page's size now.
    SelPicGrid grid() const;
    QWidget *gridView() const { return _grid; }
    // Every tile shows its decoded picture.
    bool picturesReady() const;
    // Where the tiles' pictures are decoded (tests and benchmarks wait on it).
    BookCoverCache &covers() const { return *_covers; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void layoutTiles();

    BookCoverCache *_covers;
    QWidget *_grid = nullptr;
    std::vector<SelPicTile *> _tiles;
};
