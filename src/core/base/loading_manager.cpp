/*
 * Counts the operations under way and signals when one overlay for all of them should appear or
 * go. show raises the count and dismiss lowers it; the overlay goes when the count is back at zero
 * or when the safety timer fires first. Callers reach the object through instance(), so a
 * LoadingManager must be alive before they call. Toasts and time marks leave the count alone.
 */
#include "base/loading_manager.h"

#include "base/log.h"
#include "l10n/app_localizations.h"

#include <algorithm>


LoadingManager::LoadingManager()
{
    _safetyTimer.setSingleShot(true);
    _safetyTimer.setTimerType(Qt::PreciseTimer);
    connect(&_safetyTimer, &QTimer::timeout, this, [this] { _clear(); });
}

// The overlay this manager showed goes with it.
LoadingManager::~LoadingManager() { _hide(); }

LoadingManager *LoadingManager::instance()
{
    LoadingManager *manager = requireLive("LoadingManager");
    return manager;
}

void LoadingManager::show(const std::optional<QString> &status)
{
    auto *self = instance();
    ++self->_count;
    _resetTimer();
    // A show while others are under way adds to the count and restarts the timer, but its status
    // is not displayed.
    if (self->_count == 1 && !self->_shown) {
        self->_shown = true;
        emit self->overlayShown(status.value_or(QString()));
    }
}

void LoadingManager::setStatus(const QString &status)
{
    auto *self = instance();
    if (self->_shown)
        emit self->overlayShown(status);
}

void LoadingManager::dismiss()
{
    auto *self = instance();
    --self->_count;
    // A dismiss that comes after the timer has cleared the count would take it to -1; it is put
    // back to 0 so that the next show counts as the first.
    if (self->_count <= 0) {
        self->_count = 0;
        self->_hide();
        self->_safetyTimer.stop();
    }
}

void LoadingManager::_clear()
{
    _count = 0;
    _hide();
}

void LoadingManager::_hide()
{
    // Hiding an overlay that is already hidden is harmless: nobody is told.
    if (!_shown)
        return;
    _shown = false;
    emit overlayHidden();
}

void LoadingManager::_resetTimer()
{
    auto *self = instance();
    // Starting a running timer begins the full timeout again, so it runs from the latest show.
    self->_safetyTimer.start(self->_timeout);
}

void LoadingManager::showErrorSync(const QString &message)
{
    emit instance()->errorToast(message, errorDurationMs(message));
}

int LoadingManager::errorDurationMs(const QString &message)
{
    // About 15 characters a second, after a second to notice the toast.
    const qsizetype reading = 1000 + message.size() * 65;
    // 20 characters give 1000 + 20 * 65 = 2300 ms, before the limits apply.
    return int(std::clamp<qsizetype>(reading, minimumErrorMs, maximumErrorMs));
}

void LoadingManager::showToast(const QString &text)
{
    emit instance()->plainToast(text);
}

void LoadingManager::toast()
{
    // The same text in every language.
    emit instance()->plainToast(QStringLiteral("Uneditable"));
}

void LoadingManager::start()
{
    instance()->_mark = QDateTime::currentDateTime();
}

void LoadingManager::recordTime(const QString &label)
{
    auto *self = instance();
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 elapsed = self->_mark ? self->_mark->msecsTo(now) : 0;
    Log::debug(label + QLatin1Char(' ')
               + (self->_mark ? self->_mark->toString(Qt::ISODateWithMs) : QStringLiteral("null"))
               + QStringLiteral(" - ") + now.toString(Qt::ISODateWithMs) + QStringLiteral(" cost:")
               + QString::number(elapsed) + QStringLiteral("ms"));
    // The next label is measured from here, not from start().
    self->_mark = now;
}

int LoadingManager::count() { return instance()->_count; }
bool LoadingManager::isShown() { return instance()->_shown; }
bool LoadingManager::safetyTimerActive() { return instance()->_safetyTimer.isActive(); }
int LoadingManager::safetyTimerRemainingMs() { return instance()->_safetyTimer.remainingTime(); }

void LoadingManager::setSafetyTimeout(std::chrono::milliseconds timeout)
{
    // Used from the next show on; a timer already running keeps its old timeout.
    instance()->_timeout = timeout;
}

