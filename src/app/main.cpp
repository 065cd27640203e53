// dvboring: the desktop program. Usage: dvboring [--home DIR] [--screenshot FILE.png]
// [--screenshot-dialog KIND FILE.png] [--screenshot-3d FILE.png] [PROJECT.dvd]
// --screenshot saves a picture of the main window once it has settled and ends the program (for the README's
// pictures and for runs without a screen); --screenshot-dialog does the same with a dialog: "section" (the boundary
// input dialog of the project's first section; "section-range" with an elevation range and exaggeration,
// "section-sheet" the section's A3 print sheet), "cross" (its section dialog), "soil-types", "soil-names", "proxy",
// "area", "question" (the save question) or "log" (the log window of the project's first boring); "table" takes
// the main window with the boring table open. --screenshot-3d saves the 3D window (ツール → 3D表示) on the project
// once every log is read.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QFont>
#include <QItemSelectionModel>
#include <QSocketNotifier>
#include <QSaveFile>
#include <QTableView>
#include <QFontDatabase>
#include <QThread>
#include <QTimer>
#include <filesystem>

#include "GuardedApplication.h"
#include "MainWindow.h"
#include "boringtable/BoringTableModel.h"
#include "boringtable/BoringTablePanel.h"
#include "app/ManagerApp.h"
#include "ff/win/MessageBox.h"
#include "mapview/MapView.h"
#include "online/TileServerCheck.h"
#include "section/BorderDlgs.h"
#include "section/SectionGraphView.h"
#include "section/SectionPicture.h"
#include "section/CrossDlg.h"
#include "section/SoilDlgs.h"
#include "AreaDlg.h"
#include "view3d/View3D.h"
#include "view3d/View3DWindow.h"
#include "boringlog/BoringLogWindow.h"
#include "boringlog/BoringLogView.h"
#include "Panels.h"
#include <QMessageBox>
#include <memory>
#include "ui/DialogPlacement.h"
#include "ui/Translations.h"
#include "app/ProgramFolder.h"

namespace fs = std::filesystem;

namespace {

/// Saves a screenshot whole or not at all (a temporary file beside it, renamed when written); false with a line on
/// standard error when it cannot be written.
bool SaveScreenshot(const QPixmap& picture, const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  const QByteArray format = suffix.isEmpty() ? QByteArray("PNG") : suffix.toLatin1();
  QSaveFile file(path);
  if (!picture.isNull() && file.open(QIODevice::WriteOnly) && picture.save(&file, format.constData()) &&
      file.commit()) {
    return true;
  }
  std::fprintf(stderr, "dvboring: cannot write %s\n", qPrintable(path));
  return false;
}

// Messages of a run that only takes a picture: written to standard error, answered with the default button, so
// that nothing waits for a click that no one can give.
class StderrSink : public ff::win::IMessageSink {
 public:
  ff::win::MessageAnswer Show(const std::string& text, const std::string&, ff::win::MessageKind,
                              ff::win::MessageButtons buttons) override {
    std::fprintf(stderr, "dvboring: %s\n", text.c_str());
    return buttons == ff::win::MessageButtons::Ok || buttons == ff::win::MessageButtons::OkCancel
               ? ff::win::MessageAnswer::Ok
               : ff::win::MessageAnswer::No;
  }
};

// SIGTERM (a logout, a shut-down) and SIGINT end the program as its own 終了 does, without the questions: the
// handler only writes the signal's number into a pipe, which the window's event loop reads.
int gSignalPipe[2] = {-1, -1};

void OnEndSignal(int signal) {
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

bool InstallEndSignals() {
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  CGuardedApplication qapp(argc, argv);
  QApplication::setOrganizationName("Qorin");
  QApplication::setApplicationName("DorvaneBoring");
  QFont font("IPAGothic");
  font.setPointSize(10);
  QApplication::setFont(font);
  ui::InstallJapaneseTranslations(qapp);
  CDialogPlacement::Install();

  fs::path home;
  std::string project;
  QString screenshot;
  QString dialogPicture;
  QString picture3d;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--home" && i + 1 < args.size()) {
      home = args[++i].toStdString();
    } else if (args[i] == "--screenshot" && i + 1 < args.size()) {
      screenshot = args[++i];
    } else if (args[i] == "--screenshot-3d" && i + 1 < args.size()) {
      picture3d = args[++i];
      screenshot = picture3d;
    } else if (args[i] == "--screenshot-dialog" && i + 2 < args.size()) {
      dialogPicture = args[++i];
      screenshot = args[++i];
    } else {
      project = args[i].toStdString();
    }
  }
  if (home.empty()) {
    if (const char* env = std::getenv("DVBORING_HOME"); env && *env) {
      home = env;
    } else {
      home = QApplication::applicationDirPath().toStdString();
    }
  }
  SeedProgramFolder(home);

