#include "deviceclient.h"
#include "mainwindow.h"
#include "runinfo.h"

#include <QApplication>
#include <QList>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Run lists and the device client travel through queued connections.
    qRegisterMetaType<QList<RunInfo>>("QList<RunInfo>");
    qRegisterMetaType<DeviceClient *>("DeviceClient*");
    MainWindow window;
    window.show();
    return app.exec();
}
