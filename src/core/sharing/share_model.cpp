/*
 * Stores the ports, then builds the avatar cache from the stored copy, which requires _ports to be
 * declared before _avatars.
 */
#include "sharing/share_model.h"

ShareModel::ShareModel(SharingPorts ports, QObject *parent)
    : QObject(parent), _ports(std::move(ports)), _avatars(_ports.getProfileImage)
{
}
