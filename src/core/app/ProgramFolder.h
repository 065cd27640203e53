// The program folder (settings, soil tables, caches, the export folder) as every front end prepares it.
#pragma once

#include <filesystem>

/// The folder of the files that ship with the program (soil tables, legend colours, zone pictures).
std::filesystem::path ShippedResourcesFolder();

/// Gives a program folder the shipped files it lacks: a fresh folder gets all of them, files already there (the
/// user's own soil tables) are kept as they are. The window and every command line call this before they read the
/// folder, so both see the same tables. Returns false when the shipped files cannot be found or copied.
bool SeedProgramFolder(const std::filesystem::path& home,
                       const std::filesystem::path& resources = ShippedResourcesFolder());

