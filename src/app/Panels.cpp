/*
 * Builds the dialogs for the site, the program paths and the proxy, and the two side panels that
 * mirror the project. The dialogs work on their own widgets or on a copy, which is read back
 * through accessors; nothing here stores their result in the project. The panels run both ways: a
 * project notice makes them refill, while a user's choice goes out as a signal or, for the group
 * check boxes, straight into the main list. Flags are raised while a panel fills itself or tells
 * its own change, so that its own work is not taken for a new event.
 */
#include "Panels.h"

#include <QGridLayout>
#include <QIcon>
#include <QPixmap>

#include <QDialogButtonBox>
#include <QDir>
#include "ui/FileDialogs.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRegularExpressionValidator>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ManagerApp.h"
#include "project/ProjectSignals.h"
#include "ui/NumberEdit.h"
#include "ff/Codec.h"
#include "ff/win/MessageBox.h"
#include "geo/PlaneZoneTable.h"
#include "geo/SelAxisNoDlg.h"

CSiteDlg::CSiteDlg(const CPrmJobsite& site, const std::filesystem::path& programFolder, QWidget* parent)
    : QDialog(parent), original_(site), site_(site), folder_(programFolder) {
  setWindowTitle("現場情報");
  name_ = new QLineEdit(QString::fromStdString(site.siteName), this);
  name_->setMinimumWidth(380);  // 60 bytes: 30 full-width characters
  // Seeds the text to fall back on, so that a first edit that is already too long restores the
  // name the dialog opened with.
  lastName_ = name_->text();
  // Typing stops at 60 bytes of the Japanese code page (a full-width character counts two).
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // The length is measured after the edit: 30 full-width characters give 60 bytes and stay, a
    // 31st gives 62 and the last accepted text comes back. setText does not emit textEdited, so
    // restoring does not call this handler again.
    if (ff::Utf8ToCp932(text.toStdString()).size() > 60) {
      name_->setText(lastName_);
    } else {
      lastName_ = text;
    }
  });
  zone_ = new QLabel(QString::fromStdString(Geo::zoneLabel(static_cast<std::uint32_t>(site.zone))), this);
  auto* choose = new QPushButton("選択", this);
  connect(choose, &QPushButton::clicked, this, [this] {
    // Starts from the zone in the copy, so a second opening shows the previous choice. exec()'s
    // return value is not looked at: Result() is stored however the dialog was closed.
    CSelAxisNoDlg dialog(static_cast<std::uint32_t>(site_.zone), folder_, this);
    dialog.exec();
    site_.zone = static_cast<std::int32_t>(dialog.Result());
    zone_->setText(QString::fromStdString(Geo::zoneLabel(static_cast<std::uint32_t>(site_.zone))));
  });
  auto* zoneRow = new QHBoxLayout;
  zoneRow->addWidget(zone_, 1);
  zoneRow->addWidget(choose);
  auto* form = new QFormLayout;
  form->addRow("現場名", name_);
  form->addRow("系番号", zoneRow);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &CSiteDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void CSiteDlg::accept() {
  // The name enters the copy only here, whereas the zone was written when it was chosen. The
  // comparison must therefore come after this line, or an edited name would count as unchanged.
  site_.siteName = name_->text().toStdString();
  if (site_.Equals(original_)) {
    reject();
    return;
  }
  QDialog::accept();
}

