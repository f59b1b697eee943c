/*
 * Edits one source folder of a job on the dialog's own copy of the entry. The constructor builds
 * the rows, fills the controls from the entry and then connects them, and from there each change
 * is written straight into the entry, which the caller reads once the dialog was accepted. The
 * folder comes from a chooser that is awaited, so the dialog may be closed before it answers. A
 * new folder or section ends in refresh(), which works out the folder row and the colours of the
 * section list from the entry.
 */
#include "app/aggregation/aggregation_tool_entry_dialog.h"

#include "app/aggregation/aggregation_look.h"
#include "base/async.h"
#include "books/sections.h"
#include "platform/file_picking.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFrame *line()
{
    auto *l = new QFrame;
    l->setFixedHeight(1);
    l->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
    return l;
}

// Draws a check box as a switch: the radius of 11 is half the height of 22, which rounds the ends.
// The label is a widget of its own, so the box gets the text as its accessible name.
QWidget *switchRow(const QString &label, QCheckBox *box)
{
    auto *row = new QWidget;
    row->setFixedHeight(44);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    auto *text = new QLabel(label);
    text->setStyleSheet(QStringLiteral("font-size: 17px;"));
    layout->addWidget(text, 1);
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 40px; height: 22px; border-radius: 11px; "
                                      "background: #D8D8D8; }"
                                      "QCheckBox::indicator:checked { background: #007CFF; }"));
    box->setCursor(Qt::PointingHandCursor);
    box->setAccessibleName(label);
    layout->addWidget(box);
    return row;
}

} // namespace

namespace {
// A row of the target section list: a light tint while it is under the
// pointer or the keyboard, its text in its own colour (blue for the chosen
// section), on one line of at most 300 with an ellipsis.
class SectionChoiceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // initStyleOption() fills in the item's text and font, and the option passed in is const,
        // so it works on a copy.
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        painter->save();
        const bool marked = o.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        painter->fillRect(o.rect, marked ? QColor(0xEE, 0xF3, 0xFB) : QColor(Qt::white));
        // refresh() stores the colour of each row under this role; a row without a valid one is
        // written in black.
        const QVariant colour = index.data(Qt::ForegroundRole);
        painter->setPen(colour.canConvert<QColor>() && colour.value<QColor>().isValid() ? colour.value<QColor>()
                                                                                       : QColor(Qt::black));
        painter->setFont(o.font);
        const QRect text = o.rect.adjusted(12, 0, -12, 0);
        // A row 324 wide leaves 324 - 24 = 300 for the text; in a wider row the text still gets no
        // more than 300.
        const int width = std::min(300, text.width());
        painter->drawText(QRect(text.left(), text.top(), width, text.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          o.fontMetrics.elidedText(o.text, Qt::ElideRight, width));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        // The 24 is the 12 on each side in paint(), and 324 is the text limit of 300 plus these. A
        // base width of 250 gives 274, one of 400 gives 324; the height is at least 32.
        return {std::min(base.width() + 24, 324), std::max(base.height(), 32)};
    }
};
} // namespace

