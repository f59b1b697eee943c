#pragma once

#include "app/workgroups/workgroup_page_ports.h"
#include "workgroups/workgroup_ports.h"

class WorkgroupPage;
class QWidget;

namespace WorkgroupWiring {

// The workgroup model's ports: the core's signed-in user, and a change of
// the user's workgroups fetches the book list's workgroup tabs again.
WorkgroupPorts ports();

// The page's own: whether the signed-in user's server is a dedicated one,
// and the cards' join link QR dialog.
WorkgroupPagePorts pagePorts();

// The workgroup page with a new model on those ports: a sign-in change
// makes it fetch again.
WorkgroupPage *makePage(QWidget *parent);

} // namespace WorkgroupWiring
