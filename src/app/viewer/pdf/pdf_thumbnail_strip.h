#pragma once

#include "app/viewer/pdf/pdf_render_worker.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QList>
#include <QListView>

// The page pictures of a PDF's thumbnail strip, rendered 70 x 100 off the
// event loop by a worker of their own (over the page view's document when
// given it) only for the pages asked for: those the strip shows and a screen
// either side; none while it is hidden. The pictures are kept in a bounded cache (the
// ones farthest from the pages asked for go first), so a document of any
// number of pages holds at most `cacheLimit` pictures. The event loop only
// takes in the finished pictures.
class PdfThumbnails : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr QSize pictureSize{70, 100};
    // Pictures kept at most (about 21 KB each), and the widest run of pages
    // rendered for one request.
    static constexpr int cacheLimit = 240;
    static constexpr int widestRun = cacheLimit / 2;

    explicit PdfThumbnails(QObject *parent = nullptr);
    // Pictures made from the document `pages` has open (the page view's):
    // start() must then come once it is open.
    PdfThumbnails(PdfRenderWorker *pages, QObject *parent);

    // The file whose pages are pictured; it is opened, and pictures are
    // rendered, only once some are asked for.
    void start(const QString &path, int pageCount);
    // The pages wanted now, 0-based and inclusive (clamped to the document
    // and to `widestRun` pages from `first`): those not held are rendered,
    // the nearest first, and nothing else is.
    void wantPages(int first, int last);
    // Pictures held now.
    int renderedCount() const { return int(_pictures.size()); }
    QImage picture(int page) const { return _pictures.value(page); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void onRendered(const PdfRenderRequest &request, const QImage &image);
    void sendWanted();
    void trim();

    PdfRenderWorker *_worker;
    int _pageCount = 0;
    QHash<int, QImage> _pictures;
    int _wantFirst = 0;
    int _wantLast = -1;
    QString _path;
    bool _opening = false;
    bool _open = false;
};

// The strip below the document: 100 high on light grey, the page on screen
// drawn 63 x 90 in a box of 80 x 94 and every other page 50 x 70 in 60 x 70;
// a tap on a page asks for it.
class PdfThumbnailStrip : public QListView {
    Q_OBJECT
public:
    explicit PdfThumbnailStrip(PdfThumbnails *pictures, QWidget *parent = nullptr);
    void setSelectedPage(int index);
    int selectedPage() const { return _selected; }
    // The box of a page in the strip's viewport (tests tap it).
    QRect pageRect(int index) const { return visualRect(model()->index(index, 0)); }

signals:
    void pageTapped(int index);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void preferShown();
    PdfThumbnails *_pictures;
    int _selected = 0;
    bool _layoutWhenShown = false;
};
