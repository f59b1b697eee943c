#pragma once

class WorkgroupPage;
class QWidget;

namespace WorkgroupWiring {

// The workgroup page with a new model: its workgroup changes refresh the
// book list's workgroup tabs, a sign-in change makes it fetch again, and
// its cards show the join link's QR code.
WorkgroupPage *makePage(QWidget *parent);

} // namespace WorkgroupWiring
