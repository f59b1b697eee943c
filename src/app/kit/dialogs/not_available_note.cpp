/*
 * Makes a ready-styled label for a placeholder screen, taking its text from LoadingManager.
 */
#include "app/kit/dialogs/not_available_note.h"

#include "base/loading_manager.h"

#include <QLabel>

QLabel *notAvailableNote(QWidget *parent)
{
    auto *note = new QLabel(LoadingManager::notAvailableText(), parent);
    note->setObjectName(QStringLiteral("note"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    note->setContentsMargins(32, 32, 32, 32);
    // The palette is a copy, so the label's other colour roles stay as they were.
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, QColor(0x60, 0x64, 0x6C));
    note->setPalette(palette);
    return note;
}
