#pragma once

#include "net/records/access_code_bean.h"
#include "net/records/response_bean.h"
#include "net/records/sharing_book.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// What the sharing logic asks of the server and the program, as one struct
// of functions: the shell's wiring hands in the server client's; a test
// hands its own. A member left empty answers as a failure would.
struct SharingPorts {
    std::function<QCoro::Task<SharingFetch>(QString uuid)> getSharingBook;
    std::function<QCoro::Task<std::optional<std::vector<SharedGroups>>>()> getGroups;
    std::function<QCoro::Task<QStringList>(QString text)> getSharingCandidates;
    std::function<QCoro::Task<std::vector<SharingUsers>>(QStringList names)> getProfileImage;
    std::function<QCoro::Task<std::optional<QString>>()> generateAccessCode;
    std::function<QCoro::Task<std::vector<AccessCodeBean>>()> listAccessCodes;
    std::function<QCoro::Task<bool>(QString code)> removeAccessCode;
    std::function<QCoro::Task<ResponseBean>(SharingBook book)> setSharing;
    // The signed-in account's user name; none: nobody.
    std::function<std::optional<QString>()> signedInUserName;
    // Local time now; empty: the system clock.
    std::function<QDateTime()> clock;

    QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
};
