/*
 * Holds the picture candidates while they are edited: fromAnswers loads the stored ones, add
 * appends a picked one, and the other changes find their row by id, where an unknown id changes
 * nothing. A picked row carries tempImagePath and a stored one imageFileName, which is how build
 * and the save tell them apart.
 */
#include "studio/editors/select_pic_answer_list.h"

SelectPicQuestionAnswerList SelectPicQuestionAnswerList::fromAnswers(const std::vector<Answer> *answers)
{
    SelectPicQuestionAnswerList list;
    if (!answers)
        return list;
    // Loads every stored answer, even beyond maxRows; add then refuses until enough rows are
    // removed.
    for (const Answer &answer : *answers) {
        SelectPicQuestionAnswer row;
        row.id = answer.id;
        row.imageFileName = answer.imageFileName.value_or(QString());
        row.imageUpdateTime = answer.imageUpdateTime.value_or(QString());
        row.originalFileName = answer.originalFileName.value_or(QString());
        row.text = answer.value.value_or(QString());
        // Counted before the row is appended, so the first row gets 1.
        row.order = list.count() + 1;
        row.correct = answer.correct.value_or(false);
        list.rows.push_back(std::move(row));
    }
    return list;
}

QString SelectPicQuestionAnswerList::add(const QString &id, const QString &tempName, const QString &originalFileName)
{
    if (!canAdd())
        return {};
    SelectPicQuestionAnswer row;
    row.id = id;
    row.tempImagePath = tempName;
    row.originalFileName = originalFileName;
    row.order = count() + 1;
    rows.push_back(std::move(row));
    return id;
}

void SelectPicQuestionAnswerList::edit(const QString &id, const QString &text)
{
    for (SelectPicQuestionAnswer &row : rows)
        if (row.id == id)
            row.text = text;
}

void SelectPicQuestionAnswerList::setCorrect(const QString &id, bool correct)
{
    for (SelectPicQuestionAnswer &row : rows)
        if (row.id == id)
            row.correct = correct;
}

void SelectPicQuestionAnswerList::remove(const QString &id)
{
    std::erase_if(rows, [&](const SelectPicQuestionAnswer &row) { return row.id == id; });
}