CSettingDlg::CSettingDlg(const std::string& targetPath, const std::string& viewerPath, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("環境設定");
  target_ = new QLineEdit(QString::fromStdString(targetPath), this);
  // An empty viewer path stands for the default program and is shown as the kDefaultViewer text;
  // viewerPath() turns that text back into an empty string.
  viewer_ = new QLineEdit(viewerPath.empty() ? QString(kDefaultViewer) : QString::fromStdString(viewerPath), this);
  const auto browse = [this](QLineEdit* field, const QString& filter) {
    auto* button = new QPushButton("...", this);
    // Field and filter are captured by value because the click comes after browse has returned,
    // when its reference parameter is gone. A cancelled file dialog gives an empty string and
    // leaves the field as it was.
    connect(button, &QPushButton::clicked, this, [this, field, filter] {
      const QString chosen = ui::AskOpenFile(this, "program", QString(), filter);
      if (!chosen.isEmpty()) field->setText(chosen);
    });
    return button;
  };
  auto* standard = new QPushButton("既定", this);
  connect(standard, &QPushButton::clicked, this, [this] { viewer_->setText(kDefaultViewer); });
  auto* targetRow = new QHBoxLayout;
  targetRow->addWidget(target_, 1);
  targetRow->addWidget(browse(target_, "Dorvane(*)"));
  auto* viewerRow = new QHBoxLayout;
  viewerRow->addWidget(viewer_, 1);
  viewerRow->addWidget(browse(viewer_, "XML表示プログラム(*)"));
  viewerRow->addWidget(standard);
  auto* form = new QFormLayout;
  form->addRow("Brelt_3D パス", targetRow);
  form->addRow("XML表示プログラムパス", viewerRow);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &CSettingDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  resize(640, sizeHint().height());
}

std::string CSettingDlg::viewerPath() const {
  // The match is on the exact text. A field the user has cleared also gives an empty string, so it
  // means the default program too.
  return viewer_->text() == kDefaultViewer ? std::string() : viewer_->text().toStdString();
}

void CSettingDlg::accept() {
  // Blanks alone count as empty. Only presence is checked here, not whether the path exists.
  if (target_->text().trimmed().isEmpty()) {
    ff::win::ShowMessage("Dorvaneのパスを設定してください。");
    return;
  }
  QDialog::accept();
}

CProxyDlg::CProxyDlg(const online::ProxyConfig& config, QWidget* parent) : QDialog(parent) {
  setWindowTitle("プロキシ サーバー設定");
  const online::ProxyDialogFields f = online::FieldsFromProxy(config);
  useProxy_ = new QCheckBox("プロキシ サーバーを使用する", this);
  useProxy_->setChecked(f.useProxy);
  manual_ = new QRadioButton("手動で設定する", this);
  // Fields() does not read this button, so its state carries no setting.
  manual_->setChecked(true);
  // Host names are often longer than a dotted address: the field takes what a host name may be.
  address_ = new QLineEdit(QString::fromStdString(f.address), this);
  address_->setMaxLength(253);
  auto* port = new CNumberEdit(this);
  port->SetMode(CNumberEdit::Mode::Integer);
  port->SetRange(1, 65535);
  port->setMaxLength(5);
  // The validator only limits typing to at most five digits, so an empty field or 99999 can still
  // be entered. The range 1 to 65535 is left to Validate() in accept().
  port->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), port));
  port->setText(QString::fromStdString(f.port));
  // port_ is declared as a plain QLineEdit, and accept() casts it back to CNumberEdit; whatever is
  // assigned here must stay a CNumberEdit.
  port_ = port;
  useAuth_ = new QCheckBox("ユーザ認証が必要", this);
  useAuth_->setChecked(f.useAuth);
  user_ = new QLineEdit(QString::fromStdString(f.userName), this);
  user_->setMaxLength(64);
  password_ = new QLineEdit(QString::fromStdString(f.password), this);
  password_->setMaxLength(64);
  password_->setEchoMode(QLineEdit::Password);
  connect(useProxy_, &QCheckBox::toggled, this, &CProxyDlg::UpdateEnabled);
  connect(useAuth_, &QCheckBox::toggled, this, &CProxyDlg::UpdateEnabled);
  auto* form = new QFormLayout;
  form->addRow(useProxy_);
  form->addRow(manual_);
  form->addRow("プロキシのアドレス", address_);
  form->addRow("プロキシのポート", port_);
  form->addRow(useAuth_);
  form->addRow("ユーザ名", user_);
  form->addRow("パスワード", password_);
  auto* note = new QLabel("設定内容がわからない場合は、ネットワーク担当者にご確認ください", this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText("キャンセル");
  connect(buttons, &QDialogButtonBox::accepted, this, &CProxyDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(buttons);
  // The boxes were set before their toggled signals were connected, so the first enabled state has
  // to be worked out by hand.
  UpdateEnabled();
}

// The user name and password need both boxes ticked. With the proxy box off they are disabled even
// if the authentication box is still ticked; ticks and texts are kept, so switching the proxy on
// again brings the former state back.
void CProxyDlg::UpdateEnabled() {
  const bool proxy = useProxy_->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{manual_, address_, port_, useAuth_}) w->setEnabled(proxy);
  user_->setEnabled(proxy && useAuth_->isChecked());
  password_->setEnabled(proxy && useAuth_->isChecked());
}

