#pragma once

// The information and bookmark dialogs over a signed-in user with books on
// this machine and on the loopback server.

#include "sections/section_env.h"

#include "app/kit/navigator.h"
#include "net/records/server_model.h"
#include "l10n/app_localizations.h"

#include <QApplication>
#include <QDialog>

#include <memory>

// A task started now and looked at later.
template <typename T>
std::shared_ptr<testing_support::TaskState<T>> startTask(QCoro::Task<T> task)
{
    auto state = std::make_shared<testing_support::TaskState<T>>();
    testing_support::drive<T>(std::move(task), state);
    return state;
}

class InfoEnv : public SectionEnv {
public:
    // The window the dialogs open in.
    std::unique_ptr<Navigator> navigator = std::make_unique<Navigator>();

    InfoEnv()
    {
        Navigator *nav = navigator.get();
        nav->resize(1000, 800);
        nav->push(new QWidget, Navigator::homeRoute());
        nav->show();
        L10n::load(QLocale(QStringLiteral("en")));
    }
    ~InfoEnv()
    {
        navigator.reset();
        L10n::load(QLocale(QStringLiteral("en")));
    }

    template <typename D>
    D *waitForDialog()
    {
        D *found = nullptr;
        waitUntil([&] {
            found = qobject_cast<D *>(navigator->topDialog());
            return found != nullptr;
        });
        return found;
    }

    // Digest of bytes as the server and the records write it.
    static QString md5(const QByteArray &bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    }
    static void writeFile(const File &file, const QByteArray &bytes)
    {
        QFile f(*BookFolderTree::filePath(*file.attachmentPath, *file.originalFileName));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write local file");
    }
    QByteArray serverBytes(const File &file)
    {
        return server.blob(FolvanexServer::storageKey(*file.attachmentPath, *file.originalFileName)).value_or(QByteArray());
    }
};
