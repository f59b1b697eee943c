#pragma once

#include "base/stack_trace.h"

#include <QString>

// The failures of the question records. Each is an
// AppError, so an uncaught one reaches the error capture with its message.

// A name that names no value of the enumeration asked for
// (HandleEnum::fromStringEnum).
class NoSuchElementError : public AppError {
public:
    explicit NoSuchElementError(const QString &message) : AppError(message) {}
};

// A case the program does not implement (QuestionTemplate::getTemplate of
// "None": "None is not implemented.").
class UnimplementedError : public AppError {
public:
    explicit UnimplementedError(const QString &message) : AppError(message) {}
};

// A text that is not what its reader expects (HexColor of a text that is
// not hexadecimal).
class FormatError : public AppError {
public:
    explicit FormatError(const QString &message) : AppError(message) {}
};

// A file operation refused because a name taken from a record (or an
// archive) could leave its folder: an id that is no UUID, a file name that is
// not one safe path component, or a path that resolves outside the folder it
// belongs to. Nothing was copied or deleted outside.
class UnsafePathError : public AppError {
public:
    explicit UnsafePathError(const QString &message) : AppError(message) {}
};

// Question::getFillBlankDescription on a question that is no FillBlank.
class UnsupportedQuestionTypeError : public AppError {
public:
    explicit UnsupportedQuestionTypeError(const QString &message) : AppError(message) {}
};
