/*
 * Shows results as a table in one grid layout over a white rounded box painted behind it.
 * setRows() does all the filling: it deletes the old widgets through clear() and builds the
 * header, divider and rows anew. Every widget put into the grid is also listed in _parts, which is
 * how clear() finds it. _buttons, _cells and _covers run parallel to _rows, so one row index fits
 * them all.
 */
#include "app/studio/results/question_result_list_box.h"

#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/studio/home/studio_icons.h"
#include "app/studio/home/studio_style.h"
#include "l10n/app_localizations.h"

#include <QBuffer>
#include <QFrame>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

constexpr int coverWidth = 52;
constexpr int coverHeight = 40;

QLabel *cell(const QString &text, QWidget *parent, bool header)
{
    auto *label = new QLabel(text, parent);
    label->setFont(StudioStyle::font(header ? 13 : 15, header ? QFont::Medium : QFont::Normal));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, header ? QColor(0x60, 0x64, 0x6C) : Qt::black);
    label->setPalette(palette);
    label->setWordWrap(true);
    label->setContentsMargins(0, 0, 5, 0);
    label->setMinimumWidth(0);
    // Ignored together with a minimum width of 0 keeps the text's length out of the column widths:
    // the stretch shares decide them, and long text wraps.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QFrame *line(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setFrameShape(QFrame::HLine);
    frame->setFixedHeight(1);
    frame->setStyleSheet(QStringLiteral("color: #E2E4E9; background: #E2E4E9;"));
    return frame;
}

} // namespace

QuestionResultListBox::QuestionResultListBox(bool exams,
                                             std::function<void(const QuestionResultsTabLogic::Row &)> onDownload,
                                             QWidget *parent)
    : QWidget(parent), _exams(exams), _onDownload(std::move(onDownload))
{
    setObjectName(exams ? QStringLiteral("examResultList") : QStringLiteral("questionnaireResultList"));
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(0, 4, 10, 4);
    _grid->setHorizontalSpacing(0);
    _grid->setVerticalSpacing(0);
    // Shares of the width: cover 2, name 3 (5 without the average),
    // revision 2, count 2, average 2, button 2.
    const std::vector<int> shares = exams ? std::vector<int>{2, 3, 2, 2, 2, 2} : std::vector<int>{2, 5, 2, 2, 2};
    // Both sets add up to 13, so in two lists of equal width the cover and button columns have the
    // same share, 2 of 13 at either end. The questionnaire name takes the 2 that exams give to the
    // average.
    for (int i = 0; i < int(shares.size()); ++i)
        _grid->setColumnStretch(i, shares[size_t(i)]);
    // Shows "No results" until the first real rows are set.
    setRows({}, QString());
}

// Deleting a widget also takes it out of the grid. The other lists point at the same widgets, so
// they have to be emptied in the same step. _rows is left alone, as setRows() replaces it next.
void QuestionResultListBox::clear()
{
    for (QWidget *part : _parts)
        delete part;
    _parts.clear();
    _buttons.clear();
    _cells.clear();
    _covers.clear();
    _empty = nullptr;
}

QImage QuestionResultListBox::coverImage(const QuestionResultsTabLogic::Row &row, const QSize &size)
{
    if (!row.coverBytes.isEmpty()) {
        // QBuffer needs an array it may write to, while the row is const; the copy has to outlive
        // the reader.
        QByteArray bytes = row.coverBytes;
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        QImage image = reader.read();
        // The picture is scaled to fill the size and then cut from the top left corner. For 52 by
        // 40, a 100 by 200 picture becomes 52 by 104 and keeps its top 40 lines; a 200 by 100 one
        // becomes 80 by 40 and keeps its left 52 columns. Bytes that cannot be decoded fall
        // through to the built-in cover.
        if (!image.isNull())
            return image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                .copy(QRect(QPoint(0, 0), size));
    }
    return BookCoverCache::decode(row.defaultCover, size);
}

