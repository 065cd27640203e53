/*
 * Makes Japanese the default locale and installs two translators owned by the application. Qt's
 * catalogue goes in first and CPrintDialogTexts second, so the small table answers first and
 * whatever it lacks goes on to the catalogue. The result reports only whether the catalogue
 * loaded; the table is installed either way.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>
#include <utility>

namespace ui {

namespace {

// Texts of Qt's print dialogs that Qt's Japanese catalogue leaves in English. Asked before the catalogue (a
// translator installed later is asked first); anything else falls through to it.
class CPrintDialogTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  // No catalogue is loaded into this object, so the base class would call it empty although
  // translate() has texts.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                    int /*n*/) const override {
    // A null string tells Qt that there is no translation here, and the next translator is asked.
    if (context == nullptr || source == nullptr || std::strncmp(context, "QPrint", 6) != 0) return {};
    static const std::pair<const char*, const char*> kTexts[] = {
        {"Pages", "ページ指定"},
        {"Double Sided Printing", "両面印刷"},
        {"Off", "しない"},
        {"Long side binding", "長辺とじ"},
        {"Short side binding", "短辺とじ"},
        {"Advanced", "詳細設定"},
        {"There are conflicts in some options. Please fix them.", "一部のオプションが競合しています。修正してください。"},
        {"Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by a hyphen. "
         "E.g: 3,5-7.",
         "ページまたは範囲をカンマで区切って指定します。範囲はハイフンでつないだ二つの番号です（例: 3,5-7）。"},
    };
    for (const auto& [english, japanese] : kTexts) {
      if (std::strcmp(source, english) == 0) return QString::fromUtf8(japanese);
    }
    return {};
  }
};

}  // namespace

bool InstallJapaneseTranslations(QCoreApplication& app) {
  // Set even when the catalogue is missing, as QLocale() objects take their number and date forms
  // from it.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  auto* qt = new QTranslator(&app);
  const bool loaded =
      qt->load(QLocale(QLocale::Japanese), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (loaded) {
    QCoreApplication::installTranslator(qt);
  } else {
    delete qt;
  }
  QCoreApplication::installTranslator(new CPrintDialogTexts(&app));
  return loaded;
}

}  // namespace ui
