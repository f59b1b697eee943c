/*
 * Supplies the password-moving step as a coroutine that finishes without touching the database.
 */
#include "db/sqlite_service.h"
QCoro::Task<> SQLIteService::_movePasswords(SqliteDatabase &) { co_return; }
