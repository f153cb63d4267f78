#pragma once

#include "config/InfoFile.h"
#include "config/LoadServices.h"

#include <memory>

// The whole configuration load: options reset, the configuration chosen and read, options,
// fixed texts, menu entries and user functions published, ConfigItems rebuilt. Option texts
// are expanded, and load-time items run, by `engine`. A front end with a canvas gets the
// display's steps (initial page, menu entries, TLoadFrontEnd::AfterLoad). With
// `positionFixed` (the user has placed the window) the window edges are not read.
void LoadOptions(TLoadEngine &engine, TLoadFrontEnd *frontEnd = nullptr, bool positionFixed = false);

// Chooses the configuration and returns its reader, or nullptr when there is none. Makes the
// configuration home the current folder. Order: an embedded configuration; the file chosen at
// run time; the ini switch; a sole file argument; orvane.ini in the configuration home; the
// built-in configuration, written to orvane.ini there when that file does not exist.
std::unique_ptr<TInfoFile> GetIniFile();
// A reader over a compiled-in resource; nullptr (logged) when there is none of that name.
std::unique_ptr<TInfoFile> LoadIniResource(const QString &name);

// The configuration file in force (empty for an embedded configuration or none); the program
// cycle watches it for changes.
QString ConfigFileName();
// The file picked at run time (a button's config action, the context menu's list); used by the
// next load when it exists. Empty clears it.
void SetChosenConfigFile(const QString &fileName);
// The configuration file chosen from the menu or named on the command line (-ini or a sole
// file argument); empty when none is.
QString NamedConfigFile();
// The file the next load will read: the named one, else orvane.ini of the configuration home.
QString ExpectedConfigFile();
