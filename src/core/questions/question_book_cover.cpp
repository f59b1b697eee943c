#include "questions/question_book_cover.h"

#include "questions/published_question_book.h"

QString builtInCoverName(const std::optional<QString> &defaultCover)
{
    static const QString prefix = QStringLiteral("DefaultCover");
    if (defaultCover && defaultCover->startsWith(prefix)) {
        bool ok = false;
        const int number = defaultCover->mid(prefix.size()).toInt(&ok);
        if (ok && number >= 1 && number <= 12)
            return prefix + QString::number(number);
    }
    return prefix + QLatin1Char('2');
}

QuestionBookCover questionBookCover(const PublishedQuestionBook &book)
{
    QuestionBookCover cover;
    // hasCover() checks the same path cover() names, so a name that would
    // leave the book's folder never reaches the file.
    if (book.hasCover())
        cover.file = book.cover();
    else
        cover.builtIn = builtInCoverName(book.defaultCover);
    return cover;
}
