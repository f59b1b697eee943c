/*
 * Hashes path and time; a missing time hashes as an empty one.
 */
#include "app/kit/thumbnails/update_file_image.h"

#include <QHashFunctions>

size_t qHash(const UpdateFileImage &image, size_t seed)
{
    return qHashMulti(seed, image.path, 1.0, image.updateTime.value_or(QString()));
}
