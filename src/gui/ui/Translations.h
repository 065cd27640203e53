// Qt's own texts (standard buttons, file and colour dialogs, context menus of text fields) in Japanese, as every
// other text of the program is.
#pragma once

class QCoreApplication;

namespace ui {
/// Loads Qt's Japanese translations from the Qt installation into the application. False when they are not there
/// (the buttons then keep Qt's own English texts).
bool InstallJapaneseTranslations(QCoreApplication& app);
}  // namespace ui
