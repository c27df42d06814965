#pragma once

#include <QSettings>

#include <memory>

namespace hl {

// The small preferences store the runner and the plug-in share (the
// close-to-tray choice). Named explicitly so that it works whatever
// organization name the application carries.
inline std::unique_ptr<QSettings> openUserDefaults()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Harborline"),
                                       QStringLiteral("Harborline"));
}

} // namespace hl
