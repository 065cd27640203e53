// The application object of the desktop program: every event goes through notify(), so that an error thrown by the
// core while a command runs never ends the program. Events that start commands (clicks, keys, shortcuts, drops,
// closing) run through CManagerApp::RunGuarded, which reports the error and puts the project back as it was before
// the event; any other event that throws is reported.
#pragma once

#include <QApplication>

class CManagerApp;

class CGuardedApplication : public QApplication {
 public:
  CGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  /// The application object whose project the guard protects (nullptr: events are only reported).
  static void SetManager(CManagerApp* manager);

  bool notify(QObject* receiver, QEvent* event) override;
};