void QuestionResultListBox::setRows(std::vector<QuestionResultsTabLogic::Row> rows, const QString &error)
{
    // Holds back painting while the table is half built. Both ways out of this method have to turn
    // it on again, the early return for an empty list included.
    setUpdatesEnabled(false);
    clear();
    _rows = std::move(rows);
    const int columns = _exams ? 6 : 5;
    if (_rows.empty()) {
        QString text = tr("No results");
        // The error is shown only here: when there are rows, it is not used.
        if (!error.isEmpty())
            text += QLatin1Char('\n') + error;
        _empty = cell(text, this, false);
        _empty->setObjectName(QStringLiteral("noResults"));
        _empty->setContentsMargins(20, 0, 0, 0);
        _empty->setMinimumHeight(48);
        _grid->addWidget(_empty, 0, 0, 1, columns);
        _parts.push_back(_empty);
        setUpdatesEnabled(true);
        return;
    }
    // The header row, 48 high, and a divider 10 short of both ends.
    QStringList heads{QString(), tr("Book Name"), tr("Revision number")};
    heads << (_exams ? tr("Total Examinee") : tr("Number of Respondents"));
    if (_exams)
        heads << tr("Average Point");
    heads << QString();
    // The number of heads has to match `columns`, 6 for exams and 5 otherwise; the empty first and
    // last ones stand over the cover and the button.
    for (int c = 0; c < heads.size(); ++c) {
        QLabel *head = cell(heads[c], this, true);
        head->setMinimumHeight(48);
        _grid->addWidget(head, 0, c);
        _parts.push_back(head);
    }
    QFrame *divider = line(this);
    divider->setContentsMargins(10, 0, 10, 0);
    _grid->addWidget(divider, 1, 0, 1, columns);
    _parts.push_back(divider);

    // Grid rows 0 and 1 hold the header and its divider. Each result after the first has a line in
    // a grid row of its own before it, so result i sits in 2 + 2i: three results take 2, 4 and 6,
    // with lines in 3 and 5.
    int gridRow = 2;
    const QSize coverSize(coverWidth, coverHeight);
    for (size_t i = 0; i < _rows.size(); ++i) {
        const QuestionResultsTabLogic::Row &r = _rows[i];
        if (i > 0) {
            // Between two rows, from the cover column's end.
            QFrame *between = line(this);
            _grid->addWidget(between, gridRow++, 1, 1, columns - 1);
            _parts.push_back(between);
        }
        auto *cover = new QLabel(this);
        const QImage image = coverImage(r, coverSize);
        _covers.push_back(image);
        QPixmap pixmap(coverSize);
        pixmap.fill(Qt::transparent);
        {
            // The block ends the painter before the pixmap is handed to the label, so the rounded
            // clipping is finished by then.
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(coverSize)), 2, 2);
            p.setClipPath(clip);
            p.drawImage(QPoint(0, 0), image);
        }
        cover->setPixmap(pixmap);
        cover->setContentsMargins(10, 0, 15, 0);
        cover->setFixedHeight(64);
        _grid->addWidget(cover, gridRow, 0);
        _parts.push_back(cover);
        QStringList texts{r.bookName, r.revision, r.count};
        if (_exams)
            texts << r.average;
        // Gets three labels, or four for exams, so back() below has one to style.
        std::vector<QLabel *> labels;
        for (int c = 0; c < texts.size(); ++c) {
            QLabel *label = cell(texts[c], this, false);
            _grid->addWidget(label, gridRow, c + 1);
            _parts.push_back(label);
            labels.push_back(label);
        }
        // The last figure has a thin line on its right.
        labels.back()->setStyleSheet(QStringLiteral("QLabel { border-right: 1px solid #D8DBE2; }"));
        _cells.push_back(labels);
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("downloadResultButton"));
        button->setAutoRaise(true);
        button->setIcon(QIcon(StudioIcons::tinted(QStringLiteral(":/icons/icon_button_export.png"), 24, StudioStyle::active)));
        button->setIconSize(QSize(24, 24));
        button->setToolTip(tr("Download Question Result"));
        button->setAccessibleName(button->toolTip() + QStringLiteral(": ") + r.bookName);
        button->setCursor(Qt::PointingHandCursor);
        // `r` refers into _rows, which the next setRows() replaces; the click handler therefore
        // keeps a row of its own.
        const QuestionResultsTabLogic::Row copy = r;
        connect(button, &QToolButton::clicked, this, [this, copy] {
            if (_onDownload)
                _onDownload(copy);
        });
        _grid->addWidget(button, gridRow, columns - 1, Qt::AlignCenter);
        _parts.push_back(button);
        _buttons.push_back(button);
        ++gridRow;
    }
    setUpdatesEnabled(true);
}

// `row` has to lie between 0 and rowCount() - 1, as the index is not checked. The texts come in
// the order name, revision, count and, for exams, average.
QStringList QuestionResultListBox::rowTexts(int row) const
{
    QStringList texts;
    for (QLabel *label : _cells[size_t(row)])
        texts << label->text();
    return texts;
}

// The same range holds here. The image is the one from before the corners were rounded.
QImage QuestionResultListBox::rowCover(int row) const { return _covers[size_t(row)]; }

void QuestionResultListBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xD8, 0xDB, 0xE2), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}
