#pragma once

#include "app/viewer/pdf/pdf_render_worker.h"

#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QListView>

// The page pictures of a PDF's thumbnail strip, one per page, rendered 70 x
// 100 by a worker of their own (own thread, own document) as soon as the
// document is open, the pages the strip shows first and the rest in page
// order after them. The event loop only takes in the finished pictures.
class PdfThumbnails : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr QSize pictureSize{70, 100};

    explicit PdfThumbnails(QObject *parent = nullptr);

    // Starts rendering the file's pages.
    void start(const QString &path, int pageCount);
    // The pages to render first (those the strip shows, or those around the
    // page on screen), ahead of the rest.
    void preferPages(int first, int last);
    int renderedCount() const { return _rendered; }
    QImage picture(int page) const { return _pictures.value(page); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    void allRendered();

private:
    void onRendered(const PdfRenderRequest &request, const QImage &image);
    void sendWanted();

    PdfRenderWorker *_worker;
    QList<QImage> _pictures;
    int _rendered = 0;
    int _preferFirst = 0;
    int _preferLast = 0;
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
};
