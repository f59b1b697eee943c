/*
 * Shows a picture with clickable pins and, below it, a caption row for each pin. A click on a pin
 * flips its answer's entry in the selection state, and refresh then carries the state to the pins
 * and the caption marks, so the state decides what is drawn. Pins, stored positions, marks and
 * answers are matched by index and must keep the same order. The picture comes from a cache that
 * may return nothing at first: the board paints a grey area and asks again when the cache reports
 * a picture.
 */
#include "app/runner/point_answer_page.h"

#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/runner/point_pin_layout.h"
#include "app/runner/question_picture.h"
#include "runner/answer_states/selection_result.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QColor pinRed(0xE5, 0x45, 0x3B);
const QColor pinBlue(0x00, 0x7A, 0xFF);

// The pin of a caption row: the same image and label as on the picture, in
// a cell 30 wide and 50 high.
class PinMark : public QWidget {
public:
    explicit PinMark(const QString &label, QWidget *parent = nullptr) : QWidget(parent), _label(label)
    {
        setFixedSize(30, 50);
        // The state is a dynamic property, so it can also be read through the plain QWidget
        // pointers that captionMarks() gives out.
        setProperty("picked", false);
    }
    void setPicked(bool picked)
    {
        setProperty("picked", picked);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool picked = property("picked").toBool();
        // The tip at the cell's bottom middle.
        const PointPinLayout::Pin pin = PointPinLayout::pin(QPointF(15, picked ? 47 : 46), picked);
        // The picked image is 28 x 50 at (1, 0) and fills the cell's height; the other is 22 x 44
        // at (4, 4).
        PointPin::paintPin(painter, pin.image, _label, picked);
    }

private:
    QString _label;
};

} // namespace

// ---------------------------------------------------------------- pin

