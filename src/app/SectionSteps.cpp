#include "SectionSteps.h"

#include <QApplication>

#include "MainWindow.h"
#include "Panels.h"
#include "app/ManagerApp.h"
#include "dem/SectionGround.h"
#include "ff/win/MessageBox.h"
#include "mapview/MapView.h"
#include "section/BorderDlgs.h"
#include "section/CrossCheckDlg.h"
#include "section/CrossDlg.h"
#include "section/Crossings.h"

CSectionSteps::CSectionSteps(CMainFrame& frame, CManagerApp& app) : QObject(&frame), frame_(frame), app_(app) {}

void CSectionSteps::CrossStep(bool change) {
  dvboring::CCrossAry& crosses = app_.doc.crosses;
  if (change && !crosses.Current()) return;
  // Taken before AddCross, so the list handed to the dialog for restoring doesn't hold the new
  // section.
  dvboring::CCrossAry restore = crosses;
  const CManagerDoc before = app_.doc;  // the dialog's OK becomes one step of the project's history
  if (!change) crosses.AddCross();
  auto* dialog = new CCrossDlg(crosses, std::move(restore), app_.mainList, &frame_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  crossDlg_ = dialog;
  CManagerView& view = frame_.view();
  // A boring clicked on the map is added to the section (a right click removes the last): the dialog records it.
  const auto edited = connect(&view, &CManagerView::sectionEdited, dialog, &CCrossDlg::SectionEdited);
  connect(dialog, &CCrossDlg::sectionChanged, this, [this] { app_.project.Touch(kPartSections); });
  // The document copy is captured by value, since CrossStep has long returned when the dialog
  // finishes.
  connect(dialog, &CCrossDlg::finishedEditing, this, [this, edited, before, change](bool) {
    disconnect(edited);
    frame_.view().SetSectionTool(-1);
    crossDlg_ = nullptr;
    frame_.SetBusy(false);
    // キャンセル put back what was there: nothing differs and no step is kept.
    app_.project.Record(change ? "断面の変更" : "断面の追加", before);
  });
  frame_.SetBusy(true);
  view.SetSectionTool(crosses.current);
  if (!change) app_.project.Touch(kPartSections);  // the new section shows in the list at once
  dialog->show();
}

void CSectionSteps::DeleteCross() {
  const dvboring::CCross* cross = app_.doc.crosses.Current();
  if (!cross) return;
  if (ff::win::ShowMessage(cross->name + " を削除します。よろしいですか？", ff::win::MessageKind::Question,
                           ff::win::MessageButtons::YesNo) != ff::win::MessageAnswer::Yes) {
    return;
  }
  // The removal is made on a copy, so the document still holds the old list when SetSections
  // receives the new one.
  dvboring::CCrossAry removed = app_.doc.crosses;
  removed.RemoveCurrent();
  app_.project.SetSections(removed, "断面の削除");
}

void CSectionSteps::BorderStep(double showDistance) {
  CFlowPanel& flow = frame_.flowPanel();
  flow.Highlight(flow.crossBorder);
  if (!app_.doc.crosses.Current()) return;
  const CManagerDoc before = app_.doc;
  QApplication::setOverrideCursor(Qt::WaitCursor);  // the section's borings are read from their files
  CBorderInputDlg dialog(app_.doc.crosses, app_.mainList, app_.soils, &frame_);
  // The ground surface from the project's elevation files where it has them.
  dialog.SetGroundSource([this](const dvboring::CCrossBoring& section) {
    return dem::SectionGroundProfile(section, dem::ProjectElevationFolder(app_.doc), app_.doc);
  });
  QApplication::restoreOverrideCursor();
  if (showDistance >= 0) {
    dialog.show();  // laid out, so that the graph knows its size
    dialog.ShowDistance(showDistance);
  }
  // Every edit is told while the dialog is open (the 3D view follows it); OK records them as one step, and after
  // キャンセル, which put everything back, nothing differs and no step is kept.
  connect(&dialog, &CBorderInputDlg::sectionsEdited, this, [this] { app_.project.Touch(kPartBorders); });
  dialog.exec();
  app_.project.Record("境界線の変更", before);
}

void CSectionSteps::CrossCheckStep() {
  CFlowPanel& flow = frame_.flowPanel();
  flow.Highlight(flow.crossCheck);
  CCrossCheckDlg dialog(app_.doc.crosses, app_.mainList, &frame_);
  // Stays -1 unless a difference is opened, so closing the dialog in another way goes no further.
  int section = -1;
  double distance = 0;
  connect(&dialog, &CCrossCheckDlg::openRequested, &dialog, [&](int s, double d) {
    section = s;
    distance = d;
    dialog.accept();
  });
  if (dialog.exec() != QDialog::Accepted || section < 0) return;
  // Must come before BorderStep, which takes no section number and works on the current one.
  app_.project.SelectSection(section);
  BorderStep(distance);
}

bool CSectionSteps::CrossingsAgreeOrGoOn() {
  const auto& crosses = app_.doc.crosses;
  const double tolerance = CrossingTolerance();
  const auto over = dvboring::OverTolerance(
      dvboring::CompareAtCrossings(crosses, dvboring::PlansOf(crosses, app_.mainList)), tolerance);
  // Without a difference over the tolerance the transfer goes on with no question; otherwise only
  // はい gives true.
  if (over.empty()) return true;
  const QString text = QString("断面が交わる位置で、境界線の標高が許容差（%1 m）を超えて異なります（%2 件）。\n\n")
                           .arg(QString::number(tolerance, 'f', 2))
                           .arg(static_cast<int>(over.size())) +
                       DescribeDifferences(crosses, over) +
                       "\nこのまま転送すると、3次元モデルの地層面が交差位置で折れ曲がります。転送を続けますか？";
  return ff::win::ShowMessage(text.toStdString(), ff::win::MessageKind::Question, ff::win::MessageButtons::YesNo) ==
         ff::win::MessageAnswer::Yes;
}
