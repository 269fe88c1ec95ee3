/*
 * Builds the main dialog on the desktop services and blocks until it closes.
 */
#include "app/ZelFirmwareUpdate2App.h"

#include "app/ZelFirmwareUpdate2Dlg.h"
#include "update/ui/DialogServices.h"

bool CZelFirmwareUpdate2App::InitInstance() {
    CZelFirmwareUpdate2Dlg dialog(DesktopDialogServices());
    dialog.exec();
    return false;
}
