#pragma once

// The application: shows the main window modally; the program ends when it closes.
class CZelFirmwareUpdate2App {
public:
    // Runs the main window; false, so that nothing runs after it.
    bool InitInstance();
};
