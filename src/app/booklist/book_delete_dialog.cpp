/*
 * Lists the titles of the books to delete and enables its delete button only while the typed text
 * equals the confirmation word. The field drives checkName(), which updates _canDelete and the
 * button; a click then emits confirmed() and closes with Accepted. ask() runs the dialog through
 * the navigator and turns that outcome into its answer. No book is deleted here.
 */
#include "app/booklist/book_delete_dialog.h"

#include "app/kit/navigator.h"
#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
// A null entry or a wrapper without a book gives an empty title, so the list still has one row per
// entry. The casts are unchecked and rely on isQuestionBook() telling the wrapper's real type.
QString titleOf(const BookWrapperPtr &entry)
{
    if (!entry)
        return {};
    if (entry->isQuestionBook()) {
        const auto &book = static_cast<const QuestionBookWrapper &>(*entry).book;
        return book ? book->title() : QString();
    }
    const auto &book = static_cast<const NormalBookWrapper &>(*entry).book;
    return book ? book->title() : QString();
}
} // namespace

QString BookDeleteDialog::confirmationWord() { return tr("Delete"); }

BookDeleteDialog::BookDeleteDialog(std::vector<BookWrapperPtr> books, QWidget *parent)
    : AlertDialogFrame(QCoreApplication::translate("BookDeleteDialog", "Delete Book"), parent), _books(std::move(books))
{
    setFixedWidth(308);
    titleLabel()->setAlignment(Qt::AlignCenter);

    auto *target = new QLabel(tr("Target Book(s):"));
    body()->addWidget(target);

    // One title a line, cut with an ellipsis; at most 102 high, then it
    // scrolls.
    _titles = new QListWidget;
    _titles->setObjectName(QStringLiteral("bookTitles"));
    _titles->setFrameShape(QFrame::NoFrame);
    _titles->setTextElideMode(Qt::ElideRight);
    _titles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _titles->setFocusPolicy(Qt::NoFocus);
    _titles->setSelectionMode(QAbstractItemView::NoSelection);
    _titles->setStyleSheet(QStringLiteral("QListWidget{background:transparent;}"));
    for (const BookWrapperPtr &entry : _books)
        _titles->addItem(titleOf(entry));
    const int rowHeight = _titles->fontMetrics().height() + 4;
    // With rows of 20, three books take 62 and five take 102; six would need 122 and scroll
    // instead. An empty list keeps the height of one row.
    _titles->setFixedHeight(std::min(102, std::max(rowHeight, rowHeight * int(_books.size()) + 2)));
    body()->addWidget(_titles);

    auto *instruction = new QLabel(tr("To delete book(s), You need to type 'Delete' in this field:"));
    instruction->setWordWrap(true);
    body()->addWidget(instruction);

    _field = new QLineEdit;
    _field->setPlaceholderText(confirmationWord());
    body()->addWidget(_field);
    connect(_field, &QLineEdit::textChanged, this, &BookDeleteDialog::checkName);

    _cancel = addAction(tr("Cancel"));
    _delete = addAction(tr("Delete Book"));
    connect(_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(_delete, &QPushButton::clicked, this, [this] {
        if (!_canDelete)
            return;
        // Sent before done(), so the flag in ask() is already set when the dialog's code is handed
        // back.
        emit confirmed();
        done(QDialog::Accepted);
    });
    // checkName() returns early while nothing changes, so the disabled look must be set once here
    // or the button would start enabled.
    paintDeleteButton();
    setFocusProxy(_field);
}

void BookDeleteDialog::checkName(const QString &text)
{
    const bool can = text == confirmationWord();
    if (can == _canDelete)
        return;
    _canDelete = can;
    paintDeleteButton();
}

void BookDeleteDialog::paintDeleteButton()
{
    _delete->setEnabled(_canDelete);
    _delete->setStyleSheet(_canDelete ? QStringLiteral("QPushButton{color:#FF3B30;}")
                                      : QStringLiteral("QPushButton{color:#B0B6BA;}"));
}

QCoro::Task<std::optional<QString>> BookDeleteDialog::ask(std::vector<BookWrapperPtr> books, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new BookDeleteDialog(std::move(books));
    // The lambda and the coroutine share the flag, so it can be read after the wait without
    // touching the dialog.
    auto confirmed = std::make_shared<bool>(false);
    QObject::connect(dialog, &BookDeleteDialog::confirmed, dialog, [confirmed] { *confirmed = true; });
    const Navigator::DialogOptions options;
    const int code = co_await nav->showDialog(dialog, options);
    // Accepted alone is not enough: a close with that code but without the signal counts as no
    // answer.
    if (code == QDialog::Accepted && *confirmed)
        co_return QStringLiteral("server");
    co_return std::nullopt;
}
