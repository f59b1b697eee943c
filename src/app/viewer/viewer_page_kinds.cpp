#include "app/viewer/file_viewer.h"

// The pages of each kind are plugged in here as they are built; until then
// a kind shows an empty page.
ViewerPageKinds ViewerPageKinds::defaults() { return {}; }

ViewerPageKinds &ViewerPageKinds::current()
{
    static ViewerPageKinds kinds = defaults();
    return kinds;
}
