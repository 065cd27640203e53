// The project as the program has it after start-up: settings, proxy, boring lists and soil tables from the program
// folder, the project opened and the lists' plane coordinates in its zone.
#pragma once

#include <string>

#include "Commands.h"
#include "app/ManagerApp.h"

namespace dvbtool {

inline bool OpenProjectAsAtStartUp(const Context& ctx, const std::string& project, CManagerApp& app) {
  app.secretKeyFile = SecretKeyFile(ctx);
  app.LoadSettings();
  app.LoadProxy(false);
  app.LoadBoringLists();
  if (!app.OpenProject(project)) return false;
  app.OnZoneChange(app.doc.jobsite.zone);
  return true;
}

}  // namespace dvbtool
