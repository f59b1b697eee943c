/*
 * Edits one section in a dialog with two panes: the main one holds the title fields and either
 * file rows or a link, the other renames a file. The edited data lives in SectionDialogState. Text
 * fields write straight into it, buttons and row actions call its methods, and its changed signal
 * runs redraw, which copies the state back into the widgets and switches the pane. The file list
 * maps its rows to the state's through indices taken at each redraw. Done runs save, which awaits
 * the state, puts the resulting sections into a shared vector and closes the dialog, and open
 * returns that vector.
 */
#include "app/sections/section_dialog.h"

#include "app/sections/section_dialog_state.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/kit/controls/control_icon.h"
#include "l10n/app_localizations.h"
#include "books/attachments.h"
#include "books/file.h"
#include "base/async.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

// The shown file rows of the dialog's state, one list entry each.
class SectionFileRows : public QAbstractListModel {
public:
    explicit SectionFileRows(SectionDialogState *state, QObject *parent) : QAbstractListModel(parent), state_(state)
    {
        shown_ = state_->shownRows();
    }

    // The snapshot is replaced between the two reset calls, so the view does not see a row count
    // that disagrees with it. A reset also makes the view forget its current row.
    void reload()
    {
        beginResetModel();
        shown_ = state_->shownRows();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(shown_.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const FileListObject *row = at(index);
        if (!row)
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return row->title.value_or(QString());
        return {};
    }
    // Checks the row against the snapshot and then the stored index against the state, because
    // files may shrink before reload has run. The pointer leads into the state's vector: use it at
    // once and do not hold it across a change to the rows.
    const FileListObject *at(const QModelIndex &index) const
    {
        if (!index.isValid() || index.row() >= int(shown_.size()))
            return nullptr;
        const int i = shown_[size_t(index.row())];
        return i < int(state_->files.size()) ? &state_->files[size_t(i)] : nullptr;
    }
    // The index into the state's rows.
    int stateRow(const QModelIndex &index) const
    {
        // With shown_ holding 0 and 2, the second list row yields 2; an index outside the list
        // yields -1. Callers must pass this number, not the list row, to the state's methods.
        return index.isValid() && index.row() < int(shown_.size()) ? shown_[size_t(index.row())] : -1;
    }

private:
    SectionDialogState *state_;
    // Indices into state_->files in display order, valid for the state as it was at the last
    // reload.
    std::vector<int> shown_;
};

namespace {
constexpr int previewSize = 40;
const QColor dividerGrey(0xDD, 0xDD, 0xDD);

// The picture of a row: a picked file from where it was picked, a kept one
// from the book folder tree.
QPixmap rowPicture(TileThumbnails *thumbnails, const FileListObject &row, const QSize &size)
{
    // A null pixmap means there is nothing to draw, and both callers test for it.
    const FilePtr &file = row.attachment->file;
    if (!file)
        return {};
    if (row.state == FileListObject::added)
        return thumbnails->pictureAt(row.sourcePath, file->attachmentType.value_or(QString()), size);
    return thumbnails->picture(file, size);
}

// Lays a row out from both ends: delete icon and preview from the left, arrow from the right, and
// the texts share what remains. Clicks are not handled here; the dialog's eventFilter works them
// out from the same rectangles.
class FileRowDelegate : public QStyledItemDelegate {
public:
    FileRowDelegate(SectionFileRows *rows, TileThumbnails *thumbnails, QObject *parent)
        : QStyledItemDelegate(parent), rows_(rows), thumbnails_(thumbnails)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), SectionDialog::rowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A row whose state entry is already gone stays unpainted until the next reload.
        const FileListObject *row = rows_->at(index);
        if (!row)
            return;
        const QRect r = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(r, (option.state & QStyle::State_HasFocus) ? QColor(0xEE, 0xF3, 0xFF) : QColor(Qt::white));
        // Handed to controlIcon with the size, so that icons can be rendered for the screen's
        // pixel density.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Must stay the rectangle that eventFilter tests, or the icon and its click area drift
        // apart.
        const QRect del = SectionDialog::deleteIconRect(r);
        painter->drawPixmap(del, controlIcon(QStringLiteral(":/icons/delete.svg"), del.width(), QColor(0xE5, 0x39, 0x35), dpr));
        const QRect preview(del.right() + 12, r.top() + (r.height() - previewSize) / 2, previewSize, previewSize);
        const QPixmap picture = rowPicture(thumbnails_, *row, preview.size());
        // Without a picture the square stays blank; the texts are placed from the square, so they
        // do not shift when one arrives.
        if (!picture.isNull()) {
            // The picture keeps its proportions and is centred in the square: an 80 by 40 picture
            // becomes 40 by 20 and is drawn 10 pixels down.
            const QPixmap fitted = picture.scaled(preview.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter->drawPixmap(preview.topLeft() + QPoint((previewSize - fitted.width()) / 2, (previewSize - fitted.height()) / 2),
                                fitted);
        }
        const QRect arrow(r.right() - 32, r.top() + (r.height() - 20) / 2, 20, 20);
        painter->drawPixmap(arrow, controlIcon(QStringLiteral(":/icons/chevron_right.svg"), 20, QColor(0xC7, 0xC7, 0xCC), dpr));
        const int textLeft = preview.right() + 12;
        // The clamp keeps the shared text width from going negative when the row is too narrow for
        // the icons.
        const int textWidth = std::max(0, arrow.left() - 8 - textLeft);
        // The file name gets two fifths and the title the rest less a gap of 8: of 300 pixels, 120
        // go to the name and 172 to the title.
        const int nameWidth = textWidth * 2 / 5;
        QFont font = option.font;
        font.setPixelSize(16);
        painter->setFont(font);
        const QFontMetrics metrics(font);
        painter->setPen(Qt::black);
        const QRect titleRect(textLeft, r.top(), textWidth - nameWidth - 8, r.height());
        painter->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                          metrics.elidedText(row->title.value_or(QString()), Qt::ElideRight, titleRect.width()));
        painter->setPen(QColor(0x8E, 0x8E, 0x93));
        const QRect nameRect(textLeft + textWidth - nameWidth, r.top(), nameWidth, r.height());
        painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignRight,
                          metrics.elidedText(row->fileName.value_or(QString()), Qt::ElideRight, nameRect.width()));
        painter->setPen(dividerGrey);
        painter->drawLine(r.left() + 16, r.bottom(), r.right(), r.bottom());
        painter->restore();
    }

