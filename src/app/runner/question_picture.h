#pragma once

#include <QString>

#include <optional>

class ExecQuestionModel;
class Question;

// The pictures of the answer pages, from the question's folder inside the
// run's book folder.
namespace QuestionPicture {

// The file named `name` in the question's folder when it is there; empty
// when the name is missing, would leave the folder, or names no file (the
// caller shows the built-in picture then).
QString existing(const ExecQuestionModel &model, const Question &question, const std::optional<QString> &name);

// The built-in picture shown for a missing one (the default cover).
QString builtIn();

} // namespace QuestionPicture
