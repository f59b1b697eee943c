/*
 * Hands argc and argv to the QApplication base; both must outlive it.
 */
#include "app/kit/guarded_application.h"

GuardedApplication::GuardedApplication(int &argc, char **argv)
    : GuardedEvents<QApplication>(argc, argv)
{
}
