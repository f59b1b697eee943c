#pragma once

#include <QCoroTask>

// The question the studio's edit views ask before deleting what is marked:
// "Are you sure you want to delete the selected item?" with Cancel and OK.
namespace StudioDeleteConfirmation {

// True for OK; false for Cancel or any other way of closing.
QCoro::Task<bool> ask();

} // namespace StudioDeleteConfirmation
