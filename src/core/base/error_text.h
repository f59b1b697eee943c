#pragma once

#include <QString>

#include <exception>

// The text of a caught exception: its what(), or the text when a text was
// thrown; `otherwise` for anything else. Screens and logs word what they
// say around it.
QString exceptionText(std::exception_ptr error, const QString &otherwise);
