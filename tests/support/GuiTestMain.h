// main() of the test programs that drive windows: Qt's offscreen platform (also when the test list is read at build
// time without a display) and user settings in a folder of the test run, not the user's own.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>

#include "TempDir.h"
#include "ui/Translations.h"

namespace dvtest {

/// App: the application class the program uses (QApplication or a class derived from it).
template <class App = QApplication>
int RunGuiTests(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  App app(argc, argv);
  ui::InstallJapaneseTranslations(app);  // as the program does: Qt's own buttons in Japanese
  TempDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path().string()));
  QCoreApplication::setOrganizationName("Qorin");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace dvtest