private:
    SectionFileRows *rows_;
    TileThumbnails *thumbnails_;
};

// An empty named slot. The base class wants its four pane widgets before this dialog's members
// exist, so the constructor passes these and later adds the real content to their layouts.
QWidget *holder(const QString &name)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return w;
}

QPushButton *barButton(const QString &text, const QString &name)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: #007AFF; font-size: 17px; padding: 6px 8px; border: none; }"));
    return b;
}

QWidget *titleBar(QPushButton *left, QLabel *middle, QPushButton *right)
{
    // A long title gives way to the buttons rather than widening the bar.
    middle->setMinimumWidth(0);
    middle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    TitleBarLook look;
    look.margins = QMargins(8, 0, 8, 0);
    return dialogTitleBar(left, middle, right, look);
}

QLabel *groupHeading(const QString &text)
{
    auto *label = new QLabel(text);
    label->setContentsMargins(16, 22, 16, 6);
    label->setStyleSheet(QStringLiteral("color: #6D6D72; font-size: 13px;"));
    return label;
}

QWidget *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
    return line;
}

QWidget *whiteGroup()
{
    auto *group = new QWidget;
    // A plain QWidget does not paint its palette's window colour unless this is set.
    group->setAutoFillBackground(true);
    QPalette pal = group->palette();
    pal.setColor(QPalette::Window, Qt::white);
    group->setPalette(pal);
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return group;
}

