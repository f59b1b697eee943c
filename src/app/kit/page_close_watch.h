#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

// Tells that a watched page has been destroyed. The page itself cannot: a
// task awaiting one of the page's own signals is dropped together with it,
// so `co_await qCoro(page, &QObject::destroyed)` never resumes.
class PageCloseWatch : public QObject {
    Q_OBJECT
signals:
    void closed();
};

// Completes once `object` has been destroyed; at once when it is gone already.
QCoro::Task<> untilDestroyed(QPointer<QObject> object);
