/*
 * Converts an operation-log entry to JSON and back through the RecordJson helpers, with the
 * platform text added only on the way out.
 */
#include "books/store/operation.h"

#include "base/records/record_json.h"
#include "base/app_info.h"

#include <QSysInfo>

QString Operation::platform()
{
    // Version "2.1" with build "45", where productVersion() gives "11", makes "FVX 2.1.45 / win /
    // Windows 11".
    return QStringLiteral("FVX ") + AppInfo::builtVersion() + QLatin1Char('.') + AppInfo::builtNumber()
        + QStringLiteral(" / win / Windows ") + QSysInfo::productVersion();
}

Json Operation::toJson() const
{
    Json json = Json::object();
    json["operation"] = RecordJson::text(operation);
    json["operationTime"] = RecordJson::text(operationTime);
    json["targetId"] = RecordJson::text(targetId);
    json["targetName"] = RecordJson::text(targetName);
    json["platform"] = toStd(platform());
    return json;
}

std::optional<Operation> Operation::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded(
        [&] {
            // Checked before the reads below, because keys can only be looked up in an object.
            RecordJson::requireObject(json, "Operation");
            return Operation(RecordJson::optText(json, "operation"), RecordJson::optText(json, "operationTime"),
                             RecordJson::optText(json, "targetId"), RecordJson::optText(json, "targetName"));
        },
        error);
}
