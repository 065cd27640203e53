/*
 * Passes the map view's reads straight to the application's project records and main list, and its
 * changes to the project document's Edit.
 */
#include "mapview/MapProject.h"

#include "app/ManagerApp.h"

const CPrmArea& CAppMapProject::area() const { return app_.project.records().area; }

const dvboring::CCrossAry& CAppMapProject::sections() const { return app_.project.records().crosses; }

const CBoringFile& CAppMapProject::borings() const { return app_.mainList; }

void CAppMapProject::EditArea(const CPrmArea& area) {
  app_.project.Edit(kPartArea, [&area](CManagerDoc& doc) { doc.area = area; });
}

void CAppMapProject::EditSection(std::size_t index, const dvboring::CCross& section) {
  // An index past the end returns before Edit, so no edit begins.
  if (index >= app_.project.records().crosses.crosses.size()) return;
  app_.project.Edit(kPartSections, [index, &section](CManagerDoc& doc) { doc.crosses.crosses[index] = section; });
}