AggregationToolEntryDialog::AggregationToolEntryDialog(SyncConfigEntry entry, BookPtr book, ChooseFolder chooseFolder,
                                                       QWidget *parent)
    : BaseDialog(540, 420, AggregationLook::dialogBackground(), true, parent), _entry(std::move(entry)),
      _book(std::move(book)), _chooseFolder(std::move(chooseFolder))
{
    // Settled here once, so that pickFolder() can call the chooser without a test; calling an
    // empty std::function would throw.
    if (!_chooseFolder)
        _chooseFolder = [] { return FilePicking::getDirectoryPath(); };
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _cancel = new QPushButton(tr("Cancel"));
    _save = new QPushButton(tr("Save"));
    for (QPushButton *b : {_cancel, _save}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
    }
    _cancel->setStyleSheet(QStringLiteral("font-size: 17px; color: black; padding: 6px;"));
    _save->setStyleSheet(QStringLiteral("font-size: 17px; color: #007CFF; padding: 6px;"));
    TitleBarLook look;
    look.barStyle = QStringLiteral("background: white;");
    const QString title = _entry.id ? tr("Edit folder") : tr("Add folder");
    column->addWidget(dialogTitleBar(_cancel, new QLabel(title), _save, look));
    column->addWidget(dialogTitleLine());

    auto *heading = new QLabel(tr("Source Folder").toUpper());
    heading->setFixedHeight(38);
    heading->setContentsMargins(16, 0, 16, 0);
    heading->setStyleSheet(QStringLiteral("font-size: 15px; color: #8E8E93;"));
    column->addWidget(heading);

    auto *folderBlock = new QWidget;
    folderBlock->setStyleSheet(QStringLiteral("background: white;"));
    auto *folderColumn = new QVBoxLayout(folderBlock);
    folderColumn->setContentsMargins(0, 0, 0, 0);
    folderColumn->setSpacing(0);
    // The path and its divider share one widget, so refresh() can hide both while no folder is
    // chosen.
    _folderRow = new QWidget;
    auto *folderLayout = new QVBoxLayout(_folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(0);
    auto *pathRow = new QHBoxLayout;
    pathRow->setContentsMargins(16, 6, 16, 6);
    auto *folderButton = new QPushButton;
    folderButton->setFlat(true);
    folderButton->setIcon(QIcon(QStringLiteral(":/icons/folder.svg")));
    folderButton->setIconSize(QSize(28, 28));
    folderButton->setAccessibleName(tr("Select"));
    folderButton->setCursor(Qt::PointingHandCursor);
    pathRow->addWidget(folderButton);
    _folderPath = new QLabel;
    _folderPath->setStyleSheet(QStringLiteral("font-size: 15px;"));
    // The tool's text: shown as it is, never as markup.
    _folderPath->setTextFormat(Qt::PlainText);
    _folderPath->setMinimumWidth(0);
    // The label takes the width that is left, whatever its text asks for, so a long path cannot
    // widen the dialog.
    _folderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pathRow->addWidget(_folderPath, 1);
    folderLayout->addLayout(pathRow);
    folderLayout->addWidget(line());
    folderColumn->addWidget(_folderRow);
    _select = new QPushButton(tr("Select"));
    _select->setFlat(true);
    _select->setFixedHeight(44);
    _select->setCursor(Qt::PointingHandCursor);
    _select->setStyleSheet(QStringLiteral("font-size: 18px; color: #007CFF; text-align: left; padding-left: 16px;"));
    folderColumn->addWidget(_select);
    column->addWidget(folderBlock);

    column->addWidget(line());
    auto *band = new QWidget;
    band->setFixedHeight(35);
    column->addWidget(band);
    column->addWidget(line());

    auto *options = new QWidget;
    options->setStyleSheet(QStringLiteral("background: white;"));
    auto *optionColumn = new QVBoxLayout(options);
    optionColumn->setContentsMargins(0, 0, 0, 0);
    optionColumn->setSpacing(0);
    auto *sectionRow = new QWidget;
    sectionRow->setFixedHeight(44);
    auto *sectionLayout = new QHBoxLayout(sectionRow);
    sectionLayout->setContentsMargins(16, 0, 16, 0);
    auto *sectionLabel = new QLabel(tr("Target Section"));
    sectionLabel->setStyleSheet(QStringLiteral("font-size: 17px;"));
    sectionLayout->addWidget(sectionLabel, 1);
    _sections = new QComboBox;
    _sections->setAccessibleName(tr("Target Section"));
    _sections->setMaximumWidth(300);
    _sections->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _sections->setMinimumContentsLength(12);
    // The list's rows are drawn here: the style's selection fill under the
    // chosen row, whose text is blue, hid that text.
    _sections->setItemDelegate(new SectionChoiceDelegate(_sections));
    // The empty value stands for no section and matches an entry whose targetSectionUUID is not
    // set. A section without an id carries it too; choosing that one moves the box back to this
    // row, the first that findData() meets.
    _sections->addItem(tr("Not Specified"), QString());
    if (_book && _book->sections)
        for (const SectionsPtr &s : *_book->sections)
            _sections->addItem(s->title.value_or(QString()), s->id.value_or(QString()));
    sectionLayout->addWidget(_sections);
    optionColumn->addWidget(sectionRow);
    optionColumn->addWidget(line());
    _subfolders = new QCheckBox;
    optionColumn->addWidget(switchRow(tr("Include subfolders"), _subfolders));
    optionColumn->addWidget(line());
    _deletion = new QCheckBox;
    optionColumn->addWidget(switchRow(tr("Allow deletion"), _deletion));
    column->addWidget(options);
    column->addStretch(1);
    setContent(content);

    // The controls are filled before their signals are connected, so loading the entry does not
    // write back into it.
    _subfolders->setChecked(_entry.isSubfoldersIncluded);
    _deletion->setChecked(_entry.isDeleteAllowed);
    // findData() gives -1 for a section the book does not have; the box then shows row 0.
    const int current = _sections->findData(_entry.targetSectionUUID.value_or(QString()));
    _sections->setCurrentIndex(current < 0 ? 0 : current);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_save, &QPushButton::clicked, this, [this] {
        if (_entry.sourceFolder.isEmpty())
            reject();
        else
            accept();
    });
    auto pick = [this] { fireAndForget(pickFolder()); };
    connect(_select, &QPushButton::clicked, this, pick);
    connect(folderButton, &QPushButton::clicked, this, pick);
    // activated comes from the user's choice, not from setCurrentIndex(), so chooseSection() can
    // move the box without being called again.
    connect(_sections, &QComboBox::activated, this,
            [this](int index) { chooseSection(_sections->itemData(index).toString()); });
    // toggled also comes from setChecked(), which is how setSubfoldersIncluded() and
    // setDeleteAllowed() reach the entry.
    connect(_subfolders, &QCheckBox::toggled, this, [this](bool on) { _entry.isSubfoldersIncluded = on; });
    connect(_deletion, &QCheckBox::toggled, this, [this](bool on) { _entry.isDeleteAllowed = on; });
    refresh();
}

