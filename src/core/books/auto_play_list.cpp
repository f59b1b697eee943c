/*
 * Gives a play list entry its stored key and its viewer page, in both cases preferring the file to
 * the section.
 */
#include "books/auto_play_list.h"

QString AutoPlayObject::key() const
{
    // A file without an id falls through to the section id, although viewerItem() still opens the
    // file.
    if (file && file->id)
        return *file->id;
    return section && section->id ? *section->id : QString();
}

FileOrWebSection AutoPlayObject::viewerItem() const
{
    if (file)
        return FileOrWebSection::fromFile(file);
    return FileOrWebSection::fromWeb(section ? section->webUrl : std::nullopt,
                                     section ? section->title : std::nullopt);
}
