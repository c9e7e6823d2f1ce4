// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Where Help finds its file, as plain functions, and the window that shows it
// when the desktop cannot.

// "Karvhelp_cz.txt" for Czech (0x0405), "Karvhelp_en.txt" for every other
// language.
QString HelpFileName(unsigned short langId);

// The folders Help looks in, in order: the current directory, then the
// program's data folder (beside the program in the build tree, the share
// folder of an installation).
QStringList HelpFolders();

// The path of name in the first folder where it is a regular file that can be
// opened for reading; empty when there is none.
QString FindHelpFile(const QString& name, const QStringList& folders);

// Shows the help file at path in a plain read-only text window of owner's,
// for a desktop without a viewer for text files. Help again brings the same
// file's window forward. Nothing is shown when the file cannot be read.
void ShowHelpWindow(const QString& path, QWidget* owner);

// Seam: tests put the data folder elsewhere; an empty path restores the
// program's own.
void SetHelpDataDir(const QString& folder);
