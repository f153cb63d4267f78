#pragma once

#include <QString>

// The export templates the user picks from: the "templates" folder of the configuration home.
QString TemplatesDir();

// Where the sample templates come from: "sample-templates" beside the executable, or the
// installed share/orvane/sample-templates. Empty when neither exists.
QString SampleTemplatesDir();

// Fills `target` from `source` when `target` does not exist yet: every file, never
// overwriting, stopping at the first copy that fails. An existing folder is never touched.
bool CopyTemplates(const QString &source, const QString &target);

// The load step: TemplatesDir() from SampleTemplatesDir().
void CopySampleTemplates();

// A template name as given to -export: an existing path as it stands, otherwise a file of
// TemplatesDir().
QString ResolveTemplatePath(const QString &name);
