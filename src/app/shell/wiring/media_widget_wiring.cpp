/*
 * Lends the viewer's media page to other screens, giving null when the viewer has no media kind.
 */
#include "app/shell/wiring/media_widget_wiring.h"

#include "app/viewer/file_viewer.h"

#include <QWidget>

MediaWidgetPorts MediaWidgetWiring::port()
{
    MediaWidgetPorts port;
    port.make = [](const QString &path, bool thumbnailMode, QWidget *parent) -> QWidget * {
        const ViewerPageKinds kinds = ViewerPageKinds::defaults();
        if (!kinds.media)
            return nullptr;
        MediaPageArgs args;
        args.path = path;
        args.thumbnailMode = thumbnailMode;
        QWidget *page = kinds.media(args);
        // setParent() leaves a widget hidden, so the caller has to show it.
        if (page && parent)
            page->setParent(parent);
        return page;
    };
    return port;
}
