/*
 * Shows a question's answers as picture tiles and writes each click into the answer state. The
 * page makes one tile per answer in the same order, so an index into _tiles is also an index into
 * the answers. A click goes to toggle(), which changes the SelectionResult, and refresh() then
 * copies the picks back to the tiles. Pictures take another path: laying out resizes a tile, its
 * fetch() asks the BookCoverCache shared by the page's tiles, and the page calls fetch() again
 * when the cache reports that path ready.
 */
#include "app/runner/sel_pic_answer_page.h"

#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/runner/question_picture.h"
#include "runner/answer_states/selection_result.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

const QColor pickedBlue(0, 122, 255);

// A soft copy of the strip under the caption: shrunk and grown again with
// smoothing, which spreads each pixel over its neighbours much like a small
// Gaussian.
QImage blurredStrip(const QImage &image, int stripHeight)
{
    if (image.isNull() || stripHeight <= 0)
        return {};
    // Measured in the image's own pixels, from its bottom edge up. A strip of 366 by 51 shrinks to
    // 61 by 8 and is grown back to 366 by 51.
    const QImage strip = image.copy(0, image.height() - stripHeight, image.width(), stripHeight);
    // At least 1 pixel each way: scaling to a zero size gives a null image, which a strip less
    // than 6 high would otherwise end as.
    const QSize small(std::max(1, strip.width() / 6), std::max(1, strip.height() / 6));
    return strip.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(strip.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The state mark: a ring, filled with a tick when picked.
void paintMark(QPainter &painter, const QRectF &box, bool picked)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (picked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(box);
        QPen tick(pickedBlue, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        // The tick's three points are fractions of the box, so it keeps its shape at any mark
        // size.
        const double s = box.width();
        painter.drawPolyline(QPolygonF{QPointF(box.left() + s * 0.27, box.top() + s * 0.52),
                                       QPointF(box.left() + s * 0.44, box.top() + s * 0.68),
                                       QPointF(box.left() + s * 0.74, box.top() + s * 0.34)});
    } else {
        painter.setPen(QPen(QColor(0x8A, 0x8A, 0x8A), 1.6));
        painter.setBrush(Qt::white);
        // Half of the 1.6 wide pen falls outside the outline, so the outline is drawn in by 0.8
        // and the ring stays within the box.
        painter.drawEllipse(box.adjusted(0.8, 0.8, -0.8, -0.8));
    }
    painter.restore();
}

} // namespace

// ---------------------------------------------------------------- tile

SelPicTile::SelPicTile(const QString &caption, const QString &picture, bool builtIn, BookCoverCache &covers,
                       QWidget *parent)
    : QAbstractButton(parent), _caption(caption), _picture(picture), _builtIn(builtIn), _covers(covers)
{
    setObjectName(QStringLiteral("selPicTile"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(caption);
    // A click only emits clicked(); the pick shown is set from the answer state through
    // setPicked(), so the two cannot drift apart by the button toggling itself.
    setCheckable(false);
}

void SelPicTile::setPicked(bool picked)
{
    // refresh() calls this for unchanged tiles too; returning here spares them a repaint.
    if (_picked == picked)
        return;
    _picked = picked;
    setAccessibleDescription(picked ? tr("Selected") : QString());
    update();
}

void SelPicTile::fetch()
{
    // A picture already held ends the call, so fetch() can be called freely; resizeEvent() has to
    // clear it to get a new one.
    if (width() <= 0 || height() <= 0 || !_image.isNull())
        return;
    // In device pixels, so the picture stays sharp on a scaled screen: a tile of 366 by 274 at
    // ratio 2 asks for 732 by 548.
    const QSize size = (QSizeF(this->size()) * devicePixelRatioF()).toSize();
    // For an answer's own file the version is its modification time, so a file replaced under the
    // same name is asked for with a different version.
    const QString version =
        _builtIn ? QString() : QString::number(QFileInfo(_picture).lastModified().toMSecsSinceEpoch());
    const QImage image = _covers.cover(_picture, version, size);
    // Nothing to show yet: the plain card stays until coverReady leads the page to call fetch()
    // again.
    if (image.isNull())
        return;
    _image = image;
    _image.setDevicePixelRatio(devicePixelRatioF());
    // The strip is cut from raw pixels, so the caption height is multiplied by the ratio: 366 wide
    // at ratio 2 gives 101 rows.
    const int strip = int(std::lround(width() * 45.0 / 326.0 * devicePixelRatioF()));
    _blurred = blurredStrip(image, strip);
    _blurred.setDevicePixelRatio(devicePixelRatioF());
    update();
}

void SelPicTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Both images belong to the old size. They are dropped before fetch(), which would otherwise
    // return at once because a picture is held.
    _image = QImage();
    _blurred = QImage();
    fetch();
}

void SelPicTile::keyPressEvent(QKeyEvent *event)
{
    // Space clicks every button; Enter picks a tile too.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SelPicTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    painter.save();
    // The clip rounds the corners of the picture and the strip alike; it lasts until the restore()
    // below.
    painter.setClipPath(shape);
    if (_image.isNull())
        painter.fillRect(rect(), QColor(0xEE, 0xEF, 0xF2));
    else
        painter.drawImage(QRectF(rect()), _image);

    // The caption strip over the picture's bottom.
    const double stripHeight = std::round(width() * 45.0 / 326.0);
    const QRectF strip(0, height() - stripHeight, width(), stripHeight);
    if (_picked) {
        painter.fillRect(strip, pickedBlue);
    } else {
        // Without a blurred copy the white layer alone still makes the caption readable over the
        // card.
        if (!_blurred.isNull())
            painter.drawImage(strip, _blurred);
        painter.fillRect(strip, QColor(255, 255, 255, 215));
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter.drawLine(strip.topLeft() + QPointF(0, 0.5), strip.topRight() + QPointF(0, 0.5));
    }
    // At least 4 is left above and below the mark. A 366 tile has a strip of 51 and the full 22
    // mark; a 210 tile has a strip of 29 and a mark of 21.
    const double markSize = std::min(22.0, stripHeight - 8);
    const QRectF mark(10, strip.center().y() - markSize / 2, markSize, markSize);
    paintMark(painter, mark, _picked);
    QFont font = this->font();
    font.setPixelSize(17);
    font.setWeight(QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.27);
    painter.setFont(font);
    painter.setPen(_picked ? Qt::white : Qt::black);
    // Starts 8 after the mark and ends 10 before the tile's right edge: with a 22 mark on a 366
    // tile, from 40 to 356.
    const QRectF text(mark.right() + 8, strip.top(), strip.width() - mark.right() - 18, strip.height());
    QString line = _caption;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(line, Qt::ElideRight, int(text.width())));
    // The clip has to go before the border is drawn: both follow the same path, so the border's
    // outer half would be cut away.
    painter.restore();

    // The card's border: blue when picked, else a thin black line; a focus
    // ring for the keyboard.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(_picked ? QPen(pickedBlue, 2) : QPen(QColor(0, 0, 0, 140), 0.8));
    painter.drawPath(shape);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(0x00, 0x7A, 0xFF, 160), 2, Qt::DashLine));
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 10, 10);
    }
}

