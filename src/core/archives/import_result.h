#pragma once

#include <QString>

#include <memory>
#include <optional>

// The outcome of importing one archive. A result is a success exactly when
// it is an ImportSuccessResult.
class ImportResult {
public:
    virtual ~ImportResult() = default;
    // The error's text for a failure; none for a success.
    std::optional<QString> message;
    // The new book (the first new book of an old archive); none for a
    // failure.
    std::optional<QString> bookId;

    bool isSuccess() const;
};
using ImportResultPtr = std::shared_ptr<ImportResult>;

class ImportSuccessResult : public ImportResult {
public:
    explicit ImportSuccessResult(const QString &id) { bookId = id; }
};

class ImportFailedResult : public ImportResult {};

class ImportErrorResult : public ImportFailedResult {
public:
    explicit ImportErrorResult(const QString &text) { message = text; }
};

inline bool ImportResult::isSuccess() const { return dynamic_cast<const ImportSuccessResult *>(this) != nullptr; }