PointPin::PointPin(const QString &label, const QString &title, QWidget *parent)
    : QAbstractButton(parent), _label(label)
{
    setObjectName(QStringLiteral("pointPin"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The letter comes first, as in "B: title"; a pin without a title is announced by its letter
    // alone.
    setAccessibleName(title.isEmpty() ? label : label + QStringLiteral(": ") + title);
}

// This changes the look but not the geometry. The two images differ in size, so the caller must
// also have the board place the pin again, as refresh does.
void PointPin::setPicked(bool picked)
{
    if (_picked == picked)
        return;
    _picked = picked;
    setAccessibleDescription(picked ? tr("Selected") : QString());
    update();
}

void PointPin::paintPin(QPainter &painter, const QRectF &image, const QString &label, bool picked)
{
    // Works back from the image to the point under the tip, undoing the offsets of
    // PointPinLayout::pin, to get the label's size and inset for this state.
    const PointPinLayout::Pin look = PointPinLayout::pin(QPointF(image.left() + image.width() / 2, image.top() + (picked ? 47 : 42)), picked);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel is left at each side for the outline: the radius is 10 for the 22-wide image and
    // 13 for the 28-wide one.
    const double radius = image.width() / 2 - 1;
    const QPointF centre(image.center().x(), image.top() + radius + 1);
    const QPointF tip(image.center().x(), image.top() + (picked ? 47 : 42));
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    QPolygonF spike;
    // The spike's upper corners lie about 0.94 of the radius from the centre, just inside the
    // circle, so head and spike overlap without a gap.
    spike << QPointF(centre.x() - radius * 0.62, centre.y() + radius * 0.7) << tip
          << QPointF(centre.x() + radius * 0.62, centre.y() + radius * 0.7);
    path.addPolygon(spike);
    painter.setPen(QPen(Qt::white, 1.2));
    painter.setBrush(picked ? pinBlue : pinRed);
    // The circle and the spike are merged into one path first, so the white pen goes round the
    // whole pin.
    painter.drawPath(path.simplified());
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(look.labelSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF head(image.left() + look.labelLeft, centre.y() - radius, image.width() - look.labelLeft, 2 * radius);
    // A label wider than the head (beyond "Z") is centred on it instead.
    const int textWidth = QFontMetrics(font).horizontalAdvance(label);
    // The limit is 22 - 2 * 6 = 10 pixels for an unpicked pin and 28 - 2 * 7 = 14 for a picked
    // one. The centred rectangle is a pixel wider on each side, as the measured width is a whole
    // number.
    if (textWidth > image.width() - 2 * look.labelLeft)
        painter.drawText(QRectF(centre.x() - textWidth / 2.0 - 1, head.top(), textWidth + 2, head.height()),
                         Qt::AlignCenter, label);
    else
        painter.drawText(head, Qt::AlignVCenter | Qt::AlignLeft, label);
    painter.restore();
}

void PointPin::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPin(painter, QRectF(rect()), _label, _picked);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 150), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the one-pixel line on pixel centres and keeps it inside the
        // widget.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// QAbstractButton handles Space itself but does not click on Return or Enter. click() emits the
// same signal as the mouse, so the page needs one connection.
void PointPin::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---------------------------------------------------------------- picture

PointPinBoard::PointPinBoard(const QString &picture, bool builtIn, QSizeF pixelSize, BookCoverCache &covers,
                           QWidget *parent)
    : QWidget(parent), _picture(picture), _builtIn(builtIn), _pixelSize(pixelSize), _covers(covers)
{
    setObjectName(QStringLiteral("pointPicture"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask for heightForWidth. The cache is held by reference
    // and must outlive the board.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

PointPin *PointPinBoard::addPin(const QString &label, const QString &title, std::optional<double> x,
                               std::optional<double> y)
{
    auto *pin = new PointPin(label, title, this);
    _pins.push_back(pin);
    // The position has to be stored before place() runs, because place() finds it through the
    // pin's index.
    _stored.emplace_back(x, y);
    place(pin);
    return pin;
}

// Worked out from the present width at each call, so it is right during a resize. For a board 428
// wide the column is 400, and an 800 x 600 picture is shown at (14, 48) with 400 x 300. An
// unusable size gives an empty rectangle.
QRectF PointPinBoard::shownRect() const
{
    const PointPinLayout::Picture layout = PointPinLayout::picture(width() - 2 * padSide, _pixelSize);
    return layout.shown.translated(padSide, padTop);
}

QPointF PointPinBoard::pointOf(int index) const
{
    if (index < 0 || index >= int(_stored.size()))
        return {};
    return PointPinLayout::pointOf(_stored[size_t(index)].first, _stored[size_t(index)].second, shownRect());
}

// Reads the pin's state, so it must follow setPicked. On the 400 x 300 picture above, fractions
// 0.5 and 0.5 give the point (214, 198), and an unpicked pin goes to (203, 156). A pin that is not
// on this board is ignored.
void PointPinBoard::place(PointPin *pin)
{
    const auto at = std::find(_pins.begin(), _pins.end(), pin);
    if (at == _pins.end())
        return;
    const PointPinLayout::Pin look = PointPinLayout::pin(pointOf(int(at - _pins.begin())), pin->picked());
    pin->setGeometry(look.image.toRect());
}

int PointPinBoard::heightForWidth(int width) const
{
    const PointPinLayout::Picture layout = PointPinLayout::picture(width - 2 * padSide, _pixelSize);
    // A very narrow, tall picture could ask for more than a widget can be; the cap also keeps the
    // conversion to int in range. Rounding up keeps the last partial pixel row.
    const double box = std::min(layout.box.height(), double(QWIDGETSIZE_MAX - padTop - padBottom));
    return padTop + int(std::ceil(box)) + padBottom;
}

QSize PointPinBoard::sizeHint() const { return QSize(400, heightForWidth(400)); }

void PointPinBoard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The box follows the width: a scrolling column does not ask a widget
    // for its height at a width, so the height is asked for here.
    const int wanted = heightForWidth(width());
    // Setting the minimum height can lead to another resize, so it is set just when it changes.
    if (minimumHeight() != wanted)
        setMinimumHeight(wanted);
    for (PointPin *pin : _pins)
        place(pin);
    // The old image was made for the old size. It has to be cleared before fetch(), which returns
    // at once while an image is held.
    _image = QImage();
    fetch();
}

// Can be called at any time: it does nothing once the image is there or while the board has no
// room for one. A null image from the cache leaves the grey area until coverReady leads here
// again.
void PointPinBoard::fetch()
{
    const QRectF shown = shownRect();
    if (!_image.isNull() || shown.isEmpty())
        return;
    // The size is asked for in device pixels, so at a ratio of 2 a 400 x 300 area needs an 800 x
    // 600 image.
    const QSize size = (shown.size() * devicePixelRatioF()).toSize();
    if (size.isEmpty())
        return;
    // The file's modification time is part of the request, so a file changed in place is asked for
    // under another version.
    const QString version =
        _builtIn ? QString() : QString::number(QFileInfo(_picture).lastModified().toMSecsSinceEpoch());
    QImage image = _covers.cover(_picture, version, size);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(devicePixelRatioF());
    _image = image;
    update(shown.toAlignedRect());
}

void PointPinBoard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const PointPinLayout::Picture layout = PointPinLayout::picture(width() - 2 * padSide, _pixelSize);
    const QRectF box = layout.box.translated(padSide, padTop);
    // The white shows round a picture smaller than its box. The pins are child widgets and are
    // painted after this, on top.
    painter.fillRect(box, Qt::white);
    const QRectF shown = shownRect();
    if (_image.isNull())
        painter.fillRect(shown, QColor(0xEE, 0xEF, 0xF2));
    else
        painter.drawImage(shown, _image);
    painter.setPen(QPen(QColor(0xD8, 0xD8, 0xD8), 1));
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---------------------------------------------------------------- page

ExecPointQuestionsPage::ExecPointQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent)
    : AbstractExecQuestionPage(logic, model, parent), _covers(new BookCoverCache(64ll * 1024 * 1024, this))
{
    const QString found = QuestionPicture::existing(model, question(), question().imageFileName);
    const QString id = question().questionId.value_or(QString());
    // A size map may be absent, or present without this question; both count as not sized.
    const bool sized = model.pinQuestionImageSizeMap && model.pinQuestionImageSizeMap->contains(id);
    // Without its picture (or its size) the question shows the built-in
    // picture at that picture's own proportions, with the pins placed on it.
    const bool builtIn = found.isEmpty() || !sized;
    QSizeF pixels = sized ? model.pinQuestionImageSizeMap->value(id) : QSizeF();
    if (builtIn) {
        const QSize own = QImageReader(QuestionPicture::builtIn()).size();
        // Replaces a size from the map too, since that one belongs to the question's own picture.
        // If the built-in picture's size cannot be read, 4 : 3 is used.
        pixels = own.isValid() && !own.isEmpty() ? QSizeF(own) : QSizeF(400, 300);
    }

    auto *area = new QWidget;
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _picture = new PointPinBoard(builtIn ? QuestionPicture::builtIn() : found, builtIn, pixels, *_covers);
    column->addWidget(_picture);
    const std::vector<Answer> answers = question().answers.value_or(std::vector<Answer>{});
    for (size_t i = 0; i < answers.size(); ++i) {
        const QString label = PointPinLayout::label(int(i));
        const QString title = answers[i].title.value_or(QString());
        PointPin *pin = _picture->addPin(label, title, answers[i].x, answers[i].y);
        // Captured by value, so each pin keeps its own index after the loop has moved on.
        const int at = int(i);
        connect(pin, &QAbstractButton::clicked, this, [this, at] { toggle(at); });

        auto *row = new QFrame;
        row->setObjectName(QStringLiteral("pointCaptionRow"));
        row->setStyleSheet(QStringLiteral("#pointCaptionRow{background:white;border:1px solid #D8D8D8;"
                                          "border-radius:8px;}"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 4, 12, 4);
        line->setSpacing(12);
        auto *mark = new PinMark(label);
        line->addWidget(mark);
        auto *text = new QLabel(title);
        // A title that contains markup is shown as typed.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color:black;font-size:17px;border:none;background:transparent;"));
        line->addWidget(text, 1);
        column->addWidget(row);
        _marks.push_back(mark);
    }
    // The path is ignored, because fetch() asks for the board's own picture and returns early once
    // it has it. With the board as context, the connection ends when the board is destroyed.
    connect(_covers, &BookCoverCache::coverReady, _picture, [this](const QString &) { _picture->fetch(); });
    setAnswerArea(area);
    // Shows the picks already in the state, so a page built again for an answered question looks
    // as it was left.
    refresh();
}

ExecPointQuestionsPage::~ExecPointQuestionsPage() = default;

const std::vector<PointPin *> &ExecPointQuestionsPage::pins() const { return _picture->pins(); }

void ExecPointQuestionsPage::toggle(int pin)
{
    auto selection = std::dynamic_pointer_cast<SelectionResult>(state());
    // The two branches make this a temporary copy, which the reference keeps alive to the end of
    // the method.
    const std::vector<Answer> &answers = question().answers ? *question().answers : std::vector<Answer>{};
    if (!selection || pin < 0 || pin >= int(answers.size()))
        return;
    const QString id = answers[size_t(pin)].id;
    // An id not in the state counts as not picked, so the first tap stores true and the second
    // stores false; the entry is not removed. Answers sharing an id would be picked together.
    selection->resluts.insert(id, !selection->resluts.value(id, false));
    refresh();
}

// Without a selection state every pin is shown unpicked. Just the pins whose state differs are
// changed and placed again.
void ExecPointQuestionsPage::refresh()
{
    auto selection = std::dynamic_pointer_cast<SelectionResult>(state());
    const std::vector<Answer> &answers = question().answers ? *question().answers : std::vector<Answer>{};
    const std::vector<PointPin *> &shown = _picture->pins();
    for (size_t i = 0; i < shown.size() && i < answers.size(); ++i) {
        const bool picked = selection && selection->resluts.value(answers[i].id, false);
        if (shown[i]->picked() != picked) {
            shown[i]->setPicked(picked);
            _picture->place(shown[i]);
        }
        // The cast holds because the constructor fills _marks with PinMark objects, one for each
        // pin.
        static_cast<PinMark *>(_marks[i])->setPicked(picked);
    }
}
