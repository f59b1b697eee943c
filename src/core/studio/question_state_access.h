#pragma once

class ExamResultList;
class QuestionBookList;
class QuestionList;
class QuestionnaireResultList;

// What the studio model reaches of the named state holders: the four lists,
// each made (and its first reload started) on first use. The window's root
// scope implements it; tests give their own.
class QuestionStateAccess {
public:
    virtual ~QuestionStateAccess() = default;
    virtual QuestionList &questionList() = 0;
    virtual QuestionBookList &questionBookList() = 0;
    virtual ExamResultList &examResultList() = 0;
    virtual QuestionnaireResultList &questionnaireResultList() = 0;
};