online::ProxyDialogFields CProxyDlg::Fields() const {
  // The values are matched to ProxyDialogFields by position. The last four are all strings, so a
  // swapped pair would compile without complaint. Disabled fields are read as well.
  return {useProxy_->isChecked(),      useAuth_->isChecked(),        address_->text().toStdString(),
          port_->text().toStdString(), user_->text().toStdString(), password_->text().toStdString()};
}

// Two checks run in turn, and either one returns with the dialog still open. The port's number
// check is skipped while the proxy is off, so a leftover port cannot block OK at that point; the
// field check runs in both cases.
void CProxyDlg::accept() {
  // The port is a number from 1 to 65535, checked as every number field is.
  if (useProxy_->isChecked() && !static_cast<CNumberEdit*>(port_)->Validate()) {
    port_->setFocus();
    return;
  }
  if (const auto error = online::ValidateProxyFields(Fields())) {
    ff::win::ShowMessage(error->text, ff::win::MessageKind::Plain);
    // An error on anything but the address or the port puts the focus on the user name.
    QLineEdit* field = error->field == online::ProxyField::Address ? address_
                       : error->field == online::ProxyField::Port  ? port_
                                                                  : user_;
    field->setFocus();
    return;
  }
  QDialog::accept();
}

CFlowPanel::CFlowPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  // Each call appends its button to the layout, so the order of the calls below is the order on
  // screen.
  const auto make = [&](const char* text) {
    auto* b = new QPushButton(text, this);
    b->setMinimumHeight(48);
    layout->addWidget(b);
    return b;
  };
  site = make("現場情報");
  area = make("範囲選択");
  dem = make("標高取得方法");
  transfer = make("Brelt_3Dへ転送");

  crossFrame = new QGroupBox("断面設定 (オプション)", this);
  auto* frame = new QGridLayout(crossFrame);
  crossBorings = new QPushButton("ボーリング", crossFrame);
  crossAdd = new QPushButton("追加", crossFrame);
  crossChange = new QPushButton("変更", crossFrame);
  crossDelete = new QPushButton("削除", crossFrame);
  crossBorder = new QPushButton("境界線入力", crossFrame);
  crossBorings->setMinimumHeight(36);
  crossBorder->setMinimumHeight(36);
  crossCheck = new QPushButton("断面の整合チェック", crossFrame);
  crossCheck->setToolTip("断面が交わる位置で、両方の断面の境界線の標高を比べます");
  crossList = new QListWidget(crossFrame);
  crossList->setMinimumHeight(80);
  frame->addWidget(crossBorings, 0, 0, 1, 3);
  frame->addWidget(crossAdd, 1, 0);
  frame->addWidget(crossChange, 1, 1);
  frame->addWidget(crossDelete, 1, 2);
  frame->addWidget(crossList, 2, 0, 1, 3);
  frame->addWidget(crossBorder, 3, 0, 1, 3);
  frame->addWidget(crossCheck, 4, 0, 1, 3);
  layout->addWidget(crossFrame);
  // Clearing the list can report row -1, and refilling it moves the current row; neither is a
  // choice by the user, so neither is passed on.
  connect(crossList, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!filling_ && row >= 0) emit crossSelected(row);
  });
  layout->addStretch();
  // Puts the panel in its state without sections: an empty list, with the change, delete, border
  // and check buttons disabled.
  RefreshCrossList({});
}