// ---------------------------------------------------------------- page

ExecSelPicQuestionsPage::ExecSelPicQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent)
    : AbstractExecQuestionPage(logic, model, parent), _covers(new BookCoverCache(64ll * 1024 * 1024, this))
{
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("selPicArea"));
    _grid = new QWidget(area);
    _grid->setObjectName(QStringLiteral("selPicGrid"));
    const std::vector<Answer> answers = question().answers.value_or(std::vector<Answer>{});
    for (size_t i = 0; i < answers.size(); ++i) {
        const QString found = QuestionPicture::existing(model, question(), answers[i].imageFileName);
        const bool builtIn = found.isEmpty();
        auto *tile = new SelPicTile(answers[i].value.value_or(QString()), builtIn ? QuestionPicture::builtIn() : found,
                                    builtIn, *_covers, _grid);
        const int at = int(i);
        // The index is captured by value, as the loop is long over when a click comes.
        connect(tile, &QAbstractButton::clicked, this, [this, at] { toggle(at); });
        _tiles.push_back(tile);
    }
    // Goes through all the tiles without stopping at the first match, since answers without a file
    // of their own share the built-in picture's path.
    connect(_covers, &BookCoverCache::coverReady, this, [this](const QString &path) {
        for (SelPicTile *tile : _tiles)
            if (tile->picture() == path)
                tile->fetch();
    });
    setAnswerArea(area);
    // New tiles start unpicked; this shows the picks the answer state already holds.
    refresh();
    layoutTiles();
}

