// CProjectSignals: the project document's notifications as a Qt signal. Views that show the project take this
// object, connect to `changed` and redraw themselves from what it says changed; nobody refreshes them by hand.
#pragma once

#include <QObject>

#include "project/ProjectDocument.h"

Q_DECLARE_METATYPE(ProjectChange)

class CProjectSignals : public QObject {
  Q_OBJECT

 public:
  explicit CProjectSignals(CProjectDocument& project, QObject* parent = nullptr);
  ~CProjectSignals() override;
  CProjectSignals(const CProjectSignals&) = delete;
  CProjectSignals& operator=(const CProjectSignals&) = delete;

  CProjectDocument& project() { return project_; }
  const CProjectDocument& project() const { return project_; }

  /// True when a change touches what a view of the project's contents shows (anything but the history alone).
  static bool ChangesContents(const ProjectChange& change) { return (change.parts & ~kPartHistory) != 0; }

 signals:
  /// Emitted synchronously, on the thread of the command, for every notification of the document.
  void changed(const ProjectChange& change);

 private:
  CProjectDocument& project_;
  int subscription_ = 0;
};
