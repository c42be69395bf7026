// The pictures, help pages and other files compiled into the client as Qt
// resources (resources/resources.qrc), and where the data files that lie
// beside the program are found.
#pragma once

#include <QString>

// Registers the compiled-in resources. The client code is a static library,
// whose resource data the linker would otherwise leave out; every class that
// reads a resource calls this first. Calling it again does nothing.
void InitClientResources();

// Resource path of card back 53..58, such as ":/backs/53.svg".
QString BackResourcePath(int resource);

// Resource paths of the program's icon and of the help pages' contents page.
inline constexpr const char* ICON_RESOURCE_PATH = ":/gin.svg";
inline constexpr const char* HELP_CONTENTS_URL = "qrc:/help/index.html";

// The folder that holds a named kind of data file ("sounds"), looked for in
// this order: beside the executable (the build tree), in share/gin/ above the
// executable's folder (an installed or unpacked tree), and in the data folder
// the program was installed for. Empty when none of them exists.
QString FindDataFolder(const QString& kind);
