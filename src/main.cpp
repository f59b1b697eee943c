#include "app/guarded_application.h"
#include "util/file_util.h"

#include <QMainWindow>

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Folvane X"));
    FileUtil::setAppDirectoryPathSync();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Folvane X"));
    window.setMinimumSize(850, 1000);
    window.show();
    const int rc = app.exec();
    FileUtil::flushLog();
    return rc;
}
