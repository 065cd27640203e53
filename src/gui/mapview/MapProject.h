// IMapProject: what the map view and its tools know of the open project. They read the area, the sections (with the
// borders that the removal question looks at) and the main boring list with its groups' visibility; they change the
// project only through the two live edits of a dialog's session, which the project document carries out (the
// records changed, the project marked as being edited, every subscriber told). The dialog records its session as
// one step of the history when it closes.
//
// CAppMapProject is the interface over the application object, as the main window gives it to its map view.
#pragma once

#include <cstddef>

#include "project/ManagerDoc.h"

class CManagerApp;

class IMapProject {
 public:
  virtual ~IMapProject() = default;
  virtual const CPrmArea& area() const = 0;
  virtual const dvboring::CCrossAry& sections() const = 0;
  /// The main list: the borings the map shows (groups with their visibility) and the sections refer to.
  virtual const CBoringFile& borings() const = 0;

  /// The area tool's edit: the project's area becomes `area`.
  virtual void EditArea(const CPrmArea& area) = 0;
  /// The section tool's edit: the section at `index` becomes `section`.
  virtual void EditSection(std::size_t index, const dvboring::CCross& section) = 0;
};

class CAppMapProject final : public IMapProject {
 public:
  explicit CAppMapProject(CManagerApp& app) : app_(app) {}
  const CPrmArea& area() const override;
  const dvboring::CCrossAry& sections() const override;
  const CBoringFile& borings() const override;
  void EditArea(const CPrmArea& area) override;
  void EditSection(std::size_t index, const dvboring::CCross& section) override;

 private:
  CManagerApp& app_;
};
