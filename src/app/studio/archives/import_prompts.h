#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class Navigator;

// The message dialogs an import of questions ends with, opened over the
// navigator `target` yields when they are shown (nothing when it yields
// none); each completes when its dialog has closed.
namespace ImportPrompts {

using Target = std::function<Navigator *()>;

// The navigator given, or the program's one when none is given; a given
// one that has gone since yields none.
Target targetOf(Navigator *navigator);

std::function<QCoro::Task<>(QString)> alert(Target target);
// QuestionImportSuccessDialog with the count.
std::function<QCoro::Task<>(int)> success(Target target);
// QuestionImportResultDialog with loaded, updated and failed.
std::function<QCoro::Task<>(int, int, int)> result(Target target);

} // namespace ImportPrompts
