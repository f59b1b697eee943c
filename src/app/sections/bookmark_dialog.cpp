/*
 * Edits a section's bookmark in a form and writes the result back only on Save. The working state
 * is isBookmarked_ and color_, while the label text lives in its text field. setBookmarked() and
 * chooseColor() change that state and then call refresh(), which brings the controls in line with
 * it. open() shows the dialog through a navigator, waits for it to close and turns the result code
 * into the section or a null pointer.
 */
#include "app/sections/bookmark_dialog.h"

#include "app/kit/controls/colour_circle.h"
#include "l10n/app_localizations.h"
#include "books/sections.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

const QStringList BookmarkDialog::colorList{QStringLiteral("blue"), QStringLiteral("red"), QStringLiteral("green"),
                                            QStringLiteral("orange"), QStringLiteral("purple")};

BookmarkDialog::BookmarkDialog(SectionsPtr section, QWidget *parent)
    : BaseDialog(712, 746, QColor(systemGrey), true, parent), section_(std::move(section))
{
    // A stored name is taken as it is, even one outside colorList. In that case markedColor()
    // answers an empty string, and Save writes the same name back unless a circle is clicked
    // first.
    color_ = section_->bookMarkColor.value_or(QStringLiteral("blue"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    cancel_ = new QPushButton(tr("Cancel"));
    save_ = new QPushButton(tr("Save"));
    for (QPushButton *b : {cancel_, save_}) {
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("color: #007AFF; font-size: 17px; padding: 6px 8px;"));
    }
    column->addWidget(dialogTitleBar(cancel_, new QLabel(tr("Edit Bookmark")), save_));
    column->addWidget(dialogTitleLine());

    auto *fields = new QWidget;
    fields->setMaximumWidth(576);
    auto *form = new QVBoxLayout(fields);
    form->setContentsMargins(16, 32, 16, 0);
    form->setSpacing(8);

    auto *toggleRow = new QWidget;
    toggleRow->setFixedHeight(44);
    toggleRow->setStyleSheet(QStringLiteral("background: white; border-radius: 8px;"));
    auto *toggle = new QHBoxLayout(toggleRow);
    toggle->setContentsMargins(16, 0, 16, 0);
    auto *toggleLabel = new QLabel(tr("Bookmark"));
    toggleLabel->setStyleSheet(QStringLiteral("font-size: 17px;"));
    toggle->addWidget(toggleLabel, 1);
    switch_ = new QCheckBox;
    switch_->setAccessibleName(tr("Bookmark"));
    // Starts checked to match the initial isBookmarked_, whether or not the section has a bookmark
    // yet. Saving at once on a section without one gives it a blue bookmark.
    switch_->setChecked(true);
    switch_->setStyleSheet(QStringLiteral(
        "QCheckBox::indicator { width: 44px; height: 24px; border-radius: 12px; background: #E5E5EA; }"
        "QCheckBox::indicator:checked { background: #34C759; }"));
    toggle->addWidget(switch_);
    form->addWidget(toggleRow);

    auto *caption = new QLabel(tr("Use custom Label name").toUpper());
    caption->setStyleSheet(QStringLiteral("color: #6D6D72; font-size: 13px; padding: 16px 16px 0 16px;"));
    form->addWidget(caption);
    label_ = new QPlainTextEdit(section_->bookMarkText.value_or(QString()));
    label_->setFixedHeight(104);
    label_->setAccessibleName(tr("Use custom Label name"));
    label_->setTabChangesFocus(true);
    label_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; border: none; border-radius: 8px;"
                                         " font-size: 17px; padding: 6px; }"));
    label_->moveCursor(QTextCursor::End);
    form->addWidget(label_);
    form->addSpacing(24);

    auto *circles = new QWidget;
    circles->setMaximumWidth(472);
    auto *row = new QHBoxLayout(circles);
    row->setContentsMargins(0, 0, 0, 0);
    for (const QString &name : colorList) {
        QToolButton *b = colourChoiceButton(name);
        connect(b, &QToolButton::clicked, this, [this, name] { chooseColor(name); });
        circles_.push_back(b);
        row->addWidget(b);
    }
    form->addWidget(circles, 0, Qt::AlignHCenter);
    form->addStretch(1);

    auto *centre = new QHBoxLayout;
    centre->addWidget(fields);
    column->addLayout(centre, 1);
    setContent(content);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &BookmarkDialog::save);
    // Connected after the setChecked(true) above, so building the form does not run
    // setBookmarked().
    connect(switch_, &QCheckBox::toggled, this, &BookmarkDialog::setBookmarked);
    refresh();
    label_->setFocus();
}

// Switching off drops the typed label at once, so switching on again starts with an empty field;
// the chosen colour is kept.
void BookmarkDialog::setBookmarked(bool on)
{
    if (!on)
        label_->clear();
    isBookmarked_ = on;
    refresh();
}

void BookmarkDialog::chooseColor(const QString &name)
{
    color_ = name;
    refresh();
}

QString BookmarkDialog::markedColor() const
{
    return colorList.contains(color_) ? color_ : QString();
}

void BookmarkDialog::refresh()
{
    {
        // When setBookmarked() is called from code, the box still shows the old state. Without the
        // blocker, setChecked() would emit toggled and run setBookmarked() a second time.
        const QSignalBlocker block(switch_);
        switch_->setChecked(isBookmarked_);
    }
    label_->setEnabled(isBookmarked_);
    showColourChoices(circles_, color_, 26, 0.5);
}

void BookmarkDialog::save()
{
    // Both fields are emptied first, so saving with the switch off removes the bookmark, and an
    // empty label is stored as no value instead of an empty text.
    section_->bookMarkColor.reset();
    section_->bookMarkText.reset();
    if (isBookmarked_) {
        section_->bookMarkColor = color_;
        const QString text = label_->toPlainText();
        if (!text.isEmpty())
            section_->bookMarkText = text;
    }
    accept();
}

QCoro::Task<SectionsPtr> BookmarkDialog::open(SectionsPtr section, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new BookmarkDialog(section);
    // The dialog edits the caller's own record, so only the result code is needed after the wait
    // and the dialog is not touched again.
    const int code = co_await nav->showDialog(dialog, dialog->routeOptions());
    co_return code == QDialog::Accepted ? section : SectionsPtr();
}
