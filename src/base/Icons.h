#pragma once

#include <QIcon>
#include <QString>

namespace quorvel {

// Icons come from the distribution's freedesktop icon theme (Breeze), looked up by their standard
// names ("document-new", "edit-delete", "view-refresh" …). Where the theme lacks a name, the
// fallback names are tried in order, and last a plain drawn square with the first letter of the
// first name so a button never goes blank.
QIcon themeIcon(const QString &name, const QStringList &fallbacks = {});

// Points Qt at the theme once; called by start-up and by test programs that show windows.
void useIconTheme();

} // namespace quorvel