// A single-line field without border that shows its hint while empty.
QLineEdit *textField(const QString &hint)
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    field->setFrame(false);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; font-size: 16px; }"));
    return field;
}

QWidget *fieldRow(const QString &label, QLineEdit *field)
{
    auto *row = new QWidget;
    row->setMinimumHeight(48);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    auto *name = new QLabel(label);
    name->setStyleSheet(QStringLiteral("font-size: 16px;"));
    // The shared minimum keeps the fields of stacked rows aligned while their labels fit in 110
    // pixels.
    name->setMinimumWidth(110);
    name->setBuddy(field);
    layout->addWidget(name);
    layout->addWidget(field, 1);
    return row;
}

// QLineEdit::setText moves the cursor to the end and clears the undo history even for equal text.
// Since redraw passes through here on each state change, the comparison is what keeps the caret in
// place while the user edits.
void setText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}
} // namespace

// Where the delete icon sits in a row, used for painting and for hit testing. In a row 48 high
// starting at 0, 0 it covers x 14 to 37 and y 12 to 35.
QRect SectionDialog::deleteIconRect(const QRect &row)
{
    return QRect(row.left() + 14, row.top() + (row.height() - 24) / 2, 24, 24);
}

SectionDialog::SectionDialog(SectionsPtr section, QWidget *parent)
    : SwitchBaseDialog(holder(QStringLiteral("sectionTitleBefore")), holder(QStringLiteral("sectionTitleAfter")),
                       holder(QStringLiteral("sectionContentBefore")), holder(QStringLiteral("sectionContentAfter")),
                       nullptr, parent),
      state_(new SectionDialogState(std::move(section), this)),
      result_(std::make_shared<std::vector<SectionsPtr>>())
{
    setObjectName(QStringLiteral("sectionDialog"));
    // Comes before the panes are built because the row delegate takes this pointer. The callback
    // repaints whatever may show a thumbnail, and it tests both widgets since neither has been
    // built at this point.
    thumbnails_ = new TileThumbnails([this] {
        if (list_)
            list_->viewport()->update();
        if (renamePreview_)
            drawRenamePreview();
    }, this);
    // Finds a slot by its object name, so the names below must match those given to the base
    // constructor; content for an unknown name would not be added.
    auto fill = [this](const char *name, QWidget *content) {
        if (auto *slot = findChild<QWidget *>(QString::fromLatin1(name)))
            slot->layout()->addWidget(content);
    };
    fill("sectionTitleBefore", buildMainTitle());
    fill("sectionContentBefore", buildMainContent());
    fill("sectionTitleAfter", buildRenameTitle());
    fill("sectionContentAfter", buildRenameContent());
    // Enter belongs to the fields (Done); no button is pressed by it.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Connected and first run after the four parts are built, because redraw touches widgets of
    // both panes.
    connect(state_, &SectionDialogState::changed, this, &SectionDialog::redraw);
    redraw();
    // Focus starts where typing is expected: the link for a web section, otherwise the title, or
    // the Add button when the title fields are hidden.
    if (state_->kind() == SectionDialogState::Kind::web)
        url_->setFocus();
    else if (state_->showsTitleFields())
        title_->setFocus();
    else
        add_->setFocus();
}

SectionDialog::~SectionDialog() = default;

QWidget *SectionDialog::buildMainTitle()
{
    cancel_ = barButton(tr("Cancel"), QStringLiteral("cancelButton"));
    done_ = barButton(tr("Done"), QStringLiteral("doneButton"));
    heading_ = new QLabel;
    connect(cancel_, &QPushButton::clicked, this, &SectionDialog::reject);
    // A slot cannot await, so the coroutine is started detached; save itself copes with the dialog
    // going away meanwhile.
    connect(done_, &QPushButton::clicked, this, [this] { fireAndForget(save()); });
    return titleBar(cancel_, heading_, done_);
}