  CManagerApp app(home);
  CMainFrame frame(app);
  StderrSink stderrSink;
  ff::win::IMessageSink& messages = screenshot.isEmpty() ? static_cast<ff::win::IMessageSink&>(frame) : stderrSink;
  ff::win::SetMessageSink(&messages);
  app.host = &frame;
  CGuardedApplication::SetManager(&app);
  // The connection check runs once at start-up; only its message matters, the map starts online regardless.
  app.tileServerCheck = [&app, &messages] { online::checkTileServer(app.OnlineEnvironment(), app.proxy, messages); };
  // A project named on the command line that cannot be read ends the program before anything else happens.
  if (!project.empty() && !std::ifstream(project, std::ios::binary)) {
    ff::win::ShowMessage(project + "\nファイルを開けません。ファイル名を確認してください。");
    return 1;
  }
  // Installed before start-up, so that a signal that comes while it runs ends the program once it is up.
  bool endRequested = false;
  std::unique_ptr<QSocketNotifier> endNotifier;
  if (InstallEndSignals()) {
    endNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(endNotifier.get(), &QSocketNotifier::activated, &frame, [&frame, &endRequested] {
      char bytes[16];
      while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
      }
      endRequested = true;
      frame.EndFromOutside();
    });
  } else {
    std::fprintf(stderr, "dvboring: the end signals cannot be handled\n");
  }
  if (!frame.Start(project)) return 1;
  frame.show();
  int rcPicture = 0;
  if (!picture3d.isEmpty()) {
    QTimer::singleShot(300, &frame, [&frame, &rcPicture, picture3d] {
      C3DWindow* window = frame.Open3DView();
      window->resize(1280, 800);
      QApplication::processEvents();
      window->WaitForLogs(60000);
      window->view().FitAll();
      if (!window->view().glError().isEmpty() || !window->SavePicture(picture3d, 1.0)) {
        std::fprintf(stderr, "dvboring: no picture of the 3D view: %s\n", qPrintable(window->view().glError()));
        rcPicture = 1;
      }
      frame.close();
    });
  } else if (!screenshot.isEmpty() && !dialogPicture.isEmpty()) {
    QTimer::singleShot(500, &frame, [&app, &frame, &rcPicture, screenshot, dialogPicture] {
      std::unique_ptr<QWidget> dialog;
      if (dialogPicture == "table") {
        // The main window with the boring table below the map: a search typed, the first row chosen.
        frame.resize(1400, 900);
        frame.ShowBoringTable();
        CBoringTablePanel& table = frame.boringTable();
        for (int i = 0; i < 200 && table.model().readingDetails(); ++i) {
          QApplication::processEvents(QEventLoop::AllEvents, 50);
          QThread::msleep(10);
        }
        frame.view().SetLayer(CManagerView::Layer::Borings, true);
        table.searchField().setText("護岸");
        table.view().sortByColumn(static_cast<int>(boringtable::Column::DeepestN), Qt::DescendingOrder);
        if (table.model().rowCount() > 2) {
          table.view().selectRow(0);
          table.view().selectionModel()->select(table.model().index(2, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        for (int i = 0; i < 30; ++i) {
          QApplication::processEvents(QEventLoop::AllEvents, 50);
          QThread::msleep(20);
        }
        if (!SaveScreenshot(frame.grab(), screenshot)) rcPicture = 1;
        frame.close();
        return;
      }
      if (dialogPicture == "section") {
        app.doc.crosses.SetCurrent(0);
        auto border = std::make_unique<CBorderInputDlg>(app.doc.crosses, app.mainList, app.soils, &frame);
        border->resize(1200, 720);
        border->SelectBorder(0);
        dialog = std::move(border);
      } else if (dialogPicture == "section-styles") {
        // A-A' with the clay bottom filled down to the bedrock top, the bedrock top inferred (dashed) and the
        // groundwater line through the deepest reading of each boring.
        app.doc.crosses.SetCurrent(0);
        auto& borders = app.doc.crosses.borders.borders;
        if (borders.size() >= 2) {
          borders[0].fill = 0xB4DCF0;
          borders[1].style = dvboring::BorderStyle::Inferred;
        }
        app.doc.crosses.crosses[0].view.water = dvboring::WaterReading::Deepest;
        auto border = std::make_unique<CBorderInputDlg>(app.doc.crosses, app.mainList, app.soils, &frame);
        border->resize(1200, 720);
        border->SelectBorder(1);
        dialog = std::move(border);
      } else if (dialogPicture == "section-range") {
        // A-A' from 6 m down to -15 m at a vertical exaggeration of 50.
        app.doc.crosses.SetCurrent(0);
        auto border = std::make_unique<CBorderInputDlg>(app.doc.crosses, app.mainList, app.soils, &frame);
        border->resize(1200, 720);
        border->SelectBorder(0);
        border->rangeTopEdit().setText("6");
        border->rangeBottomEdit().setText("-15");
        border->exaggerationBox().setCurrentIndex(border->exaggerationBox().findData(50.0));
        border->ApplyViewSettings();
        dialog = std::move(border);
      } else if (dialogPicture == "section-sheet") {
        // A-A' on an A3 sheet at 1:10000 x 1:200 with its title block, drawn at 100 dpi.
        app.doc.crosses.SetCurrent(0);
        CBorderInputDlg border(app.doc.crosses, app.mainList, app.soils, &frame);
        SectionSheet sheet;
        sheet.horizontal = 10000;
        sheet.vertical = 200;
        sheet.a3 = true;
        sheet.site = QString::fromStdString(app.doc.jobsite.siteName);
        constexpr double kDpi = 100;
        QImage image(static_cast<int>(420 / 25.4 * kDpi), static_cast<int>(297 / 25.4 * kDpi), QImage::Format_RGB32);
        image.setDotsPerMeterX(static_cast<int>(kDpi / 0.0254));
        image.setDotsPerMeterY(static_cast<int>(kDpi / 0.0254));
        bool painted = false;
        {
          QPainter p(&image);
          const dvboring::CCross* cross = app.doc.crosses.Current();
          painted = PaintSectionSheet(p, QRectF(QPointF(0, 0), QSizeF(image.size())), border.view().graph(),
                                      QString::fromStdString(cross ? cross->name : std::string()), sheet, kDpi);
        }
        if (!painted || !image.save(screenshot)) std::fprintf(stderr, "dvboring: cannot write %s\n", qPrintable(screenshot));
        frame.close();
        return;
      } else if (dialogPicture == "section-draft") {
        // A-A' with the first border's draft from the clay layers' bottoms, dashed beside the line drawn.
        app.doc.crosses.SetCurrent(0);
        auto border = std::make_unique<CBorderInputDlg>(app.doc.crosses, app.mainList, app.soils, &frame);
        border->resize(1200, 720);
        border->SelectBorder(0);
        border->ProposeDraft({dvboring::DraftRule::Kind::BottomOfTypes, {"粘性土"}, 50});
        dialog = std::move(border);
      } else if (dialogPicture == "cross") {
        app.doc.crosses.SetCurrent(0);
        dialog = std::make_unique<CCrossDlg>(app.doc.crosses, app.doc.crosses, app.mainList, &frame);
      } else if (dialogPicture == "soil-types") {
        dialog = std::make_unique<CSoilTypeListDlg>(app.soils, &frame);
      } else if (dialogPicture == "soil-names") {
        dialog = std::make_unique<CSoilNameListDlg>(app.soils, &frame);
      } else if (dialogPicture == "proxy") {
        dialog = std::make_unique<CProxyDlg>(app.proxy, &frame);
      } else if (dialogPicture == "area") {
        dialog = std::make_unique<CAreaDlg>(app.doc, &frame);
      } else if (dialogPicture == "log") {
        const CBoring* first = nullptr;
        for (std::size_t g = 0; g < app.mainList.GroupCount() && !first; ++g) {
          const CBoringGroup& group = *app.mainList.GetGroup(static_cast<int>(g));
          if (group.size() > 0) first = &group[0];
        }
        if (first) {
          std::unique_ptr<CBoringLogWindow> log(CBoringLogWindow::Open(first->xmlPath, &app.soils, &frame));
          if (log) {
            log->resize(1000, 900);
            log->view().SetZoom(1.15);
            dialog = std::move(log);
          }
        }
      } else if (dialogPicture == "question") {
        dialog = frame.MakeMessageBox("ファイル '" + app.doc.projectPath + "' の内容は変更されています。\n保存しますか？",
                                      ff::win::kAppTitle, ff::win::MessageKind::Question,
                                      ff::win::MessageButtons::YesNoCancel);
      }
      if (!dialog) {
        std::fprintf(stderr, "dvboring: no dialog called %s\n", qPrintable(dialogPicture));
        rcPicture = 1;
      } else {
        dialog->show();
        QApplication::processEvents();
        if (!SaveScreenshot(dialog->grab(), screenshot)) rcPicture = 1;
        dialog->hide();
      }
      frame.close();
    });
  } else if (!screenshot.isEmpty()) {
    QTimer::singleShot(1500, &frame, [&frame, &rcPicture, screenshot] {
      if (!SaveScreenshot(frame.grab(), screenshot)) rcPicture = 1;
      frame.close();
    });
  }
  // A signal handled before the loop began (while start-up handled events) found no loop to leave.
  const int rc = (endRequested ? 0 : QApplication::exec()) | rcPicture;
  endNotifier.reset();
  CGuardedApplication::SetManager(nullptr);
  app.Shutdown();
  ff::win::SetMessageSink(nullptr);
  return rc;
}
