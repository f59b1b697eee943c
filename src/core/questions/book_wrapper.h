#pragma once

#include "books/book.h"
#include "questions/published_question_book.h"

#include <QString>

#include <memory>
#include <optional>

// An entry of the book list: a normal book or a published question book.
class BookWrapper {
public:
    virtual ~BookWrapper() = default;
    virtual std::optional<QString> id() const = 0;
    // The signed-in account owns the entry on the server.
    virtual bool owned() const = 0;
    virtual bool isQuestionBook() const = 0;
};
using BookWrapperPtr = std::shared_ptr<BookWrapper>;

class NormalBookWrapper : public BookWrapper {
public:
    explicit NormalBookWrapper(BookPtr book) : book(std::move(book)) {}

    BookPtr book;

    std::optional<QString> id() const override { return book ? book->id : std::nullopt; }
    // The book's userId equals its ownerId (both none counts as equal).
    bool owned() const override { return book && book->userId == book->ownerId; }
    bool isQuestionBook() const override { return false; }
};

class QuestionBookWrapper : public BookWrapper {
public:
    explicit QuestionBookWrapper(PublishedQuestionBookPtr book) : book(std::move(book)) {}

    PublishedQuestionBookPtr book;

    std::optional<QString> id() const override { return book ? book->id : std::nullopt; }
    // The copy's userId equals the publisher (owner).
    bool owned() const override { return book && book->userId == book->owner; }
    bool isQuestionBook() const override { return true; }
};
