/*
 * Makes Japanese the default locale, then installs Qt's own Japanese catalogue into the
 * application, which owns the translator.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

bool InstallJapaneseTranslations(QCoreApplication& app) {
  // Stays in force even when loading fails below.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  auto* qt = new QTranslator(&app);
  if (!qt->load(QLocale(QLocale::Japanese), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete qt;
    return false;
  }
  QCoreApplication::installTranslator(qt);
  return true;
}

}  // namespace ui
