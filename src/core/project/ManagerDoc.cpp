#include "project/ManagerDoc.h"

void CManagerDoc::NewProject(const ProjectDefaults& defaults) {
  projectPath.clear();
  projectFileName.clear();
  mapKindCode = 2;
  ResetProject(defaults);
}

void CManagerDoc::ResetProject(const ProjectDefaults& defaults) {
  boringFolder = defaults.boringFolder;
  map = defaults.map;
  jobsite.Reset(defaults.zone);
  borings.Clear();
  borings.EnsureProjectGroup();
  area.Reset();
  dem.Reset();
  crosses.Clear();
  exportSettings.Reset();
}
