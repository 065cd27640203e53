// The window's side of the boring catalogue: its settings dialog (カタログの設定), the publish command
// (カタログへ登録) and the pick dialog of the boring-add dialog's カタログから取得.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "catalog/Catalog.h"

class CManagerApp;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QLabel;

namespace dvboring {

/// "Catalog.json" of the program folder.
std::filesystem::path CatalogSettingsFile(const CManagerApp& app);
catalog::CatalogSettings LoadCatalogSettings(const CManagerApp& app);

/// Opens the catalogue of the settings; on failure shows its message and gives nothing.
std::unique_ptr<catalog::ICatalog> OpenCatalogOrSay(const CManagerApp& app, QWidget* parent);

/// The map's standing layer of the catalogue: the positions of its borings in the project's area (at most
/// catalog::kDefaultFindLimit, the first by name), the find run beside the window. Nothing, with the message shown,
/// when the project has no area or the catalogue cannot be read (ok false).
struct CatalogLayer {
  std::vector<std::pair<double, double>> lonLats;
  bool limitReached = false;
  bool ok = false;
};
CatalogLayer FindCatalogLayer(const CManagerApp& app, QWidget* parent);

/// ツール → カタログへ登録: a boring data folder (imported on the way when it has no list yet) into the catalogue.
/// chooseFolder: the folder dialog (a seam for tests; empty: the desktop's).
void PublishToCatalog(CManagerApp& app, QWidget* parent,
                      const std::function<std::optional<std::filesystem::path>()>& chooseFolder = {});

/// カタログの設定: the local file or a server; 接続テスト tries the connection.
class CCatalogSettingsDlg : public QDialog {
  Q_OBJECT
 public:
  CCatalogSettingsDlg(CManagerApp& app, QWidget* parent = nullptr);
  catalog::CatalogSettings Fields() const;
  /// 接続テスト: the message it shows.
  QString TestConnection();
  void accept() override;

 private:
  void UpdateEnabled();

  CManagerApp& app_;
  catalog::CatalogSettings loaded_;  ///< what the dialog opened with (values it shows no field for are kept)
  QButtonGroup* kind_ = nullptr;
  QLineEdit* localFile_ = nullptr;
  QLineEdit* host_ = nullptr;
  QSpinBox* port_ = nullptr;
  QLineEdit* database_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QComboBox* tls_ = nullptr;
  QSpinBox* batch_ = nullptr;
};

/// The catalogue's borings of the project's area, filtered by survey year and name as in the boring table; the
/// rows selected are taken.
class CCatalogPickDlg : public QDialog {
  Q_OBJECT
 public:
  CCatalogPickDlg(std::vector<catalog::Entry> entries, const QString& where, bool canPublish,
                  QWidget* parent = nullptr);
  /// The entries shown (after the filter), and those selected.
  const std::vector<catalog::Entry>& shown() const { return shown_; }
  std::vector<catalog::Entry> selected() const;
  void SetFilter(int yearFrom, int yearTo, const QString& text);
  /// Says that the area holds more borings than the limit of the find that gave the entries.
  void ShowLimitReached(std::size_t limit);
  QTableWidget* grid() const { return grid_; }
  QLabel* limitLabel() const { return limit_; }

 signals:
  /// The positions of the rows shown (after the filter), and of those selected.
  void shownChanged(const std::vector<std::pair<double, double>>& lonLats);
  void pickedChanged(const std::vector<std::pair<double, double>>& lonLats);

 private:
  void Refill();

  std::vector<catalog::Entry> all_, shown_;
  QSpinBox* yearFrom_ = nullptr;
  QSpinBox* yearTo_ = nullptr;
  QLineEdit* text_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* limit_ = nullptr;
};

}  // namespace dvboring
