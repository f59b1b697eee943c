#pragma once

#include "model/question/published_question_book.h"
#include "app/shell/state_holder.h"

#include <QObject>

// The root scope of the named state holders, placed above the whole window
// at start-up. Its holders are never discarded while the scope lives.
// Holders whose records belong to the question store are added with it.
class StateScope : public QObject {
    Q_OBJECT
public:
    explicit StateScope(QObject *parent = nullptr)
        : QObject(parent)
        , resumeWithSavedDataProvider([] { return true; }, QString(), this)
        , currentPublishedQuestionBookProvider([] { return PublishedQuestionBookPtr(); },
                                               QStringLiteral("PublishedQuestionBook"), this)
    {
    }

    // Resume a published question book from its saved answers.
    StateHolder<bool> resumeWithSavedDataProvider;
    // The published question book being started.
    StateHolder<PublishedQuestionBookPtr> currentPublishedQuestionBookProvider;
};
