#include "app/studio/books/question_book_labels.h"

#include "l10n/app_localizations.h"

QString QuestionBookLabels::detailLine(const QString &time, int questionCount)
{
    const QString minutes = tr2("%s Min", "%s 分").replace(QStringLiteral("%s"), time);
    return tr2("Time", "時間") + QStringLiteral(": ") + minutes + QStringLiteral("  ") + tr2("Question", "クエスチョン")
           + QStringLiteral(": ") + QString::number(questionCount);
}

QString QuestionBookLabels::typeLabel(const QString &type)
{
    return type == QLatin1String("Exam") ? tr2("EXAMINATION", "試験") : tr2("QUESTIONNAIRE", "アンケート");
}
