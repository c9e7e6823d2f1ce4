#pragma once

#include <QString>
#include <QStringList>

// Where Help finds its file, as plain functions.

// "Karvhelp_cz.txt" for Czech (0x0405), "Karvhelp_en.txt" for every other
// language.
QString HelpFileName(unsigned short langId);

// The folders Help looks in, in order: the current directory, then the
// program's data folder (beside the program in the build tree, the share
// folder of an installation).
QStringList HelpFolders();

// The path of name in the first folder where it can be opened for reading;
// empty when there is none.
QString FindHelpFile(const QString& name, const QStringList& folders);

// Seam: tests put the data folder elsewhere; an empty path restores the
// program's own.
void SetHelpDataDir(const QString& folder);
