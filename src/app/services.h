#pragma once

// The long-lived services of the program, built once by the application
// start (main.cpp) and handed by reference to every window, screen and
// holder that needs them. Tests build their own: a temporary store file, an
// in-memory secret store, a private log file, recording dialogs, a recording
// desktop.

class AppSettings;
class DatabaseManager;
class Desktop;
class Dialogs;
class FileLogger;
class MatchingRuns;
class ShopClient;

struct Services {
    AppSettings &settings;
    DatabaseManager &store;
    FileLogger &logger;
    Dialogs &dialogs;
    // The one path of shop requests; lives on the GUI thread.
    ShopClient &shop;
    // The matching tabs' runs, which outlive the pages that show them.
    MatchingRuns &runs;
    // Links, folders and files opened on the operator's desktop.
    Desktop &desktop;
};
