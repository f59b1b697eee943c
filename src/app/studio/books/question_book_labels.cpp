/*
 * Builds the two short texts under a book's title from translated pieces and the book's own
 * values.
 */
#include "app/studio/books/question_book_labels.h"

#include "l10n/app_localizations.h"

#include <QCoreApplication>

QString QuestionBookLabels::detailLine(const QString &time, int questionCount)
{
    // The placeholder is filled in after translation, so a translation may put the time before or
    // after its word for minutes.
    const QString minutes = QCoreApplication::translate("QuestionBookLabels",
                                                        "%s Min").replace(QStringLiteral("%s"), time);
    return QCoreApplication::translate("QuestionBookLabels",
                                       "Time") + QStringLiteral(": ") + minutes + QStringLiteral("  ") + QCoreApplication::translate("QuestionBookLabels",
                                                                                                                   "Question")
           + QStringLiteral(": ") + QString::number(questionCount);
}

QString QuestionBookLabels::typeLabel(const QString &type)
{
    // The comparison is exact and case-sensitive: "exam" or an empty type gives the questionnaire
    // text.
    return type == QLatin1String("Exam") ? QCoreApplication::translate("QuestionBookLabels",
                                                                       "EXAMINATION") : QCoreApplication::translate("QuestionBookLabels",
                                                                                                  "QUESTIONNAIRE");
}