ExecSelPicQuestionsPage::~ExecSelPicQuestionsPage() = default;

SelPicGrid ExecSelPicQuestionsPage::grid() const
{
    // The frame's column: its margins of 20 and room for the scroll bar, so
    // the grid keeps its width when many rows bring the bar.
    const int room = width() - 2 * 20 - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return SelPicGrid::fitting(width(), height(), room);
}

void ExecSelPicQuestionsPage::resizeEvent(QResizeEvent *event)
{
    AbstractExecQuestionPage::resizeEvent(event);
    layoutTiles();
}

void ExecSelPicQuestionsPage::layoutTiles()
{
    const SelPicGrid layout = grid();
    QWidget *area = _grid->parentWidget();
    // A gap of 30 above the grid's own 16, and 10 below it.
    const int top = 30 + 16;
    // Only the rows: the window's height below the header, the description
    // and the bars is less than the grid's minimum, which would bring a
    // scroll bar on a grid that fits. The column's closing stretch fills the
    // page under a short grid instead.
    const int height = layout.rowsHeight(int(_tiles.size()));
    _grid->setGeometry(0, top, layout.width(), height);
    // The fixed size is what the surrounding column scrolls by. On a page 1000 wide, 5 tiles of
    // 366 make 3 rows, 870 high, and the area is 46 + 870 + 10 = 926.
    area->setFixedSize(layout.width(), top + height + 10);
    for (size_t i = 0; i < _tiles.size(); ++i)
        _tiles[i]->setGeometry(layout.tile(int(i)));
}

void ExecSelPicQuestionsPage::toggle(int tile)
{
    // A state of another kind, or none, gives null here, and the click then changes nothing.
    auto selection = std::dynamic_pointer_cast<SelectionResult>(state());
    const std::vector<Answer> &answers = question().answers ? *question().answers : std::vector<Answer>{};
    if (!selection || tile < 0 || tile >= int(answers.size()))
        return;
    const QString id = answers[size_t(tile)].id;
    // Picks are kept by answer id, not by position. An id not in the map counts as unpicked, so
    // the first click stores true and the next stores false, leaving the key in place.
    selection->resluts.insert(id, !selection->resluts.value(id, false));
    refresh();
}

void ExecSelPicQuestionsPage::refresh()
{
    auto selection = std::dynamic_pointer_cast<SelectionResult>(state());
    const std::vector<Answer> &answers = question().answers ? *question().answers : std::vector<Answer>{};
    // Without a SelectionResult every tile is shown unpicked.
    for (size_t i = 0; i < _tiles.size() && i < answers.size(); ++i)
        _tiles[i]->setPicked(selection && selection->resluts.value(answers[i].id, false));
}

bool ExecSelPicQuestionsPage::picturesReady() const
{
    // True as well for a question without answers, so waiting on it ends at once.
    return std::all_of(_tiles.begin(), _tiles.end(), [](const SelPicTile *tile) { return tile->pictureReady(); });
}