// Keeps two fields in step: isSubSection is true just when the id is not empty. Choosing no
// section stores an empty string, not an unset value.
void AggregationToolEntryDialog::chooseSection(const QString &sectionId)
{
    _entry.targetSectionUUID = sectionId;
    _entry.isSubSection = !sectionId.isEmpty();
    const int index = _sections->findData(sectionId);
    // After a user's choice the box already stands on the row; a call from code still has to move
    // it.
    if (index >= 0 && _sections->currentIndex() != index)
        _sections->setCurrentIndex(index);
    refresh();
}

void AggregationToolEntryDialog::setSubfoldersIncluded(bool on) { _subfolders->setChecked(on); }

void AggregationToolEntryDialog::setDeleteAllowed(bool on) { _deletion->setChecked(on); }

QCoro::Task<> AggregationToolEntryDialog::pickFolder()
{
    QPointer<AggregationToolEntryDialog> self(this);
    // The copy lives in the coroutine's frame. The chooser may be a coroutine lambda, whose
    // captures must last until it has ended, even when the dialog is deleted meanwhile.
    const ChooseFolder choose = _chooseFolder;
    const std::optional<QString> folder = co_await choose();
    // self comes first, as the dialog may have been deleted during the wait. No answer or an empty
    // path keeps the folder chosen before.
    if (!self || !folder || folder->isEmpty())
        co_return;
    _entry.sourceFolder = *folder;
    refresh();
}

void AggregationToolEntryDialog::refresh()
{
    _folderRow->setVisible(!_entry.sourceFolder.isEmpty());
    const QFontMetrics metrics(_folderPath->font());
    // Cut in the middle, so that the start of the path and its last folder both stay readable; the
    // tool tip has the path whole.
    _folderPath->setText(metrics.elidedText(_entry.sourceFolder, Qt::ElideMiddle, 420));
    _folderPath->setToolTip(_entry.sourceFolder);
    // The chosen section in blue, the others in black.
    const QString current = _entry.targetSectionUUID.value_or(QString());
    // Goes over the whole list, since the row that was blue before has to turn black again.
    // SectionChoiceDelegate reads the colour from this role.
    for (int i = 0; i < _sections->count(); ++i)
        _sections->setItemData(i, _sections->itemData(i).toString() == current ? AggregationLook::blue()
                                                                                : QColor(Qt::black),
                               Qt::ForegroundRole);
}
