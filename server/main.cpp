#include "server/test_server.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestServer server;
    if (!server.start())
        return 1;
    return app.exec();
}
