#pragma once

#include "config/InfoFile.h"

#include <memory>

class QPaintDevice;

// The whole configuration load: options reset, the configuration chosen and read, options,
// fixed texts, menu entries and user functions published, ConfigItems rebuilt. With a canvas
// the display's steps follow (measuring, context menu; see TConfigHooks::AfterLoad).
void LoadOptions(QPaintDevice *canvas = nullptr);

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
