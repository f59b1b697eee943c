#pragma once

// Points the book list's import, the section page's section import and
// export at the archive screens and operations.
void installTransfer();
