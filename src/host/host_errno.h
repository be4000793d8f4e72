// Why a call of the C library failed, read off errno: the same answer on
// every platform, so that both hosts say a failure alike.
#pragma once

#include <cerrno>

#include "host/host.h"

inline HostError host_error_of_errno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return HostError::missing;
    case EISDIR: return HostError::folder;
    case EACCES:
    case EPERM: return HostError::denied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return HostError::disk_full;
    case EMFILE:
    case ENFILE: return HostError::too_many_open;
    default: return HostError::other;
    }
}