void CFlowPanel::RefreshCrossList(const dvboring::CCrossAry& crosses) {
  // Clearing, adding and selecting below all may change the current row; the flag keeps
  // crossSelected quiet until the last line lowers it.
  filling_ = true;
  crossList->clear();
  for (const auto& cross : crosses.crosses) {
    std::string missing;
    int missingCount = 0;
    // Without a boring list the loop does not run and no section is marked. With borings B1, B2
    // and B3 of which only B2 is found, missing becomes "B1、B3" and missingCount 2.
    for (int i = 0; borings && i < cross.BoringCount(); ++i) {
      if (cross.BoringAt(i, *borings)) continue;
      missing += (missing.empty() ? "" : "、") + cross.boringNames[static_cast<std::size_t>(i)];
      ++missingCount;
    }
    QString text = QString::fromStdString(cross.name);
    if (missingCount > 0) text += QString("（見つからないボーリング %1）").arg(missingCount);
    auto* item = new QListWidgetItem(text, crossList);
    if (missingCount > 0) {
      item->setToolTip(QString::fromStdString("ボーリングデータが見つかりません：" + missing));
      item->setForeground(QColor(176, 0, 0));
    }
    QPixmap swatch(12, 12);
    // The colour holds red in its lowest byte, then green, then blue: 0x0000FF gives (255, 0, 0),
    // a red swatch.
    swatch.fill(QColor(static_cast<int>(cross.color & 0xFF), static_cast<int>((cross.color >> 8) & 0xFF),
                       static_cast<int>((cross.color >> 16) & 0xFF)));
    item->setIcon(QIcon(swatch));
  }
  const int n = static_cast<int>(crosses.crosses.size());
  // A current index outside the list, such as -1 for none, selects nothing.
  if (crosses.current >= 0 && crosses.current < n) crossList->setCurrentRow(crosses.current);
  crossChange->setEnabled(n > 0);
  crossDelete->setEnabled(n > 0);
  crossBorder->setEnabled(n > 0);
  // The check compares sections where they cross, so it needs at least two.
  crossCheck->setEnabled(n > 1);
  filling_ = false;
}

// The handler keeps a reference to doc, so doc must outlive the connection, which ends with the
// panel or with notices. Set borings before this call: the first fill happens inside it, and a
// list set later shows its marks only at the next rebuild.
void CFlowPanel::Follow(CProjectSignals& notices, const CManagerDoc& doc) {
  const auto follow = [this, &doc](const ProjectChange& change) {
    const bool whole = change.Has(kPartWhole);
    // A change of the boring lists rebuilds the sections too, because the marks for missing
    // borings depend on it.
    if (whole || change.Has(kPartSections | kPartBorders | kPartLists)) {
      RefreshCrossList(doc.crosses);
    } else if (change.Has(kPartCurrent) && crossList->currentRow() != doc.crosses.current) {
      filling_ = true;  // the list may be telling its own choice: only the row follows, nothing is rebuilt
      crossList->setCurrentRow(doc.crosses.current);
      filling_ = false;
    }
    if (whole || change.Has(kPartSite)) dem->setEnabled(doc.jobsite.groundSource == 0);
  };
  connect(&notices, &CProjectSignals::changed, this, follow);
  // Runs the handler once as if everything had changed, so the panel is right before the first
  // notice arrives.
  follow(ProjectChange{kPartWhole});
}

