#pragma once

#include <QString>
#include <QStringList>

// Where the configuration file "client.ini" is looked for, in this order:
// beside the executable (a copy run from its own folder), the user's
// configuration folder (~/.config/tervalon), the system's (/etc/tervalon).
QStringList ClientIniPlaces(const QString& AExeDir, const QString& AUserConfigDir, const QString& ASystemDir);
// The places of this program: the folder of its executable, the user's
// configuration folder under XDG_CONFIG_HOME and /etc/tervalon.
QStringList ClientIniPlaces();
// The first of the places that holds a file; when none does, the first
// place (beside the executable), read as a file with every value default.
QString FindClientIni(const QStringList& APlaces);
bool ClientIniExists(const QString& AFileName);

// The user's own client.ini, written by the first start.
QString UserClientIni();
// The user's data folder (~/.local/share/tervalon), where the first start
// creates the demo database.
QString UserDataDir();

// Where the configuration was looked for when none was found, with the
// database taken by default and what to do: start again to choose a
// database, or write it into the user's own file.
QString MissingClientIniText(const QStringList& APlaces, const QString& ADefaultDb);

// True when APath names a database on a server ("host:/path", "host/port:path").
bool IsServerPath(const QString& APath);
