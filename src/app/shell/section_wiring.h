#pragma once

class NavigationLogic;
class QObject;

// Points the section and item pages at the global configuration (the loaded
// books, the open book and section, the section settings) and at the
// window's navigation, which `owner` keeps (nothing is opened once it is
// gone). Called once the configuration exists.
void installSectionHost(QObject *owner, NavigationLogic *navigation);
