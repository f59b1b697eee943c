#pragma once

#include "questions/question_book_cover.h"

#include <QString>

#include <optional>

// The drawing shown for a book's built-in cover: "DefaultCover1" ...
// "DefaultCover12" name one drawing each; anything else (no name, a name
// from another version) shows the second.
QString defaultCoverResource(const std::optional<QString> &name);

// What to draw for a question book's chosen cover: its file, or the drawing
// of its built-in cover.
QString coverSource(const QuestionBookCover &cover);