QWidget *SectionDialog::buildMainContent()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("sectionMainPage"));
    // The id selector confines the background to the page; a bare rule would also apply to the
    // widgets inside it.
    page->setStyleSheet(QStringLiteral("#sectionMainPage { background: #F5F6F9; }"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);

    column->addWidget(groupHeading(tr("SECTION TITLE")));
    auto *titleGroup = whiteGroup();
    switchRow_ = new QWidget;
    switchRow_->setMinimumHeight(48);
    auto *switchLayout = new QHBoxLayout(switchRow_);
    switchLayout->setContentsMargins(16, 0, 16, 0);
    auto *switchLabel = new QLabel(tr("Put all file in one section"));
    switchLabel->setStyleSheet(QStringLiteral("font-size: 16px;"));
    switchLabel->setWordWrap(true);
    allInOne_ = new QCheckBox;
    allInOne_->setAccessibleName(switchLabel->text());
    switchLayout->addWidget(switchLabel, 1);
    switchLayout->addWidget(allInOne_);
    // redraw sets this box from the state, which fires the signal too. The comparison ends that
    // round trip, so setAllInOne runs for the user's clicks and not for the echo.
    connect(allInOne_, &QCheckBox::toggled, this, [this](bool on) {
        if (state_->allInOne != on)
            state_->setAllInOne(on);
    });
    titleGroup->layout()->addWidget(switchRow_);
    switchDivider_ = divider();
    titleGroup->layout()->addWidget(switchDivider_);
    titleRows_ = new QWidget;
    auto *titleColumn = new QVBoxLayout(titleRows_);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    title_ = textField(tr("Title"));
    description_ = textField(tr("Description"));
    titleColumn->addWidget(fieldRow(tr("Title"), title_));
    titleColumn->addWidget(divider());
    titleColumn->addWidget(fieldRow(tr("Description"), description_));
    titleGroup->layout()->addWidget(titleRows_);
    column->addWidget(titleGroup);
    // Plain assignments that emit nothing, so typing does not set off a redraw for each character.
    connect(title_, &QLineEdit::textChanged, this, [this](const QString &t) { state_->title = t; });
    connect(description_, &QLineEdit::textChanged, this, [this](const QString &t) { state_->description = t; });

    column->addWidget(groupHeading(tr("SECTION CONTENT")));
    filesGroup_ = whiteGroup();
    rows_ = new SectionFileRows(state_, this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("sectionFileList"));
    list_->setModel(rows_);
    list_->setItemDelegate(new FileRowDelegate(rows_, thumbnails_, list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // The list does not scroll by itself: redraw makes it as tall as its rows, and the surrounding
    // scroll area moves the whole page.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setAccessibleName(tr("SECTION CONTENT"));
    // Two filters are needed because mouse events are delivered to the viewport and key events to
    // the list.
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    filesGroup_->layout()->addWidget(list_);
    add_ = new QPushButton(tr("Add") + QStringLiteral("…"));
    add_->setObjectName(QStringLiteral("addButton"));
    add_->setFlat(true);
    add_->setCursor(Qt::PointingHandCursor);
    add_->setMinimumHeight(48);
    add_->setStyleSheet(QStringLiteral("QPushButton { color: #007AFF; font-size: 16px; text-align: left; padding-left: 16px;"
                                       " border: none; }"));
    connect(add_, &QPushButton::clicked, this, [this] { fireAndForget(state_->addFile()); });
    filesGroup_->layout()->addWidget(add_);
    column->addWidget(filesGroup_);

    urlGroup_ = whiteGroup();
    url_ = textField(tr("Enter URL"));
    url_->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    urlGroup_->layout()->addWidget(fieldRow(QStringLiteral("URL"), url_));
    column->addWidget(urlGroup_);
    connect(url_, &QLineEdit::textChanged, this, [this](const QString &t) { state_->url = t; });
    column->addStretch(1);

    // Return in one of these fields does the same as Done.
    for (QLineEdit *field : {title_, description_, url_})
        connect(field, &QLineEdit::returnPressed, this, [this] { fireAndForget(save()); });

    scroll->setWidget(page);
    return scroll;
}

QWidget *SectionDialog::buildRenameTitle()
{
    back_ = barButton(tr("Back"), QStringLiteral("backButton"));
    renameDone_ = barButton(tr("Done"), QStringLiteral("renameDoneButton"));
    connect(back_, &QPushButton::clicked, this, [this] { state_->backFromRename(); });
    connect(renameDone_, &QPushButton::clicked, this, [this] { state_->finishRename(); });
    return titleBar(back_, new QLabel(tr("Rename File")), renameDone_);
}

QWidget *SectionDialog::buildRenameContent()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(0);
    auto *group = whiteGroup();
    auto *line = new QWidget;
    line->setMinimumHeight(72);
    auto *lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(16, 8, 16, 8);
    renamePreview_ = new QLabel;
    renamePreview_->setFixedSize(56, 56);
    renamePreview_->setAlignment(Qt::AlignCenter);
    renameName_ = new QLabel;
    renameName_->setStyleSheet(QStringLiteral("font-size: 16px;"));
    // Ignoring the label's size hint lets a long file name be cut off rather than widen the
    // dialog.
    renameName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    renameSize_ = new QLabel;
    renameSize_->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 14px;"));
    lineLayout->addWidget(renamePreview_);
    lineLayout->addSpacing(8);
    lineLayout->addWidget(renameName_, 1);
    lineLayout->addWidget(renameSize_);
    group->layout()->addWidget(line);
    group->layout()->addWidget(divider());
    rename_ = textField(tr("Title"));
    group->layout()->addWidget(fieldRow(tr("Title"), rename_));
    column->addWidget(group);
    column->addStretch(1);
    connect(rename_, &QLineEdit::textChanged, this, [this](const QString &t) { state_->renameText = t; });
    // Return here finishes the rename, not the dialog; the main pane's fields are the ones wired
    // to save.
    connect(rename_, &QLineEdit::returnPressed, this, [this] { state_->finishRename(); });
    return page;
}

// Brings every widget into line with the state, whatever has changed, so a change in the state
// needs no update code of its own. It may run at any time after construction, so it must not
// disturb text or focus that is already right.
void SectionDialog::redraw()
{
    SectionDialogState &s = *state_;
    const bool web = s.kind() == SectionDialogState::Kind::web;
    heading_->setText(s.heading());
    switchRow_->setVisible(s.showsAllInOneSwitch());
    // The line separates the switch from the fields, so it shows when both are visible.
    switchDivider_->setVisible(s.showsAllInOneSwitch() && s.showsTitleFields());
    if (allInOne_->isChecked() != s.allInOne)
        allInOne_->setChecked(s.allInOne);
    titleRows_->setVisible(s.showsTitleFields());
    // When the text differs, textChanged writes the same value back into the state, which is
    // harmless because that emits nothing.
    setText(title_, s.title);
    setText(description_, s.description);
    setText(url_, s.url);
    filesGroup_->setVisible(!web);
    urlGroup_->setVisible(web);
    rows_->reload();
    // Must follow reload, as the height comes from the new row count: three rows give three times
    // rowHeight, and no rows give 0.
    list_->setFixedHeight(rows_->rowCount() * rowHeight);

    // The bound is checked because the remembered index could point past the end once rows have
    // been removed.
    if (s.renaming && *s.renaming < int(s.files.size())) {
        const FileListObject &row = s.files[size_t(*s.renaming)];
        renameName_->setText(row.fileName.value_or(QString()));
        renameSize_->setText(s.renamingSize());
        drawRenamePreview();
        if (!s.mainPane)
            setText(rename_, s.renameText);
    }
    // Has to be read before refresh, which is what switches the pane; afterwards the old and new
    // pane could not be told apart.
    const bool wasMain = currentPane() != QLatin1String("after");
    refresh(s.mainPane);
    // Focus moves on an actual switch alone. Doing it on each redraw would pull the focus out of
    // the field being used.
    if (wasMain != s.mainPane) {
        if (s.mainPane)
            list_->setFocus();
        else
            rename_->setFocus();
    }
}

void SectionDialog::drawRenamePreview()
{
    const SectionDialogState &s = *state_;
    // Repeats redraw's check because the thumbnail callback also calls this, possibly when no file
    // is being renamed.
    if (!s.renaming || *s.renaming >= int(s.files.size()))
        return;
    const QPixmap picture = rowPicture(thumbnails_, s.files[size_t(*s.renaming)], QSize(56, 56));
    // An empty pixmap is set on purpose when there is no picture, to clear the one of the file
    // renamed before.
    renamePreview_->setPixmap(picture.isNull() ? QPixmap()
                                               : picture.scaled(56, 56, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Turns clicks and keys on the file list into state calls: the delete icon or Delete and Backspace
// remove a row, the rest of the row or Enter opens it for renaming. Events that hit no row go on
// to the base class.
bool SectionDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The event comes from the viewport, so its position is already in the coordinates that
        // indexAt and visualRect use.
        const QModelIndex index = list_->indexAt(mouse->position().toPoint());
        const int row = rows_->stateRow(index);
        if (row >= 0) {
            // The click area is 8 pixels larger than the icon on each side, 40 by 40 instead of 24
            // by 24. In a row starting at x 0 it spans 6 to 45, and a click at 46 opens the rename
            // pane.
            if (deleteIconRect(list_->visualRect(index)).adjusted(-8, -8, 8, 8).contains(mouse->position().toPoint()))
                state_->removeRow(row);
            else
                state_->startRename(row);
            return true;
        }
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The result is -1 when the list has no current row, as after a reload, and the keys then
        // pass through untouched.
        const int row = rows_->stateRow(list_->currentIndex());
        if (row >= 0 && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
            state_->removeRow(row);
            return true;
        }
        if (row >= 0 && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            state_->startRename(row);
            return true;
        }
    }
    return SwitchBaseDialog::eventFilter(watched, event);
}

// Cancel and QDialog's handling of Escape both lead here. In the rename pane the call just goes
// back, so closing from there takes a second one.
void SectionDialog::reject()
{
    if (!state_->mainPane) {
        state_->backFromRename();
        return;
    }
    // The state has the last word: when cancel returns false the dialog stays open.
    if (state_->cancel())
        SwitchBaseDialog::reject();
}

QCoro::Task<> SectionDialog::save()
{
    // Done and Return belong to the main pane, so a call during a rename does nothing.
    if (!state_->mainPane)
        co_return;
    // The dialog may be deleted while the state is saving. The guarded pointer is therefore tested
    // after the wait, before a member is touched; a missing result leaves the dialog open for
    // another try.
    QPointer<SectionDialog> self(this);
    std::optional<std::vector<SectionsPtr>> sections = co_await state_->save();
    if (!self || !sections)
        co_return;
    *result_ = std::move(*sections);
    // result_ is filled before this, because accepting ends the wait in open, which then reads the
    // vector.
    accept();
}

// Shows the dialog and waits for it to finish. A dismissed dialog returns an empty vector, so
// callers can treat emptiness as nothing to do.
QCoro::Task<std::vector<SectionsPtr>> SectionDialog::open(SectionsPtr section, QString defaultTitle,
                                                          Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new SectionDialog(std::move(section));
    // Set before the dialog is shown, so the title is in place by the time the user can press
    // Done.
    dialog->state().defaultTitle = std::move(defaultTitle);
    // Held here: the dialog itself is deleted once it has finished.
    const std::shared_ptr<std::vector<SectionsPtr>> result = dialog->result_;
    const int code = co_await nav->showDialog(dialog, dialog->routeOptions());
    // Decided by the exit code rather than by the vector, so sections are returned for an accepted
    // dialog alone.
    if (code != QDialog::Accepted)
        co_return std::vector<SectionsPtr>{};
    co_return *result;
}