// The other listed buttons are reset in the same pass, so at most one is lit. A button outside
// this list, such as crossAdd, or a null pointer clears them all.
void CFlowPanel::Highlight(QPushButton* button) {
  for (QPushButton* b : {site, area, dem, transfer, crossBorings, crossBorder}) {
    b->setStyleSheet(b == button ? "QPushButton { background-color: #ffe8a0; font-weight: bold; }" : QString());
  }
}

CGroupPanel::CGroupPanel(CManagerApp& app, CProjectSignals& notices, QWidget* parent) : QWidget(parent), app_(app) {
  folder_ = new QLabel(this);
  folder_->setWordWrap(true);
  auto* change = new QPushButton("...", this);
  auto* close = new QPushButton("×", this);
  auto* allOn = new QPushButton("全ON", this);
  auto* allOff = new QPushButton("全OFF", this);
  for (auto* b : {change, close}) b->setFixedWidth(28);
  grid_ = new QTableWidget(0, 3, this);
  grid_->setHorizontalHeaderLabels({"表示", "名称", "本数"});
  grid_->verticalHeader()->hide();
  // Stops text editing only; the check boxes still react, as their items are user-checkable.
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

  connect(change, &QPushButton::clicked, this, &CGroupPanel::changeFolder);
  connect(close, &QPushButton::clicked, this, &CGroupPanel::hideRequested);
  // SetShown() holds back the panel's own refresh, so the grid has to be refilled here for the
  // boxes to follow. The same goes for the button below.
  connect(allOn, &QPushButton::clicked, this, [this] {
    SetShown(true, -1);
    Refresh();
  });
  connect(allOff, &QPushButton::clicked, this, [this] {
    SetShown(false, -1);
    Refresh();
  });
  // The signal also comes for items set by Refresh() and for the other columns. The row serves as
  // the group index, since Refresh() puts group g in row g; sorting the grid would break that.
  connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (filling_ || item->column() != 0) return;
    SetShown(item->checkState() == Qt::Checked, item->row());
  });
  connect(&notices, &CProjectSignals::changed, this, [this](const ProjectChange& told) {
    if (!telling_ && told.Has(kPartWhole | kPartLists)) Refresh();
  });

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("フォルダ名", this));
  top->addWidget(folder_, 1);
  top->addWidget(change);
  top->addWidget(close);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(allOn);
  bottom->addWidget(allOff);
  bottom->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(grid_, 1);
  layout->addLayout(bottom);
  Refresh();
}

// The groups are altered between ListsChanging() and ListsChanged(), and that order must be kept.
// A negative `only` reaches every group, while 2 touches just the group at index 2.
void CGroupPanel::SetShown(bool on, int only) {
  app_.ListsChanging();
  for (int g = 0; g < static_cast<int>(app_.mainList.GroupCount()); ++g) {
    if (only < 0 || g == only) app_.mainList.GetGroup(g)->visible = on;
  }
  telling_ = true;  // the grid already shows it (a refresh here would replace the item being changed)
  app_.ListsChanged();
  telling_ = false;
}

void CGroupPanel::Refresh() {
  // Putting an item into the grid emits itemChanged; without the flag each row filled would be
  // written back through SetShown().
  filling_ = true;
  folder_->setText(QString::fromStdString(app_.mainList.folder));
  const int n = static_cast<int>(app_.mainList.GroupCount());
  // Surplus rows are dropped here, and setItem below replaces the items of the rows that stay.
  grid_->setRowCount(n);
  for (int g = 0; g < n; ++g) {
    const CBoringGroup& group = *app_.mainList.GetGroup(g);
    auto* check = new QTableWidgetItem();
    check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    check->setCheckState(group.visible ? Qt::Checked : Qt::Unchecked);
    grid_->setItem(g, 0, check);
    grid_->setItem(g, 1, new QTableWidgetItem(QString::fromStdString(group.name)));
    auto* count = new QTableWidgetItem(QString::number(group.size()));
    count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid_->setItem(g, 2, count);
  }
  grid_->resizeColumnToContents(0);
  grid_->resizeColumnToContents(2);
  filling_ = false;
}
