#include <QApplication>

#include "app/ZelFirmwareUpdate2App.h"
#include "update/ui/DialogServices.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(ApplicationTitle());
    CZelFirmwareUpdate2App app;
    app.InitInstance();
    return 0;
}
