/*
 * Edits the elevation source settings in one dialog and a login in the other. Neither writes to
 * the caller's data: the caller runs the dialog and then reads the result through Settings(), or
 * through id() and password(). In the first dialog the chosen source decides, through
 * UpdateEnabled, which controls can be used, and accept() compares the result with the copy taken
 * at opening.
 */
#include "dem/DemDialogs.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include "ui/FileDialogs.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ff/win/MessageBox.h"

CCmdDemDlg::CCmdDemDlg(const CPrmDem& dem, QWidget* parent) : QDialog(parent), original_(dem) {
  setWindowTitle("標高取得方法");
  download_ = new QRadioButton("ダウンロード　 ※国土地理院の基盤地図情報より、数値標高データをダウンロード", this);
  folder_ = new QRadioButton("フォルダ選択　※ダウンロードした数値標高データ（XMLファイル）を保存したフォルダを選択", this);
  // The group ids match the values of CPrmDem::source: 0 for download, 1 for folder.
  auto* sources = new QButtonGroup(this);
  sources->addButton(download_, 0);
  sources->addButton(folder_, 1);
  (dem.source == 1 ? folder_ : download_)->setChecked(true);

  mesh_ = new QButtonGroup(this);
  auto* meshBox = new QWidget(this);
  auto* meshLayout = new QHBoxLayout(meshBox);
  meshLayout->addWidget(new QLabel("メッシュ単位", this));
  // Button ids are the mesh kinds: 0 -> 5 m, 1 -> 10 m, 2 -> 1 m.
  const std::pair<int, const char*> meshes[] = {{2, "1mメッシュ（航空レーザ測量）"}, {0, "5mメッシュ（航空レーザ測量）"}, {1, "10mメッシュ"}};
  for (const auto& [kind, text] : meshes) {
    auto* b = new QRadioButton(text, this);
    mesh_->addButton(b, kind);
    meshLayout->addWidget(b);
  }
  // Any value other than 0 or 1 selects the 1 m mesh, so a stored 7 becomes 2. This keeps
  // button(kind) from returning null on the next line.
  const int kind = dem.meshKind == 0 || dem.meshKind == 1 ? dem.meshKind : 2;
  mesh_->button(kind)->setChecked(true);

  path_ = new QLineEdit(QString::fromStdString(dem.folder), this);
  path_->setReadOnly(true);
  auto* browse = new QPushButton("...", this);
  browse_ = browse;
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen = ui::AskFolder(this, "dem", "読み込み先の指定", path_->text());
    // An empty answer means the folder dialog was cancelled, and the earlier path stays.
    if (!chosen.isEmpty()) path_->setText(chosen);
  });
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(new QLabel("フォルダ", this));
  folderRow->addWidget(path_, 1);
  folderRow->addWidget(browse);

  // idClicked fires for clicks only, not for setChecked(), which is why the constructor ends with
  // its own call of UpdateEnabled.
  connect(sources, &QButtonGroup::idClicked, this, [this](int) { UpdateEnabled(); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &CCmdDemDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(download_);
  layout->addWidget(meshBox);
  layout->addWidget(folder_);
  layout->addLayout(folderRow);
  layout->addWidget(buttons);
  UpdateEnabled();
}

// Disabling leaves the values alone, so the mesh and the folder survive switching the source back
// and forth, and Settings() returns both whichever source is chosen.
void CCmdDemDlg::UpdateEnabled() {
  const bool download = download_->isChecked();
  for (auto* b : mesh_->buttons()) b->setEnabled(download);
  path_->setEnabled(!download);
  browse_->setEnabled(!download);
}

CPrmDem CCmdDemDlg::Settings() const {
  // Starts from the original record so that fields the dialog does not show keep their values.
  CPrmDem dem = original_;
  dem.source = download_->isChecked() ? 0 : 1;
  dem.meshKind = mesh_->checkedId();
  dem.folder = path_->text().toStdString();
  return dem;
}

void CCmdDemDlg::accept() {
  const CPrmDem dem = Settings();
  // Comes before the comparison: a folder source that was already without a folder is refused too,
  // not closed as unchanged.
  if (dem.source == 1 && dem.folder.empty()) {
    ff::win::ShowMessage("フォルダを設定してください。");
    return;
  }
  if (dem.Equals(original_)) {
    reject();
    return;
  }
  QDialog::accept();
}

CUserSettingDlg::CUserSettingDlg(const std::string& id, const std::string& password, const std::string& registration,
                                 QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("国土地理院 ログイン情報");
  id_ = new QLineEdit(QString::fromStdString(id), this);
  password_ = new QLineEdit(QString::fromStdString(password), this);
  // Hides the characters on screen only; password() returns the text as typed.
  password_->setEchoMode(QLineEdit::Password);
  auto* form = new QFormLayout;
  form->addRow("ログインID", id_);
  form->addRow("パスワード", password_);
  auto* regist = new QPushButton("新規登録ページの表示", this);
  const QString page = QString::fromStdString(registration);
  // The page is captured by value because the button is clicked long after the constructor's
  // arguments are gone.
  connect(regist, &QPushButton::clicked, this, [page] {
    if (!QDesktopServices::openUrl(QUrl(page))) {
      ff::win::ShowMessage("ページを開くプログラムを起動できませんでした。\nアドレス=" + page.toStdString());
    }
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(regist);
  layout->addWidget(buttons);
}
